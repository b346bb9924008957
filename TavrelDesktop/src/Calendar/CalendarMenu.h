#pragma once

// The context menu of a calendar chip: its items by the entry's kind and state, and what choosing
// one does on the calendar view model. Every item acts at once, without confirmation.

#include "ViewModels/Calendar/CalendarEntry.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tavrel {

class CalendarViewModel;

enum class CalendarMenuAction {
    none,
    pausePlan,
    resumePlan,
    deleteExam,
    deleteMark,
    cancelClass,
    moveBack,
    restoreClass,
    editSchedule,
    deleteClass,
};

[[nodiscard]] QString rawValue(CalendarMenuAction action);
[[nodiscard]] CalendarMenuAction calendarMenuActionFromText(QStringView text);

struct CalendarMenuItem {
    QString label;
    CalendarMenuAction action = CalendarMenuAction::none;
    bool isDestructive = false;
    // A divider has no label and no action.
    bool isDivider = false;

    [[nodiscard]] static CalendarMenuItem divider() { return {{}, CalendarMenuAction::none, false, true}; }
    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const CalendarMenuItem &, const CalendarMenuItem &) = default;
};

[[nodiscard]] QList<CalendarMenuItem> calendarMenuItems(const CalendarEntry &entry);

// Runs the action on the entry. "Edit Schedule…" looks the class up and hands it, with the sitting,
// to `onEditSchedule`; a class the view model no longer knows does nothing. An action that does not
// fit the entry's kind does nothing.
void performCalendarMenuAction(CalendarViewModel &calendar, const CalendarEntry &entry, CalendarMenuAction action,
                               const std::function<void(const ClassSchedule &, const ClassOccurrence &)> &onEditSchedule);

} // namespace tavrel
