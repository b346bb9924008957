/*
 * Checks the conversion between ISO day texts and separate year, month and day numbers, and the
 * stepping of such texts by days and by months. Months count from 0 to 11 as numbers but from 01
 * to 12 in the text. Text that is no real day reads as zeros and passes through the stepping
 * unchanged.
 */
#include "Widgets/CalendarDays.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(CalendarDays, ADayTextReadsWithItsMonthCountedFromZero)
{
    const CalendarDays days;
    EXPECT_EQ(days.isoDate(2024, 1, 29), QStringLiteral("2024-02-29"));
    // The year is padded to four digits, so 987 becomes "0987", and month 11 is written as 12.
    EXPECT_EQ(days.isoDate(987, 11, 5), QStringLiteral("0987-12-05"));

    struct Case {
        const char *iso;
        int year, month, day;
    };
    const Case cases[] = {
        {"2024-02-29", 2024, 1, 29}, {"2025-12-31", 2025, 11, 31}, {"0987-01-05", 987, 0, 5},
        // No real day: every part reads as 0.
        {"", 0, 0, 0}, {"2025-02-29", 0, 0, 0}, {"2025-13-01", 0, 0, 0}, {"25-1-1", 0, 0, 0}, {"soon", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iso);
        const QString iso = QString::fromLatin1(c.iso);
        EXPECT_EQ(days.yearOf(iso), c.year);
        EXPECT_EQ(days.monthOf(iso), c.month);
        EXPECT_EQ(days.dayOf(iso), c.day);
    }
}

TEST(CalendarDays, StepsAcrossMonthEndsAndYearsAndLeavesOtherTextAlone)
{
    const CalendarDays days;
    struct Case {
        const char *iso;
        int count;
        const char *afterDays;
        const char *afterMonths;
    };
    // A month step keeps the day where the target month has it and otherwise takes that month's
    // last day: 2024-01-31 plus one month gives 2024-02-29, and 2024-02-29 plus twelve gives
    // 2025-02-28. Seven months back from 2026-03-31 is August 2025, which has a 31st, so the day
    // stays.
    const Case cases[] = {
        {"2024-02-28", 1, "2024-02-29", "2024-03-28"},  {"2025-12-31", 1, "2026-01-01", "2026-01-31"},
        {"2026-01-01", -1, "2025-12-31", "2025-12-01"}, {"2024-01-31", 1, "2024-02-01", "2024-02-29"},
        {"2026-03-31", -7, "2026-03-24", "2025-08-31"}, {"2024-02-29", 12, "2024-03-12", "2025-02-28"},
        {"2026-05-10", 0, "2026-05-10", "2026-05-10"},
        {"", 1, "", ""},                                {"2025-02-30", 1, "2025-02-30", "2025-02-30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.iso) + " by " + std::to_string(c.count));
        const QString iso = QString::fromLatin1(c.iso);
        EXPECT_EQ(days.addingDays(iso, c.count), QString::fromLatin1(c.afterDays));
        EXPECT_EQ(days.addingMonths(iso, c.count), QString::fromLatin1(c.afterMonths));
    }
}
