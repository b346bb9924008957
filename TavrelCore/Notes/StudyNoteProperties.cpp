/*
 * Maps the property enumerations to their texts and builds, lists, searches and filters a note's
 * properties. Two sets of texts are kept apart: raw texts are for matching and titles are for
 * reading. displayRows() and searchText() use the titles, filterValue() the raw texts. Text fields
 * are trimmed in make() alone, so the other methods take them as they stand.
 */
#include "Notes/StudyNoteProperties.h"

#include "Foundation/LibraryText.h"
#include "Foundation/UnicodeText.h"

#include <QHashFunctions>
#include <QStringList>

namespace tavrel {

// Raw texts are compared as data, so changing one changes what a filter must ask for. The switch
// has no default label, which lets compiler warnings point out an enumerator without a case; the
// final return covers values outside the enumeration.
QString rawValue(StudyNoteKind value)
{
    switch (value) {
    case StudyNoteKind::lecture: return QStringLiteral("lecture");
    case StudyNoteKind::exercise: return QStringLiteral("exercise");
    case StudyNoteKind::summary: return QStringLiteral("summary");
    case StudyNoteKind::formula: return QStringLiteral("formula");
    case StudyNoteKind::definition: return QStringLiteral("definition");
    case StudyNoteKind::research: return QStringLiteral("research");
    case StudyNoteKind::exam: return QStringLiteral("exam");
    }
    return {};
}

QString rawValue(StudyNoteStatus value)
{
    switch (value) {
    // The enumerator ends in an underscore because "new" is a C++ keyword; the text does not.
    case StudyNoteStatus::new_: return QStringLiteral("new");
    case StudyNoteStatus::inProgress: return QStringLiteral("inProgress");
    case StudyNoteStatus::reviewed: return QStringLiteral("reviewed");
    case StudyNoteStatus::completed: return QStringLiteral("completed");
    }
    return {};
}

QString rawValue(StudyNoteExamRelevance value)
{
    switch (value) {
    case StudyNoteExamRelevance::low: return QStringLiteral("low");
    case StudyNoteExamRelevance::medium: return QStringLiteral("medium");
    case StudyNoteExamRelevance::high: return QStringLiteral("high");
    }
    return {};
}

// English wording for rows and search, free to differ from the raw text.
QString title(StudyNoteKind value)
{
    switch (value) {
    case StudyNoteKind::lecture: return QStringLiteral("Lecture");
    case StudyNoteKind::exercise: return QStringLiteral("Exercise");
    case StudyNoteKind::summary: return QStringLiteral("Summary");
    case StudyNoteKind::formula: return QStringLiteral("Formula");
    case StudyNoteKind::definition: return QStringLiteral("Definition");
    case StudyNoteKind::research: return QStringLiteral("Research");
    case StudyNoteKind::exam: return QStringLiteral("Exam");
    }
    return {};
}

QString title(StudyNoteStatus value)
{
    switch (value) {
    case StudyNoteStatus::new_: return QStringLiteral("New");
    // Differs from the raw "inProgress" by more than its capital, so neither text can stand in for
    // the other.
    case StudyNoteStatus::inProgress: return QStringLiteral("In progress");
    case StudyNoteStatus::reviewed: return QStringLiteral("Reviewed");
    case StudyNoteStatus::completed: return QStringLiteral("Completed");
    }
    return {};
}

QString title(StudyNoteExamRelevance value)
{
    switch (value) {
    case StudyNoteExamRelevance::low: return QStringLiteral("Low");
    case StudyNoteExamRelevance::medium: return QStringLiteral("Medium");
    case StudyNoteExamRelevance::high: return QStringLiteral("High");
    }
    return {};
}

QString symbolName(StudyNoteKind value)
{
    switch (value) {
    case StudyNoteKind::lecture: return QStringLiteral("person.wave.2");
    case StudyNoteKind::exercise: return QStringLiteral("pencil.and.list.clipboard");
    case StudyNoteKind::summary: return QStringLiteral("text.append");
    case StudyNoteKind::formula: return QStringLiteral("function");
    case StudyNoteKind::definition: return QStringLiteral("character.book.closed");
    case StudyNoteKind::research: return QStringLiteral("magnifyingglass");
    case StudyNoteKind::exam: return QStringLiteral("graduationcap");
    }
    return {};
}

namespace {

// Absent and blank input both end up absent: "  Maths " becomes "Maths", and "   " becomes no
// value. Without this, a cleared field would keep the properties from comparing equal to empty().
std::optional<QString> trimmedPropertyText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = trimmedLibraryText(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// The values fill the members in declaration order. The first three share a type, so swapping two
// of them would still compile.
StudyNoteProperties StudyNoteProperties::make(const std::optional<QString> &course,
                                              const std::optional<QString> &semester,
                                              const std::optional<QString> &topic, std::optional<StudyNoteKind> kind,
                                              StudyNoteStatus status,
                                              std::optional<StudyNoteExamRelevance> examRelevance)
{
    return {trimmedPropertyText(course), trimmedPropertyText(semester), trimmedPropertyText(topic), kind, status,
            examRelevance};
}

// A function-local static is created once, on first use, and lives until the program ends, so the
// returned reference stays valid.
const StudyNoteProperties &StudyNoteProperties::empty()
{
    static const StudyNoteProperties value{};
    return value;
}

// There is at least one row, as status has no absent state; empty properties give just "Status"
// and "New". A text that is present but blank, as a decoded value may hold, still gets its row.
QList<StudyNotePropertyRow> StudyNoteProperties::displayRows() const
{
    QList<StudyNotePropertyRow> rows;
    if (course)
        rows.append({QStringLiteral("Course"), *course});
    if (semester)
        rows.append({QStringLiteral("Semester"), *semester});
    if (topic)
        rows.append({QStringLiteral("Topic"), *topic});
    if (kind)
        rows.append({QStringLiteral("Type"), title(*kind)});
    rows.append({QStringLiteral("Status"), title(status)});
    if (examRelevance)
        rows.append({QStringLiteral("Exam relevance"), title(*examRelevance)});
    return rows;
}

// Course "Maths", kind exam and status reviewed give "Maths Exam Reviewed". Status comes last
// here, whereas displayRows() puts it before exam relevance.
QString StudyNoteProperties::searchText() const
{
    QStringList words;
    // Looping over pointers avoids copying the optionals; the first star reaches the optional, the
    // second its text.
    for (const auto *text : {&course, &semester, &topic}) {
        if (*text)
            words.append(**text);
    }
    if (kind)
        words.append(title(*kind));
    if (examRelevance)
        words.append(title(*examRelevance));
    words.append(title(status));
    return words.join(QLatin1Char(' '));
}

// "Type" is lower-cased to "type" and yields "lecture" for a lecture. The field name is not
// trimmed, so " type" matches nothing. An unset property and an unknown name give the same absent
// result, so a caller can't tell them apart.
std::optional<QString> StudyNoteProperties::filterValue(const QString &field) const
{
    const QString word = lowercasedText(field);
    if (word == u"course")
        return course;
    if (word == u"semester")
        return semester;
    if (word == u"topic")
        return topic;
    // The explicit optional gives both branches of the conditional a common type.
    if (word == u"type" || word == u"kind")
        return kind ? std::optional<QString>(rawValue(*kind)) : std::nullopt;
    if (word == u"status")
        return rawValue(status);
    if (word == u"exam" || word == u"examrelevance")
        return examRelevance ? std::optional<QString>(rawValue(*examRelevance)) : std::nullopt;
    return std::nullopt;
}

// The enumerators count from 0, so -1 is free to mean absent. For texts, has_value() separates
// absent from empty.
std::size_t qHash(const StudyNoteProperties &properties, std::size_t seed) noexcept
{
    return qHashMulti(seed, properties.course.value_or(QString()), properties.course.has_value(),
                      properties.semester.value_or(QString()), properties.semester.has_value(),
                      properties.topic.value_or(QString()), properties.topic.has_value(),
                      properties.kind ? static_cast<int>(*properties.kind) : -1, static_cast<int>(properties.status),
                      properties.examRelevance ? static_cast<int>(*properties.examRelevance) : -1);
}

} // namespace tavrel
