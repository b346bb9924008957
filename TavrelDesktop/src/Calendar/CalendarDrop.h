#pragma once

// A drop on a calendar day. Only text that names an entry of the loaded range is taken, and only as a
// copy, so a drag from another program never loses its text here; the entry then moves to the day.

#include "Calendar/LocalDate.h"
#include "ViewModels/Calendar/CalendarEntry.h"

#include <QString>

#include <optional>

namespace tavrel {

class CalendarViewModel;

// The loaded entry the dragged text names, or none.
[[nodiscard]] std::optional<CalendarEntry> calendarDropEntry(const CalendarViewModel &calendar, const QString &text);

// False (refused) when the text names no loaded entry; otherwise moves it to the day (nothing when it
// already shows there) and answers true.
bool handleCalendarEntryDrop(CalendarViewModel &calendar, const QString &text, const LocalDate &day);

} // namespace tavrel
