/*
 * Looks dragged text up as a calendar entry through the view model, then hands the entry found and
 * the target day to the view model's move.
 */
#include "Calendar/CalendarDrop.h"

#include "ViewModels/Calendar/CalendarViewModel.h"

namespace tavrel {

std::optional<CalendarEntry> calendarDropEntry(const CalendarViewModel &calendar, const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return calendar.entry(text);
}

bool handleCalendarEntryDrop(CalendarViewModel &calendar, const QString &text, const LocalDate &day)
{
    const std::optional<CalendarEntry> entry = calendarDropEntry(calendar, text);
    if (!entry)
        return false;
    calendar.moveEntry(*entry, day);
    // True means the text named an entry; what moveEntry made of it is not looked at.
    return true;
}

} // namespace tavrel
