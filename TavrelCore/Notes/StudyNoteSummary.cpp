#include "Notes/StudyNoteSummary.h"

#include "Foundation/UnicodeText.h"
#include "Library/LibraryText.h"

#include <QHashFunctions>
#include <QStringList>

namespace tavrel {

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

const StudyNoteProperties &StudyNoteProperties::empty()
{
    static const StudyNoteProperties value{};
    return value;
}

QString StudyNoteProperties::searchText() const
{
    QStringList words;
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

std::optional<QString> StudyNoteProperties::valueForFieldNamed(const QString &fieldName) const
{
    const QString field = lowercasedText(fieldName);
    if (field == u"course")
        return course;
    if (field == u"semester")
        return semester;
    if (field == u"topic")
        return topic;
    if (field == u"type" || field == u"kind")
        return kind ? std::optional<QString>(rawValue(*kind)) : std::nullopt;
    if (field == u"status")
        return rawValue(status);
    if (field == u"exam" || field == u"examrelevance")
        return examRelevance ? std::optional<QString>(rawValue(*examRelevance)) : std::nullopt;
    return std::nullopt;
}

namespace {

QString strippedTagText(const QString &text)
{
    QString result = trimmedLibraryText(text);
    if (result.startsWith(QLatin1Char('#')))
        result = trimmedLibraryText(result.mid(1));
    return result;
}

} // namespace

StudyNoteTag StudyNoteTag::make(const QString &text)
{
    return StudyNoteTag{strippedTagText(text), normalize(text)};
}

QString StudyNoteTag::normalize(const QString &text)
{
    return lowercasedText(strippedTagText(text));
}

bool StudyNoteSummary::matches(const QString &searchTerm) const
{
    const QString term = lowercasedText(trimmedLibraryText(searchTerm));
    if (term.isEmpty())
        return true;
    if (term.startsWith(QLatin1Char('#'))) {
        const QString prefix = StudyNoteTag::normalize(term);
        for (const StudyNoteTag &tag : tags) {
            if (tag.normalizedName.startsWith(prefix))
                return true;
        }
        return false;
    }
    if (lowercasedText(title).contains(term) || lowercasedText(preview).contains(term))
        return true;
    for (const StudyNoteTag &tag : tags) {
        if (tag.normalizedName.contains(term))
            return true;
    }
    return lowercasedText(properties.searchText()).contains(term);
}

std::size_t qHash(const StudyNoteProperties &properties, std::size_t seed) noexcept
{
    return qHashMulti(seed, properties.course.value_or(QString()), properties.course.has_value(),
                      properties.semester.value_or(QString()), properties.semester.has_value(),
                      properties.topic.value_or(QString()), properties.topic.has_value(),
                      properties.kind ? static_cast<int>(*properties.kind) : -1, static_cast<int>(properties.status),
                      properties.examRelevance ? static_cast<int>(*properties.examRelevance) : -1);
}

std::size_t qHash(const StudyNoteTag &tag, std::size_t seed) noexcept
{
    return qHashMulti(seed, tag.name, tag.normalizedName);
}

std::size_t qHash(const StudyNoteSummary &summary, std::size_t seed) noexcept
{
    std::size_t hash = qHashMulti(seed, summary.id, summary.title, summary.preview);
    for (const QUuid &deckID : summary.linkedDeckIDs)
        hash = qHashMulti(hash, deckID);
    for (const StudyNoteTag &tag : summary.tags)
        hash = qHash(tag, hash);
    return qHash(summary.properties, hash);
}

} // namespace tavrel
