/*
 * Pins the value rules of dates, clock times and weekdays: how they order, how they print, and
 * what out-of-range input becomes. Clock times clamp bad input, whereas weekday numbers outside 1
 * to 7 give no value.
 */
#include "Calendar/LocalDate.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(LocalDate, OrdersByYearThenMonthThenDayAndRangesIncludeBothEnds)
{
    const LocalDate jan31{2025, 1, 31};
    const LocalDate feb1{2025, 2, 1};
    // The month decides before the day: 31 January comes before 1 February although 31 is greater
    // than 1.
    EXPECT_LT(jan31, feb1);
    EXPECT_LT((LocalDate{2024, 12, 31}), jan31);
    EXPECT_LT((LocalDate{2025, 2, 1}), (LocalDate{2025, 2, 2}));
    EXPECT_EQ(jan31, (LocalDate{2025, 1, 31}));
    EXPECT_TRUE(isWithin(jan31, jan31, feb1));
    EXPECT_TRUE(isWithin(feb1, jan31, feb1));
    EXPECT_FALSE(isWithin(LocalDate{2025, 2, 2}, jan31, feb1));
    EXPECT_EQ((LocalDate{2025, 1, 5}).isoString(), "2025-01-05");
    // Years are padded to four digits but not cut to four.
    EXPECT_EQ((LocalDate{12025, 11, 30}).isoString(), "12025-11-30");
    EXPECT_EQ(LocalDate::distantPast().isoString(), "0001-01-01");
    EXPECT_EQ(LocalDate::distantFuture().isoString(), "9999-12-31");
}

TEST(LocalTime, ClampsAndComparesByMinutesSinceMidnight)
{
    // Each field clamps on its own: 70 minutes become 59 and do not carry into the hour.
    EXPECT_EQ(LocalTime(-3, 70), LocalTime(0, 59));
    EXPECT_EQ(LocalTime(30, -1), LocalTime(23, 0));
    EXPECT_EQ(LocalTime(9, 5).isoString(), "09:05");
    EXPECT_EQ(LocalTime(14, 0).minutesSinceMidnight(), 840);
    EXPECT_LT(LocalTime(8, 59), LocalTime(9, 0));
    EXPECT_GT(LocalTime(14, 0), LocalTime(13, 59));
}

TEST(Weekday, RawValuesRunFromMondayOne)
{
    int expected = 1;
    for (Weekday day : allCases<Weekday>())
        EXPECT_EQ(rawValue(day), expected++);
    EXPECT_EQ(weekdayFromRawValue(7), Weekday::sunday);
    EXPECT_EQ(weekdayFromRawValue(0), std::nullopt);
    EXPECT_EQ(weekdayFromRawValue(8), std::nullopt);
}
