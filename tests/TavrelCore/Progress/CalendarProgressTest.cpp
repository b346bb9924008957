/*
 * Checks how LocalProgressCalendar cuts time into days and weeks of one time zone. Instants go in
 * and come out in UTC, while the boundaries follow the local wall clock, so days may last 23 or 25
 * hours. Expected values are written as local times and converted by a helper. The dates are
 * picked around clock changes, month and year ends, and hours at which the local and UTC dates
 * differ.
 */
#include "Progress/LocalProgressCalendar.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tavrel;

namespace {

QTimeZone zone(const char *name)
{
    // The zone is looked up by its IANA name. EXPECT is used because the ASSERT macros need a
    // function returning void; on failure the test goes on, with the missing zone named in the
    // message.
    const QTimeZone result{QByteArray(name)};
    EXPECT_TRUE(result.isValid()) << name;
    return result;
}

// A wall-clock instant in the zone, as UTC.
QDateTime local(const QTimeZone &tz, int y, int m, int d, int h = 0, int min = 0)
{
    // QDateTime compares instants, so converting to UTC does not affect the equality checks below.
    return QDateTime(QDate(y, m, d), QTime(h, min), tz).toUTC();
}

} // namespace

TEST(LocalProgressCalendar, StartOfDayIsLocalMidnightOrTheFirstInstantWhereMidnightIsSkipped)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const LocalProgressCalendar calendar(berlin);
    // 21:00 in Berlin is 20:00 UTC, and the day's start is 23:00 UTC on 9 March. The next check
    // feeds in a start and gets it back unchanged.
    EXPECT_EQ(calendar.startOfDay(local(berlin, 2024, 3, 10, 21)), local(berlin, 2024, 3, 10));
    EXPECT_EQ(calendar.startOfDay(local(berlin, 2024, 3, 10)), local(berlin, 2024, 3, 10));
    // 00:30 in Berlin is still the previous day in UTC; the local day counts.
    EXPECT_EQ(calendar.startOfDay(local(berlin, 2024, 3, 11, 0, 30)), local(berlin, 2024, 3, 11));
    // Equality ignores the time spec, so the UTC form of the result needs its own check.
    EXPECT_EQ(calendar.startOfDay(local(berlin, 2024, 3, 11)).timeSpec(), Qt::UTC);

    // Chile moves its clocks from midnight to 01:00: that day starts at 01:00.
    const QTimeZone santiago = zone("America/Santiago");
    const LocalProgressCalendar chile(santiago);
    // Midnight does not exist on this day, so the result is read back as local date and time and
    // not compared with a constructed midnight.
    const QDateTime start = chile.startOfDay(local(santiago, 2024, 9, 8, 12));
    EXPECT_EQ(start.toTimeZone(santiago).date(), QDate(2024, 9, 8));
    EXPECT_EQ(start.toTimeZone(santiago).time(), QTime(1, 0));

    EXPECT_FALSE(calendar.startOfDay(QDateTime()).isValid());
}

TEST(LocalProgressCalendar, WeeksRunFromMondayToTheNextMondayWhateverTheInstant)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const LocalProgressCalendar calendar(berlin);
    struct Case {
        const char *name;
        QDateTime instant;
        QDateTime start;
        QDateTime end;
    };
    // An interval ends where the next begins, and Monday 00:00 belongs to the week it opens.
    // Around the new year the week crosses the boundary: Wednesday 1 January 2025 lies in the week
    // from 30 December 2024.
    const Case cases[] = {
        {"Sunday evening", local(berlin, 2024, 3, 10, 21), local(berlin, 2024, 3, 4), local(berlin, 2024, 3, 11)},
        {"Monday midnight", local(berlin, 2024, 3, 11), local(berlin, 2024, 3, 11), local(berlin, 2024, 3, 18)},
        {"Wednesday noon", local(berlin, 2024, 3, 13, 12), local(berlin, 2024, 3, 11), local(berlin, 2024, 3, 18)},
        // The week of the spring change lasts 167 hours.
        {"DST week", local(berlin, 2024, 3, 31, 12), local(berlin, 2024, 3, 25), local(berlin, 2024, 4, 1)},
        {"year boundary", local(berlin, 2025, 1, 1, 8), local(berlin, 2024, 12, 30), local(berlin, 2025, 1, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto week = calendar.weekInterval(c.instant);
        EXPECT_EQ(week.start, c.start);
        EXPECT_EQ(week.end, c.end);
    }
    // 7 * 24 - 1 = 167: adding a fixed seven days of seconds to the start would land an hour past
    // the local Monday midnight.
    EXPECT_EQ(calendar.weekInterval(local(berlin, 2024, 3, 31, 12)).start.secsTo(
                  calendar.weekInterval(local(berlin, 2024, 3, 31, 12)).end),
              167 * 3600);

    // Sunday 21:00 in Los Angeles is Monday in UTC; the local Sunday decides.
    const QTimeZone la = zone("America/Los_Angeles");
    // 21:00 there is 04:00 UTC on Monday the 18th; taking the weekday from UTC would return the
    // following week.
    const auto week = LocalProgressCalendar(la).weekInterval(local(la, 2024, 3, 17, 21));
    EXPECT_EQ(week.start, local(la, 2024, 3, 11));
    EXPECT_EQ(week.end, local(la, 2024, 3, 18));
}

TEST(LocalProgressCalendar, DaysListEachLocalStartUpToButNotIncludingTheLastDay)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const LocalProgressCalendar calendar(berlin);

    // The first entry is the start of the day holding the first instant, so it lies before 09:00.
    // The 11th is left out although the range reaches 08:00 on it, which gives the 4th to the
    // 10th.
    const QList<QDateTime> week = calendar.days(local(berlin, 2024, 3, 4, 9), local(berlin, 2024, 3, 11, 8));
    ASSERT_EQ(week.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(week.at(i), local(berlin, 2024, 3, 4 + i)) << i;

    // Both instants on one day, a reversed range and an invalid instant each give an empty list.
    EXPECT_TRUE(calendar.days(local(berlin, 2024, 3, 4, 9), local(berlin, 2024, 3, 4, 18)).isEmpty());
    EXPECT_TRUE(calendar.days(local(berlin, 2024, 3, 5), local(berlin, 2024, 3, 4)).isEmpty());
    EXPECT_TRUE(calendar.days(QDateTime(), local(berlin, 2024, 3, 4)).isEmpty());

    // Across both daylight-saving changes: one start per calendar day, at local midnight.
    struct Change {
        int month;
        int day;
        qint64 hoursOfChangeDay;
    };
    for (const Change change : {Change{3, 31, 23}, Change{10, 27, 25}}) {
        SCOPED_TRACE(change.month);
        const QDate changeDay(2024, change.month, change.day);
        // For March this runs from the 30th at 15:00 to 2 April at 01:00 and lists 30 March, 31
        // March and 1 April. The change day is the middle entry, so the gap after it is 23 hours
        // in March and 25 in October.
        const QList<QDateTime> days = calendar.days(QDateTime(changeDay.addDays(-1), QTime(15, 0), berlin),
                                                    QDateTime(changeDay.addDays(2), QTime(1, 0), berlin));
        ASSERT_EQ(days.size(), 3);
        for (const QDateTime &day : days)
            EXPECT_EQ(day.toTimeZone(berlin).time(), QTime(0, 0));
        EXPECT_EQ(days.at(0).secsTo(days.at(1)), 24 * 3600);
        EXPECT_EQ(days.at(1).secsTo(days.at(2)), change.hoursOfChangeDay * 3600);
    }
}

TEST(LocalProgressCalendar, DayBeforeStartsThePreviousLocalDay)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const LocalProgressCalendar calendar(berlin);
    // Subtracting 24 hours would go wrong here: 31 March has only 23, so 00:30 on 1 April would
    // land at 23:30 on the 30th and skip a day.
    EXPECT_EQ(calendar.dayBefore(local(berlin, 2024, 4, 1, 0, 30)), local(berlin, 2024, 3, 31));
    EXPECT_EQ(calendar.dayBefore(local(berlin, 2024, 3, 1, 23)), local(berlin, 2024, 2, 29));
    // An invalid instant gives no value, where startOfDay returns an invalid QDateTime.
    EXPECT_EQ(calendar.dayBefore(QDateTime()), std::nullopt);
}

TEST(LocalProgressCalendar, AnInvalidZoneCountsInUtc)
{
    const LocalProgressCalendar calendar{QTimeZone(QByteArray("Not/AZone"))};
    // At 23:30 UTC it is already 11 March in a zone one hour ahead, so a fallback to such a zone
    // would show.
    const QDateTime instant(QDate(2024, 3, 10), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(calendar.startOfDay(instant), QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC));
}
