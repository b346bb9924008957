/*
 * Pins the date arithmetic of LocalDate with worked dates: the day an instant falls on in a zone,
 * steps of days and of months, inclusive day lists, and weekdays. The two step tests run through
 * tables and label a failure with the row's start date and step. Dates that are not real are legal
 * input: a nonzero step first turns them into a real day, while a step of zero hands them back as
 * they were.
 */
#include "Calendar/LocalDate.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel;

TEST(LocalDateArithmetic, DayOfAnInstantFollowsTheZone)
{
    // 23:30 UTC is 00:30 the next day in Berlin (UTC+1) but 16:30 the same day in Los Angeles,
    // which is already on summer time (UTC-7). An unknown zone must still yield a day, here the
    // same one as UTC.
    const QDateTime instant = QDateTime::fromString(QStringLiteral("2026-03-09T23:30:00.000Z"), Qt::ISODateWithMs);
    EXPECT_EQ(LocalDate::of(instant, QTimeZone::utc()), (LocalDate{2026, 3, 9}));
    EXPECT_EQ(LocalDate::of(instant, QTimeZone("Europe/Berlin")), (LocalDate{2026, 3, 10}));
    EXPECT_EQ(LocalDate::of(instant, QTimeZone("America/Los_Angeles")), (LocalDate{2026, 3, 9}));
    EXPECT_EQ(LocalDate::of(instant, QTimeZone("No/Such_Zone")), (LocalDate{2026, 3, 9}));
}

TEST(LocalDateArithmetic, AddingDaysCrossesMonthsYearsAndLeapDays)
{
    struct Case {
        LocalDate from;
        std::int64_t days;
        LocalDate expected;
    };
    // 365 days from 10 March 2026 land on the same date because no 29 February lies between. 2000
    // is a leap year and 1900 is not, so one day back from 1 March gives the 29th in one and the
    // 28th in the other.
    const Case cases[] = {
        {{2024, 2, 28}, 1, {2024, 2, 29}},  {{2023, 2, 28}, 1, {2023, 3, 1}},   {{2025, 12, 31}, 1, {2026, 1, 1}},
        {{2026, 1, 1}, -1, {2025, 12, 31}}, {{2000, 3, 1}, -1, {2000, 2, 29}},  {{1900, 3, 1}, -1, {1900, 2, 28}},
        {{2026, 3, 10}, 0, {2026, 3, 10}},  {{2026, 3, 10}, 365, {2027, 3, 10}}, {{1970, 1, 1}, -1, {1969, 12, 31}},
        // A stored day that is not real resolves leniently first; a step beyond every held year leaves
        // the day unchanged.
        {{2026, 2, 30}, 1, {2026, 3, 3}},   {{2026, 13, 1}, 1, {2027, 1, 2}},   {{2026, 2, 30}, 0, {2026, 2, 30}},
        {{2026, 3, 10}, std::numeric_limits<std::int64_t>::max(), {2026, 3, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from.isoString() + QString::number(c.days)).toStdString());
        EXPECT_EQ(c.from.adding(c.days), c.expected);
    }
}

TEST(LocalDateArithmetic, AddingMonthsClampsToTheMonthEndAndCrossesYears)
{
    struct Case {
        LocalDate from;
        std::int64_t months;
        LocalDate expected;
    };
    // The rows below year 1 need a division that rounds down: January of year 0 less 13 months is
    // month index -13 = -2 * 12 + 11, so December of year -2. Rounding toward zero would give year
    // -1. The largest step cannot be added to a positive month index without overflowing 64 bits,
    // and 12,000,000,000 months are a billion years.
    const Case cases[] = {
        // Month ends: the day is kept where the month has it, else the month's last day.
        {{2026, 1, 31}, 1, {2026, 2, 28}},   {{2026, 3, 31}, 1, {2026, 4, 30}},  {{2026, 5, 31}, -1, {2026, 4, 30}},
        {{2026, 1, 30}, 2, {2026, 3, 30}},   {{2026, 2, 28}, 1, {2026, 3, 28}},
        // Leap years, century rules included.
        {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2024, 2, 29}, 12, {2025, 2, 28}}, {{2024, 2, 29}, 48, {2028, 2, 29}},
        {{2000, 3, 31}, -1, {2000, 2, 29}},  {{1900, 1, 31}, 1, {1900, 2, 28}},
        // Year boundaries both ways, and steps of years.
        {{2025, 12, 15}, 1, {2026, 1, 15}},  {{2026, 1, 15}, -1, {2025, 12, 15}}, {{2025, 11, 30}, 3, {2026, 2, 28}},
        {{2026, 1, 31}, -13, {2024, 12, 31}}, {{2026, 6, 1}, 120, {2036, 6, 1}},  {{2026, 6, 1}, -24, {2024, 6, 1}},
        {{1, 1, 1}, -1, {0, 12, 1}},         {{0, 1, 31}, -13, {-2, 12, 31}},
        {{2026, 3, 10}, 0, {2026, 3, 10}},
        // A stored day that is not real resolves leniently first (2026-02-30 is 2026-03-02, month 0 is
        // the December before); a step beyond every held year leaves the day unchanged.
        {{2026, 2, 30}, 1, {2026, 4, 2}},    {{2026, 0, 1}, 1, {2026, 1, 1}},    {{2026, 2, 30}, 0, {2026, 2, 30}},
        {{2026, 3, 10}, std::numeric_limits<std::int64_t>::max(), {2026, 3, 10}},
        {{2026, 3, 10}, std::numeric_limits<std::int64_t>::min(), {2026, 3, 10}},
        {{2026, 3, 10}, 12'000'000'000, {2026, 3, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from.isoString() + QStringLiteral(" + %1 months").arg(c.months)).toStdString());
        EXPECT_EQ(c.from.addingMonths(c.months), c.expected);
    }
}

TEST(LocalDateArithmetic, DaysListBothEndsAndIsEmptyBackwards)
{
    const auto days = LocalDate::days({2024, 2, 27}, {2024, 3, 1});
    // A wrong size has to end the test here, because the indexes below would read past the end.
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0], (LocalDate{2024, 2, 27}));
    EXPECT_EQ(days[2], (LocalDate{2024, 2, 29}));
    EXPECT_EQ(days[3], (LocalDate{2024, 3, 1}));
    EXPECT_EQ(LocalDate::days({2024, 3, 1}, {2024, 3, 1}).size(), 1u);
    EXPECT_TRUE(LocalDate::days({2024, 3, 2}, {2024, 3, 1}).empty());
}

TEST(LocalDateArithmetic, WeekdayOfTheDateItself)
{
    EXPECT_EQ(weekday({1970, 1, 1}), Weekday::thursday);
    EXPECT_EQ(weekday({2026, 3, 13}), Weekday::friday);
    EXPECT_EQ(weekday({2026, 3, 15}), Weekday::sunday);
    EXPECT_EQ(weekday({2026, 3, 16}), Weekday::monday);
    // Four days before 1970-01-01, where a day count from that date is negative and C++'s % would
    // leave a negative remainder.
    EXPECT_EQ(weekday({1969, 12, 28}), Weekday::sunday);
    EXPECT_EQ(weekday({2000, 2, 29}), Weekday::tuesday);
}
