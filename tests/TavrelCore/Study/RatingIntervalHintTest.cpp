/*
 * Checks the short text for the time until a due date, using offsets in seconds from one fixed
 * instant.
 */
#include "Study/RatingIntervalHint.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

TEST(RatingIntervalHint, TakesTheLargestUnitTheRoundedIntervalFills)
{
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    // Rounding comes before the choice of unit: 23 h 31 min rounds to 24 hours and so shows as
    // "1d", and 29 days 13 hours rounds to 30 days, shown as "1mo". Years may keep one decimal, as
    // 548 days give "1.5y".
    const struct {
        qint64 seconds;
        const char *hint;
    } cases[] = {
        {-hour, "<1m"},          // already due
        {0, "<1m"},
        {59, "<1m"},
        {60, "1m"},
        {6 * minute, "6m"},
        {59 * minute + 29, "59m"},
        {59 * minute + 31, "1h"}, // 59.5 minutes round to an hour
        {23 * hour, "23h"},
        {23 * hour + 31 * minute, "1d"},
        {day, "1d"},
        {4 * day, "4d"},
        {29 * day + 11 * hour, "29d"},
        {29 * day + 13 * hour, "1mo"},
        {75 * day, "3mo"},
        {350 * day, "1y"},
        {548 * day, "1.5y"},
        {3650 * day, "10y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ratingIntervalHint(at, at.addSecs(c.seconds)), QString::fromLatin1(c.hint));
    }
    EXPECT_EQ(ratingIntervalHint(at, std::nullopt), QStringLiteral("<1m")) << "no due date: due at once";
}

} // namespace
