#include "Calendar/LocalDate.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel;

TEST(LocalDateArithmetic, DayOfAnInstantFollowsTheZone)
{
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
    const Case cases[] = {
        {{2024, 2, 28}, 1, {2024, 2, 29}},  {{2023, 2, 28}, 1, {2023, 3, 1}},   {{2025, 12, 31}, 1, {2026, 1, 1}},
        {{2026, 1, 1}, -1, {2025, 12, 31}}, {{2000, 3, 1}, -1, {2000, 2, 29}},  {{1900, 3, 1}, -1, {1900, 2, 28}},
        {{2026, 3, 10}, 0, {2026, 3, 10}},  {{2026, 3, 10}, 365, {2027, 3, 10}}, {{1970, 1, 1}, -1, {1969, 12, 31}},
        // Not a real date, or a step beyond every representable year: unchanged.
        {{2026, 2, 30}, 1, {2026, 2, 30}},  {{2026, 13, 1}, 1, {2026, 13, 1}},
        {{2026, 3, 10}, std::numeric_limits<std::int64_t>::max(), {2026, 3, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from.isoString() + QString::number(c.days)).toStdString());
        EXPECT_EQ(c.from.adding(c.days), c.expected);
    }
}

TEST(LocalDateArithmetic, DaysListBothEndsAndIsEmptyBackwards)
{
    const auto days = LocalDate::days({2024, 2, 27}, {2024, 3, 1});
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
    EXPECT_EQ(weekday({1969, 12, 28}), Weekday::sunday);
    EXPECT_EQ(weekday({2000, 2, 29}), Weekday::tuesday);
}
