/*
 * Builds the context menu of a calendar entry and carries out the action picked from it.
 * calendarMenuItems chooses the items by the kind of entry and, for a class, by the status of the
 * sitting. Each item carries an action whose text form goes out through toVariantMap and can be
 * read back with calendarMenuActionFromText. performCalendarMenuAction then branches on the
 * entry's kind again and calls the view model, so an action offered in one function needs its case
 * in the other.
 */
#include "Calendar/CalendarMenu.h"

#include "ViewModels/Calendar/CalendarViewModel.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace tavrel {

namespace {

// Serves both directions, action to text and text to action, so the names must stay unique. The
// size is written out: a new action needs a row here and a higher count.
constexpr std::array<std::pair<CalendarMenuAction, const char *>, 10> kCalendarMenuActionNames{{
    {CalendarMenuAction::none, "none"},
    {CalendarMenuAction::pausePlan, "pausePlan"},
    {CalendarMenuAction::resumePlan, "resumePlan"},
    {CalendarMenuAction::deleteExam, "deleteExam"},
    {CalendarMenuAction::deleteMark, "deleteMark"},
    {CalendarMenuAction::cancelClass, "cancelClass"},
    {CalendarMenuAction::moveBack, "moveBack"},
    {CalendarMenuAction::restoreClass, "restoreClass"},
    {CalendarMenuAction::editSchedule, "editSchedule"},
    {CalendarMenuAction::deleteClass, "deleteClass"},
}};

QString calendarMenuText(const char *source)
{
    // The context must match the one used for the "Move Back" label below, or the two would be
    // looked up in different groups of translations.
    return QCoreApplication::translate("CalendarMenu", source);
}

CalendarMenuItem calendarMenuButton(const char *label, CalendarMenuAction action, bool isDestructive = false)
{
    return {calendarMenuText(label), action, isDestructive, false};
}

} // namespace

QString rawValue(CalendarMenuAction action)
{
    for (const auto &[value, name] : kCalendarMenuActionNames)
        if (value == action)
            return QString::fromLatin1(name);
    // An action without a row in the table reads as "none".
    return QStringLiteral("none");
}

CalendarMenuAction calendarMenuActionFromText(QStringView text)
{
    for (const auto &[value, name] : kCalendarMenuActionNames)
        if (text == QLatin1String(name))
            return value;
    // Unknown text becomes an action that performCalendarMenuAction ignores for every kind of
    // entry. The match is exact, so "PausePlan" ends here too.
    return CalendarMenuAction::none;
}

QVariantMap CalendarMenuItem::toVariantMap() const
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("action"), rawValue(action)},
            {QStringLiteral("isDestructive"), isDestructive},
            {QStringLiteral("isDivider"), isDivider}};
}

QList<CalendarMenuItem> calendarMenuItems(const CalendarEntry &entry)
{
    if (const ExamMarker *exam = entry.exam()) {
        return {exam->isPlanEnabled ? calendarMenuButton("Pause This Plan", CalendarMenuAction::pausePlan)
                                    : calendarMenuButton("Resume This Plan", CalendarMenuAction::resumePlan),
                CalendarMenuItem::divider(), calendarMenuButton("Delete Exam", CalendarMenuAction::deleteExam, true)};
    }
    if (entry.personalEvent())
        return {calendarMenuButton("Delete Mark", CalendarMenuAction::deleteMark, true)};
    // An entry that is neither an exam nor a personal mark is taken to be a class, and the pointer
    // is not checked. A new kind of entry needs its own branch before this line, here and in
    // performCalendarMenuAction.
    const ClassOccurrence &sitting = *entry.classOccurrence();
    QList<CalendarMenuItem> items;
    switch (sitting.status) {
    case ClassOccurrence::Status::scheduled:
        items.append(calendarMenuButton("Cancel This Class", CalendarMenuAction::cancelClass));
        break;
    case ClassOccurrence::Status::rescheduled:
        items.append(calendarMenuButton("Cancel This Class", CalendarMenuAction::cancelClass));
        // The date is filled in after the translation, so the lookup key stays constant and a
        // translation can place %1 where it needs it.
        items.append({QCoreApplication::translate("CalendarMenu", "Move Back to %1").arg(sitting.originalDate.isoString()),
                      CalendarMenuAction::moveBack, false, false});
        break;
    case ClassOccurrence::Status::cancelled:
        items.append(calendarMenuButton("Restore This Class", CalendarMenuAction::restoreClass));
        break;
    }
    // What stands above the divider concerns this one sitting; what stands below concerns the
    // whole schedule.
    items.append(CalendarMenuItem::divider());
    items.append(calendarMenuButton("Edit Schedule\u2026", CalendarMenuAction::editSchedule));
    items.append(calendarMenuButton("Delete Class", CalendarMenuAction::deleteClass, true));
    return items;
}

void performCalendarMenuAction(CalendarViewModel &calendar, const CalendarEntry &entry, CalendarMenuAction action,
                               const std::function<void(const ClassSchedule &, const ClassOccurrence &)> &onEditSchedule)
{
    if (const ExamMarker *exam = entry.exam()) {
        // Only the actions offered for an exam have an effect here; deleteMark on an exam, for
        // example, falls to the default and changes nothing.
        switch (action) {
        case CalendarMenuAction::pausePlan:
            calendar.setExamPlanEnabled(false, exam->scope);
            return;
        case CalendarMenuAction::resumePlan:
            calendar.setExamPlanEnabled(true, exam->scope);
            return;
        case CalendarMenuAction::deleteExam:
            calendar.deleteExamPlan(exam->scope);
            return;
        default:
            return;
        }
    }
    if (const PersonalCalendarEvent *event = entry.personalEvent()) {
        if (action == CalendarMenuAction::deleteMark)
            calendar.deletePersonalEvent(event->id);
        return;
    }
    const ClassOccurrence &sitting = *entry.classOccurrence();
    switch (action) {
    case CalendarMenuAction::cancelClass:
        calendar.cancelOccurrence(sitting);
        return;
    case CalendarMenuAction::moveBack:
    // Both labels lead to the same call: a rescheduled sitting offers "Move Back", a cancelled one
    // "Restore".
    case CalendarMenuAction::restoreClass:
        calendar.restoreOccurrence(sitting);
        return;
    case CalendarMenuAction::editSchedule:
        // The sitting carries only the schedule's identifier, so the schedule is looked up now. If
        // it is not found, or no callback was given, nothing happens.
        if (const std::optional<ClassSchedule> schedule = calendar.schedule(sitting.scheduleID); schedule && onEditSchedule)
            onEditSchedule(*schedule, sitting);
        return;
    case CalendarMenuAction::deleteClass:
        // Goes by the schedule's identifier, so it is not limited to the sitting that was clicked.
        calendar.deleteClassSchedule(sitting.scheduleID);
        return;
    default:
        return;
    }
}

} // namespace tavrel
