/*
 * Reads an instant as a date in the stored zone, does the stepping on QDate, and turns the
 * resulting date back into a UTC instant. The day, week and streak queries all form their day
 * starts through startOf, so results of different methods compare directly. The zone is fixed at
 * construction; streakEndingAt takes its counts from the callback.
 */
#include "Progress/LocalProgressCalendar.h"

#include <QDate>

namespace tavrel {

// The validity test runs before the zone is moved from.
LocalProgressCalendar::LocalProgressCalendar(QTimeZone calendar)
    : m_calendar(calendar.isValid() ? std::move(calendar) : QTimeZone::utc())
{
}

LocalProgressCalendar LocalProgressCalendar::current()
{
    return LocalProgressCalendar(QTimeZone::systemTimeZone());
}

QDateTime LocalProgressCalendar::startOf(const QDate &day) const
{
    if (!day.isValid())
        return {};
    // QDate::startOfDay picks the first valid local instant where midnight is skipped.
    const QDateTime start = day.startOfDay(m_calendar);
    return start.isValid() ? start.toUTC() : QDateTime();
}

QDateTime LocalProgressCalendar::startOfDay(const QDateTime &instant) const
{
    if (!instant.isValid())
        return {};
    return startOf(instant.toTimeZone(m_calendar).date());
}

QList<QDateTime> LocalProgressCalendar::days(const QDateTime &from, const QDateTime &to) const
{
    QList<QDateTime> result;
    if (!from.isValid() || !to.isValid())
        return result;
    QDate day = from.toTimeZone(m_calendar).date();
    const QDate last = to.toTimeZone(m_calendar).date();
    if (day.isValid() && last.isValid() && day < last)
        result.reserve(static_cast<qsizetype>(day.daysTo(last)));
    // Monday to Thursday gives three starts, Monday up to Wednesday. A day that cannot be formed
    // ends the list instead of being skipped, so entry i stays the start of the day i days after
    // the first.
    while (day.isValid() && day < last) {
        const QDateTime start = startOf(day);
        if (!start.isValid())
            break;
        result.append(start);
        day = day.addDays(1);
    }
    return result;
}

LocalProgressCalendar::WeekInterval LocalProgressCalendar::weekInterval(const QDateTime &containing) const
{
    const QDateTime dayStart = startOfDay(containing);
    if (!dayStart.isValid())
        return {dayStart, dayStart};
    const QDate day = containing.toTimeZone(m_calendar).date();
    // QDate numbers Monday 1 to Sunday 7: Monday steps back 0 days, Sunday 6.
    const QDateTime start = startOf(day.addDays(-(day.dayOfWeek() - 1)));
    // When Monday cannot be formed, the end is counted seven days from the day itself, matching
    // the fallback start.
    const QDate monday = start.isValid() ? day.addDays(-(day.dayOfWeek() - 1)) : day;
    const QDateTime end = startOf(monday.addDays(7));
    return {start.isValid() ? start : dayStart, end.isValid() ? end : dayStart};
}

std::optional<QDateTime> LocalProgressCalendar::dayBefore(const QDateTime &instant) const
{
    if (!instant.isValid())
        return std::nullopt;
    const QDateTime start = startOf(instant.toTimeZone(m_calendar).date().addDays(-1));
    if (!start.isValid())
        return std::nullopt;
    return start;
}

std::int64_t LocalProgressCalendar::streakEndingAt(
    const QDateTime &asOf, const std::function<std::int64_t(const QDateTime &dayStart)> &reviewsOn) const
{
    std::optional<QDateTime> day = startOfDay(asOf);
    if (!day->isValid())
        return 0;
    // A day without reviews yet today does not break the streak: it counts from yesterday.
    if (reviewsOn(*day) < 1) {
        day = dayBefore(*day);
        if (!day)
            return 0;
    }
    // Ends at the first day without reviews: at most one step more than there are days with reviews.
    std::int64_t streak = 0;
    // With 0 reviews today, 3 yesterday, 2 the day before and 0 before that, the walk starts at
    // yesterday and returns 2.
    while (day && reviewsOn(*day) >= 1) {
        ++streak;
        day = dayBefore(*day);
    }
    return streak;
}

} // namespace tavrel
