#include "Notes/NoteRelativeDate.h"

#include <gtest/gtest.h>

namespace {

struct NoteRelativeDateCase {
    const char *instant;
    bool capitalized;
    const char *expected;
};

// Read on Wednesday 2026-03-18 at 14:30 in New York, United States English.
tavrel::NoteDateContext noteDateNewYorkContext()
{
    const QTimeZone zone("America/New_York");
    return {QDateTime(QDate(2026, 3, 18), QTime(14, 30), zone), zone, QLocale(QLocale::English, QLocale::UnitedStates)};
}

TEST(NoteRelativeDate, TodayYesterdayWeekdayOrDateInTheReadersZone)
{
    const tavrel::NoteDateContext context = noteDateNewYorkContext();
    const NoteRelativeDateCase cases[] = {
        {"2026-03-18T09:15:00-04:00", true, "Today at 9:15 AM"},
        {"2026-03-18T09:15:00-04:00", false, "today at 9:15 AM"},
        // Midnight local opens today; a minute before it is yesterday.
        {"2026-03-18T00:00:00-04:00", true, "Today at 12:00 AM"},
        {"2026-03-17T23:59:00-04:00", true, "Yesterday at 11:59 PM"},
        {"2026-03-17T18:05:00-04:00", false, "yesterday at 6:05 PM"},
        // Already tomorrow in UTC, still yesterday in New York.
        {"2026-03-18T01:30:00Z", true, "Yesterday at 9:30 PM"},
        {"2026-03-15T10:00:00-04:00", false, "Sunday at 10:00 AM"},
        // Six days back: later in the day than now is within the bound, earlier is not.
        {"2026-03-12T15:00:00-04:00", true, "Thursday at 3:00 PM"},
        {"2026-03-12T14:00:00-04:00", true, "Mar 12, 2026, 2:00 PM"},
        {"2026-03-10T18:05:00-04:00", false, "Mar 10, 2026, 6:05 PM"},
        {"2025-12-24T08:00:00-05:00", true, "Dec 24, 2025, 8:00 AM"},
        // The future is neither today nor yesterday, and later than the bound.
        {"2026-03-19T08:00:00-04:00", true, "Thursday at 8:00 AM"},
        {"2026-04-02T08:00:00-04:00", false, "Thursday at 8:00 AM"},
    };
    for (const NoteRelativeDateCase &each : cases) {
        const QDateTime instant = QDateTime::fromString(QString::fromLatin1(each.instant), Qt::ISODate);
        ASSERT_TRUE(instant.isValid()) << each.instant;
        EXPECT_EQ(tavrel::noteRelativeDate(instant, each.capitalized, context), QString::fromUtf8(each.expected))
            << each.instant << " capitalized " << each.capitalized;
    }
}

TEST(NoteRelativeDate, OtherLocalesWriteTheirOwnWeekdaysAndDates)
{
    tavrel::NoteDateContext context = noteDateNewYorkContext();
    context.locale = QLocale(QLocale::German, QLocale::Germany);
    EXPECT_EQ(tavrel::noteRelativeDate(QDateTime::fromString("2026-03-15T10:00:00-04:00", Qt::ISODate), true, context),
              QStringLiteral("Sonntag at 10:00"));
    EXPECT_EQ(tavrel::noteRelativeDate(QDateTime::fromString("2026-03-01T10:00:00-05:00", Qt::ISODate), true, context),
              QStringLiteral("01.03.2026, 10:00"));
}

} // namespace
