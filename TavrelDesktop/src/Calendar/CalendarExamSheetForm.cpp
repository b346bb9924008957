/*
 * Keeps the fields of a form that gives a deck or folder an exam day, and works out the texts
 * shown around them. loadRequest turns the sheet's request into a day and load resets the fields
 * to it; after that the setters change scope, name and day one at a time. The choices, placeholder
 * and explanation are computed on each read from the chosen scope and the view model's current
 * state. Saving hands the three fields to the view model and needs both a calendar and a chosen
 * scope.
 */
#include "Calendar/CalendarExamSheetForm.h"

#include "Calendar/CalendarSheetRequest.h"
#include "Foundation/Uuid.h"
#include "ViewModels/Calendar/CalendarDateFormatting.h"
#include "ViewModels/Calendar/CalendarViewModel.h"

#include <QVariantMap>

namespace tavrel {

QString calendarSheetScopeText(const StudyPlanScope &scope)
{
    // coverChoices offers this text as a row's value and setScopeText gets it back, so a change
    // here must stay readable to studyPlanScopeFromText.
    return (scope.isFolder() ? QStringLiteral("folder:") : QStringLiteral("deck:")) + uuidUpperText(scope.id);
}

CalendarExamSheetForm::CalendarExamSheetForm(QObject *parent) : CalendarSheetForm(parent) {}

void CalendarExamSheetForm::load(const LocalDate &day)
{
    // The fields are set directly and announced once at the end, so that no listener sees the new
    // day beside the old scope.
    m_scope.reset();
    m_name.clear();
    m_day = day;
    emit changed();
}

void CalendarExamSheetForm::loadRequest()
{
    const std::optional<CalendarSheetRequestKey> key = calendarSheetRequestKey(request());
    // A request that gives no key opens on today, and that branch needs the calendar to be set.
    load(key ? key->day : calendar()->today());
}

bool CalendarExamSheetForm::hasChoices() const
{
    return calendar() && (!calendar()->deckOptions().isEmpty() || !calendar()->folderOptions().isEmpty());
}

QVariantList CalendarExamSheetForm::coverChoices() const
{
    const auto row = [](const QString &value, const QString &title) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("title"), title}};
    };
    // The empty value comes back through setScopeText as no scope, so picking this row clears the
    // choice.
    QVariantList rows{row(QString(), QStringLiteral("Choose a deck or folder"))};
    if (!calendar())
        return rows;
    // The suffix tells a folder from a deck of the same name.
    for (const CalendarViewModel::FolderOption &option : calendar()->folderOptions())
        rows.append(row(calendarSheetScopeText(StudyPlanScope::folder(option.id)), option.name + QStringLiteral(" (folder)")));
    for (const CalendarViewModel::DeckOption &option : calendar()->deckOptions())
        rows.append(row(calendarSheetScopeText(StudyPlanScope::deck(option.id)), option.title));
    return rows;
}

std::optional<QString> CalendarExamSheetForm::coveredName(const StudyPlanScope &scope) const
{
    if (!calendar())
        return std::nullopt;
    if (scope.isFolder()) {
        for (const CalendarViewModel::FolderOption &option : calendar()->folderOptions())
            if (option.id == scope.id)
                return option.name;
        return std::nullopt;
    }
    for (const CalendarViewModel::DeckOption &option : calendar()->deckOptions())
        if (option.id == scope.id)
            return option.title;
    return std::nullopt;
}

QString CalendarExamSheetForm::namePlaceholder() const
{
    const std::optional<QString> covered = m_scope ? coveredName(*m_scope) : std::nullopt;
    // "Optional" stands both for no scope and for a scope that is no longer listed. The
    // placeholder is never copied into m_name, so a name left empty is saved empty.
    return covered.value_or(QStringLiteral("Optional"));
}

QString CalendarExamSheetForm::explanation() const
{
    if (!m_scope)
        return QStringLiteral("This starts a Study Plan, which then tells you what to study each day until the exam. "
                              "A folder exam plans every deck inside it together.");
    // Without a calendar this finds no exam and the new-plan wording is used, so the code after
    // the next check can rely on the calendar being set.
    const std::optional<LocalDate> existing = calendar() ? calendar()->examDate(*m_scope) : std::nullopt;
    if (!existing)
        return m_scope->isFolder()
                   ? QStringLiteral("This starts a Study Plan for the folder: every deck inside it, including its "
                                    "subfolders, is planned together. Daily limits can be tuned afterwards.")
                   : QStringLiteral("This starts a Study Plan for the deck, which then tells you what to study each "
                                    "day until the exam. Daily limits can be tuned afterwards.");
    const QString kind = m_scope->isFolder() ? QStringLiteral("folder") : QStringLiteral("deck");
    const QTimeZone &zone = calendar()->timeZone();
    // The same zone makes the instant and formats it; two different zones could name the
    // neighbouring day.
    const QString day = CalendarDateFormatting::format(QStringLiteral("dMMMM"), zone, existing->instant(std::nullopt, zone));
    return QStringLiteral("This ") + kind + QStringLiteral(" already has an exam on ") + day +
           QStringLiteral(". Saving moves it — a ") + kind + QStringLiteral(" has one ") +
           QStringLiteral("exam, and its Study Plan keeps its current limits.");
}

QString CalendarExamSheetForm::scopeText() const
{
    return m_scope ? calendarSheetScopeText(*m_scope) : QString();
}

void CalendarExamSheetForm::setScopeText(const QString &text)
{
    // Text that yields no scope clears the choice, whereas setDayText keeps the old day when it
    // cannot read the text.
    setScope(text.isEmpty() ? std::nullopt : studyPlanScopeFromText(text));
}

void CalendarExamSheetForm::setDayText(const QString &text)
{
    if (const std::optional<LocalDate> day = calendarSheetDay(text))
        setDay(*day);
}

QString CalendarExamSheetForm::earliestDayText() const
{
    return calendar() ? calendar()->today().isoString() : QString();
}

bool CalendarExamSheetForm::performSave()
{
    // m_scope is dereferenced unchecked, so this may run only while canSave() holds.
    calendar()->saveExam(m_day, *m_scope, m_name);
    // The view model reports no outcome: a store failure shows as its message, a success clears it.
    return !calendar()->persistenceErrorMessage().has_value();
}

} // namespace tavrel
