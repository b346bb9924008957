/*
 * Backs a settings sheet with a working copy that changes in memory and leaves only through a save
 * callback. Controls exchange raw text with the form: getters turn enum values into text, and
 * setters parse it back and pass the edit to one shared helper that decides whether to notify. The
 * factory at the end supplies the starting settings and the callback, which either writes to the
 * store or applies to a live session. The form therefore never knows which of the two it serves,
 * and sees just success or failure.
 */
#include "Review/ReviewSettingsForm.h"

#include "Study/SessionPlan.h"
#include "Study/StudySettingsStore.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace tavrel {

ReviewSettingsForm::ReviewSettingsForm(const StudySessionSettings &settings, Save onSave, QObject *parent)
    : QObject(parent), m_working(settings.normalized()), m_onSave(std::move(onSave))
{
}

// Every setter goes through here, so one signal covers all the properties derived from the working
// copy. A preset change, for example, also refreshes the summary text and whether the repeat
// toggle shows.
template <typename Change>
void ReviewSettingsForm::changeWorking(Change change)
{
    const StudySessionSettings before = m_working;
    change(m_working);
    // Comparing whole values keeps a write of the current value silent: setRepeatIncorrect(true)
    // on a form that already repeats emits nothing, so a control echoing back what it read starts
    // no new round of updates.
    if (m_working != before)
        emit workingChanged();
}

QString ReviewSettingsForm::presetText() const { return rawValue(m_working.preset); }

void ReviewSettingsForm::setPreset(const QString &rawText)
{
    // Hiding the repeat toggle leaves its value as it was.
    if (const auto preset = fromRawValue<StudyPreset>(rawText))
        changeWorking([&](StudySessionSettings &working) { working.preset = *preset; });
}

QVariantList ReviewSettingsForm::presetOptions()
{
    QVariantList options;
    for (const StudyPresetDescriptor &descriptor : StudyPresetDescriptor::all()) {
        // The value is the same raw text that setPreset() parses, so a picked entry can be passed
        // back unchanged.
        options << QVariantMap{{QStringLiteral("value"), rawValue(descriptor.preset)},
                               {QStringLiteral("title"), descriptor.title},
                               {QStringLiteral("symbol"), descriptor.systemImage},
                               {QStringLiteral("summary"), descriptor.summary}};
    }
    return options;
}

QString ReviewSettingsForm::presetSummary() const
{
    return StudyPresetDescriptor::descriptor(m_working.preset).summary;
}

QVariantList ReviewSettingsForm::cardTypeOptions()
{
    QVariantList options;
    for (StudyCardTypeFilter filter : allCases<StudyCardTypeFilter>())
        options << QVariantMap{{QStringLiteral("value"), rawValue(filter)}, {QStringLiteral("title"), title(filter)}};
    return options;
}

QStringList ReviewSettingsForm::selectedCardTypes() const
{
    QStringList selected;
    for (StudyCardTypeFilter filter : m_working.selectedCardTypes)
        selected << rawValue(filter);
    return selected;
}

bool ReviewSettingsForm::isCardTypeSelected(const QString &rawText) const
{
    const auto filter = fromRawValue<StudyCardTypeFilter>(rawText);
    // With nothing selected this is false for each type, although an empty selection stands for
    // every type.
    return filter && m_working.selectedCardTypes.contains(*filter);
}

void ReviewSettingsForm::setCardTypeSelected(const QString &rawText, bool selected)
{
    const auto filter = fromRawValue<StudyCardTypeFilter>(rawText);
    // Text that names no known type is ignored, leaving the selection and its listeners untouched.
    if (!filter)
        return;
    changeWorking([&](StudySessionSettings &working) {
        if (selected)
            working.selectedCardTypes.insert(*filter);
        else
            working.selectedCardTypes.erase(*filter);
    });
}

QString ReviewSettingsForm::sessionSizeText() const { return rawValue(m_working.sessionSize()); }

void ReviewSettingsForm::setSessionSize(const QString &rawText)
{
    // Only a picked size writes the limit; until then an odd stored limit (5, 15, 200) stays as it is.
    if (const auto size = fromRawValue<SessionSize>(rawText))
        changeWorking([&](StudySessionSettings &working) { working.setSessionSize(*size); });
}

QVariantList ReviewSettingsForm::sessionSizeOptions()
{
    QVariantList options;
    for (SessionSize size : allCases<SessionSize>())
        options << QVariantMap{{QStringLiteral("value"), rawValue(size)}, {QStringLiteral("title"), title(size)}};
    return options;
}

QString ReviewSettingsForm::cardOrderText() const { return rawValue(m_working.cardOrder); }

void ReviewSettingsForm::setCardOrder(const QString &rawText)
{
    if (const auto order = fromRawValue<CardOrder>(rawText))
        changeWorking([&](StudySessionSettings &working) { working.cardOrder = *order; });
}

QVariantList ReviewSettingsForm::cardOrderOptions()
{
    QVariantList options;
    for (CardOrder order : allCases<CardOrder>())
        options << QVariantMap{{QStringLiteral("value"), rawValue(order)}, {QStringLiteral("title"), title(order)}};
    return options;
}

void ReviewSettingsForm::setRepeatIncorrect(bool repeat)
{
    changeWorking([&](StudySessionSettings &working) { working.repeatIncorrect = repeat; });
}

bool ReviewSettingsForm::save()
{
    // A missing callback counts as a failed save. The callback gets a normalised temporary, so
    // m_working keeps the user's edits whatever the outcome.
    if (m_onSave && m_onSave(m_working.normalized()))
        return true;
    // The message is announced on the first failure only. A second failed try returns false again
    // but emits nothing, because the text is already set.
    if (m_persistenceErrorMessage != saveFailureMessage) {
        m_persistenceErrorMessage = saveFailureMessage;
        emit persistenceErrorMessageChanged();
    }
    return false;
}

ReviewSettingsFormFactory::ReviewSettingsFormFactory(std::shared_ptr<StudySettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
}

std::unique_ptr<ReviewSettingsForm> ReviewSettingsFormFactory::makeForStore() const
{
    // Without a store the form still opens, on the default settings, but each save from it returns
    // false.
    const StudySessionSettings stored =
        m_store ? m_store->loadStudySettings() : StudySessionSettings::defaultValue();
    // The callback holds its own shared pointer rather than the factory, so the store stays alive
    // as long as the form does, even if the factory goes first.
    return std::make_unique<ReviewSettingsForm>(stored, [store = m_store](const StudySessionSettings &settings) {
        if (!store)
            return false;
        try {
            store->saveStudySettings(settings);
        } catch (const std::exception &) {
            // A standard exception becomes false here, which lets save() show its failure message
            // instead of the exception leaving through a call made from QML.
            return false;
        }
        return true;
    });
}

std::unique_ptr<ReviewSettingsForm> ReviewSettingsFormFactory::makeForSession(StudySessionViewModel *session)
{
    if (!session)
        return nullptr;
    // The session may end while its sheet is open; a save after that reports a failure, not a crash.
    return std::make_unique<ReviewSettingsForm>(
        session->sessionSettings(), [guarded = QPointer<StudySessionViewModel>(session)](const StudySessionSettings &settings) {
            return guarded && guarded->applySessionSettings(settings);
        });
}

ReviewSettingsForm *ReviewSettingsFormFactory::make(QObject *session) const
{
    // Null picks the stored settings. An object of another type does not: the cast gives null,
    // makeForSession() returns no form, and QML receives null.
    std::unique_ptr<ReviewSettingsForm> form =
        session ? makeForSession(qobject_cast<StudySessionViewModel *>(session)) : makeForStore();
    // Returned without a parent, the QML engine owns it and frees it with the sheet that holds it.
    return form.release();
}

} // namespace tavrel
