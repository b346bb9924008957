#include "Widgets/CalendarDays.h"

#include "Calendar/LocalDate.h"

#include <optional>

namespace tavrel {

namespace {

// The day a text names; none for a text that is no real day.
std::optional<LocalDate> calendarDayOfText(const QString &iso)
{
    const std::optional<LocalDate> day = localDateFromText(iso);
    if (!day || !day->isValid())
        return std::nullopt;
    return day;
}

} // namespace

QString CalendarDays::isoDate(int year, int month, int day) const
{
    return LocalDate{year, month + 1, day}.isoString();
}

int CalendarDays::yearOf(const QString &iso) const
{
    const std::optional<LocalDate> day = calendarDayOfText(iso);
    return day ? static_cast<int>(day->year) : 0;
}

int CalendarDays::monthOf(const QString &iso) const
{
    const std::optional<LocalDate> day = calendarDayOfText(iso);
    return day ? static_cast<int>(day->month - 1) : 0;
}

int CalendarDays::dayOf(const QString &iso) const
{
    const std::optional<LocalDate> day = calendarDayOfText(iso);
    return day ? static_cast<int>(day->day) : 0;
}

QString CalendarDays::addingDays(const QString &iso, int days) const
{
    const std::optional<LocalDate> day = calendarDayOfText(iso);
    return day ? day->adding(days).isoString() : iso;
}

QString CalendarDays::addingMonths(const QString &iso, int months) const
{
    const std::optional<LocalDate> day = calendarDayOfText(iso);
    return day ? day->addingMonths(months).isoString() : iso;
}

} // namespace tavrel
