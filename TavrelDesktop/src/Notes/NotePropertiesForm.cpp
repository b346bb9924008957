/*
 * Turns what the user types and picks into whole StudyNoteProperties values and lets newer values
 * flow back into the form. m_properties is the last value handed in, m_texts holds what the three
 * fields show, and m_edited marks the fields that later values must leave alone. A commit does not
 * itself write m_properties: the result comes back through setProperties(), which followSession()
 * calls on the session's changed signal and a callback's owner can call directly. The edited flags
 * therefore outlive a commit, and only seed() clears them.
 */
#include "Notes/NotePropertiesForm.h"

#include "Foundation/TextEnum.h"

#include <QVariantMap>

namespace tavrel {

namespace {

QVariantMap propertiesChoiceEntry(const QString &value, const QString &title)
{
    return QVariantMap{{QStringLiteral("value"), value},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("isDivider"), false}};
}

// Shares the empty value of the "—" entry, so isDivider is what tells the two apart.
QVariantMap propertiesChoiceDivider()
{
    return QVariantMap{{QStringLiteral("value"), QString()},
                       {QStringLiteral("title"), QString()},
                       {QStringLiteral("isDivider"), true}};
}

// "—" and a divider first where the field may have no value.
template <TextEnum E>
QVariantList propertiesChoiceEntries(bool clearable)
{
    QVariantList entries;
    if (clearable) {
        entries.append(propertiesChoiceEntry(QString(), NotePropertiesForm::noChoiceTitle));
        entries.append(propertiesChoiceDivider());
    }
    // Entries keep the order of allCases. With three cases, a clearable menu gets five entries and
    // any other menu three.
    for (E value : allCases<E>())
        entries.append(propertiesChoiceEntry(rawValue(value), title(value)));
    return entries;
}

} // namespace

NotePropertiesForm::NotePropertiesForm(QObject *parent) : QObject(parent) { seed(); }

NotePropertiesForm::NotePropertiesForm(const StudyNoteProperties &properties, OnChange onChange, QObject *parent)
    : QObject(parent), m_properties(properties), m_onChange(std::move(onChange))
{
    seed();
}

NotePropertiesForm::~NotePropertiesForm()
{
    // Nothing of the session reaches the form while it goes.
    disconnect(m_sessionConnection);
    // The callback runs from here too, so whatever it captures has to outlive the form.
    for (std::size_t row = 0; row < fieldCount; ++row)
        commit();
}

void NotePropertiesForm::setSession(StudyNoteEditorSessionController *session)
{
    if (m_session == session)
        return;
    // Disconnecting a connection that was never made does nothing, so the first session needs no
    // special case. m_properties has to be replaced before seed() reads it. With a null session
    // the last properties stay and the texts go back to them.
    disconnect(m_sessionConnection);
    m_session = session;
    if (m_session) {
        m_sessionConnection = connect(m_session.data(), &StudyNoteEditorSessionController::changed, this,
                                      &NotePropertiesForm::followSession);
        m_properties = m_session->properties();
    }
    seed();
    emit sessionChanged();
    emit propertiesChanged();
}

void NotePropertiesForm::followSession()
{
    if (m_session)
        setProperties(m_session->properties());
}

// Drops whatever was typed, because the edited flags are cleared along with the texts.
// textsChanged goes out even if no text differs; from a constructor nobody is connected yet to
// hear it.
void NotePropertiesForm::seed()
{
    for (TextField field : {TextField::course, TextField::semester, TextField::topic}) {
        m_texts[index(field)] = propertyText(field).value_or(QString());
        m_edited[index(field)] = false;
    }
    emit textsChanged();
}

// Say the user typed " Bio " as the course and the saved value comes back with "Bio": m_properties
// takes "Bio", but the field keeps " Bio " because it is marked edited. A semester the user has
// not touched shows its new text at once.
void NotePropertiesForm::setProperties(const StudyNoteProperties &properties)
{
    if (properties == m_properties)
        return;
    m_properties = properties;
    bool textsFollowed = false;
    for (TextField field : {TextField::course, TextField::semester, TextField::topic}) {
        if (m_edited[index(field)])
            continue;
        const QString followed = propertyText(field).value_or(QString());
        if (followed != m_texts[index(field)]) {
            m_texts[index(field)] = followed;
            textsFollowed = true;
        }
    }
    if (textsFollowed)
        emit textsChanged();
    emit propertiesChanged();
}

const std::optional<QString> &NotePropertiesForm::propertyText(TextField field) const
{
    switch (field) {
    case TextField::course: return m_properties.course;
    case TextField::semester: return m_properties.semester;
    case TextField::topic: break;
    }
    return m_properties.topic;
}

const QString &NotePropertiesForm::text(TextField field) const { return m_texts[index(field)]; }

bool NotePropertiesForm::isEdited(TextField field) const { return m_edited[index(field)]; }

// The flag is set before the texts are compared, so even a repeated text shields the field from
// setProperties() and is what the next commit takes, until seed() runs again.
void NotePropertiesForm::setText(TextField field, const QString &text)
{
    // Typing the same text again still counts as editing the field: the user wants what it shows.
    m_edited[index(field)] = true;
    if (m_texts[index(field)] == text)
        return;
    m_texts[index(field)] = text;
    emit textsChanged();
}

QString NotePropertiesForm::kindTitle() const
{
    return m_properties.kind ? title(*m_properties.kind) : noChoiceTitle;
}

QString NotePropertiesForm::statusTitle() const { return title(m_properties.status); }

QString NotePropertiesForm::examRelevanceTitle() const
{
    return m_properties.examRelevance ? title(*m_properties.examRelevance) : noChoiceTitle;
}

QVariantList NotePropertiesForm::kindChoices() { return propertiesChoiceEntries<StudyNoteKind>(true); }

QVariantList NotePropertiesForm::statusChoices() { return propertiesChoiceEntries<StudyNoteStatus>(false); }

QVariantList NotePropertiesForm::examRelevanceChoices()
{
    return propertiesChoiceEntries<StudyNoteExamRelevance>(true);
}

// The variant's active type says which choice changes. An empty optional of StudyNoteKind is still
// found by get_if, so kind becomes none while status and relevance stay. The default
// std::monostate matches no branch and keeps all three.
StudyNoteProperties NotePropertiesForm::committedValue(const Choice &change) const
{
    std::optional<StudyNoteKind> kind = m_properties.kind;
    StudyNoteStatus status = m_properties.status;
    std::optional<StudyNoteExamRelevance> examRelevance = m_properties.examRelevance;
    if (const auto *chosen = std::get_if<std::optional<StudyNoteKind>>(&change))
        kind = *chosen;
    else if (const auto *chosenStatus = std::get_if<StudyNoteStatus>(&change))
        status = *chosenStatus;
    else if (const auto *chosenRelevance = std::get_if<std::optional<StudyNoteExamRelevance>>(&change))
        examRelevance = *chosenRelevance;

    // make() gets all three shown texts, so untouched ones are put back afterwards. A stored topic
    // of " Cells " stays as it is when left alone, but goes out as "Cells" once the user has
    // edited the field to that same text.
    StudyNoteProperties value = StudyNoteProperties::make(course(), semester(), topic(), kind, status, examRelevance);
    // A text left alone is the properties' own, exactly as stored.
    if (!isEdited(TextField::course))
        value.course = m_properties.course;
    if (!isEdited(TextField::semester))
        value.semester = m_properties.semester;
    if (!isEdited(TextField::topic))
        value.topic = m_properties.topic;
    return value;
}

// The callback wins over a session when both are set; with neither, the value goes nowhere.
void NotePropertiesForm::commit(const Choice &change)
{
    const StudyNoteProperties value = committedValue(change);
    if (m_onChange)
        m_onChange(value);
    else if (m_session)
        m_session->setProperties(value);
}

void NotePropertiesForm::submit() { commit(); }

// Like any commit, a menu choice also carries the texts edited so far. The empty value is caught
// before parsing because here it means clearing the kind.
void NotePropertiesForm::chooseKind(const QString &rawValue)
{
    if (rawValue.isEmpty()) {
        commit(std::optional<StudyNoteKind>());
        return;
    }
    if (const std::optional<StudyNoteKind> kind = fromRawValue<StudyNoteKind>(rawValue))
        commit(kind);
}

// A status cannot be none, so empty text gets no branch of its own and is parsed like any other
// raw value.
void NotePropertiesForm::chooseStatus(const QString &rawValue)
{
    if (const std::optional<StudyNoteStatus> status = fromRawValue<StudyNoteStatus>(rawValue))
        commit(*status);
}

void NotePropertiesForm::chooseExamRelevance(const QString &rawValue)
{
    if (rawValue.isEmpty()) {
        commit(std::optional<StudyNoteExamRelevance>());
        return;
    }
    if (const std::optional<StudyNoteExamRelevance> relevance = fromRawValue<StudyNoteExamRelevance>(rawValue))
        commit(relevance);
}

} // namespace tavrel
