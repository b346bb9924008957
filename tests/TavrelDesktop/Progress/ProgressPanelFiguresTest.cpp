// The progress panel's rules: percentages, the meter's fill and the status bar's segments, and the
// texts of today's plan, read as the painted items and the panel model expose them.

#include "Progress/ProgressPanelDrawing.h"
#include "Progress/ProgressPanelModel.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace tavrel;

namespace {

// Checks the functions that turn progress figures into texts, widths and segments, with no window
// involved. Each test builds plain values, passes them in and compares the result, and no state
// goes from one test to the next. The inputs lean towards the borders: fractions that aren't
// finite, a width of zero, empty counts, a plan already overshot. Some values are filled by
// position, so reordering the fields of MasteryBreakdown would change what a case means and still
// compile.
TEST(ProgressPanelFigures, PercentagesRoundHalvesAwayFromZero)
{
    // 0.125 is exactly 12.5%, so it tells rounding away from zero (13) from rounding to even (12).
    // 1.2 shows that the text isn't clamped, and −0.001 that a tiny negative doesn't read "-0%".
    // NaN and infinity have no percentage and give a dash.
    const std::vector<std::pair<double, QString>> cases{
        {0.125, QStringLiteral("13%")}, {0.994, QStringLiteral("99%")}, {0.995, QStringLiteral("100%")},
        {0.0, QStringLiteral("0%")},    {1.2, QStringLiteral("120%")},  {-0.001, QStringLiteral("0%")},
        {std::nan(""), QStringLiteral("—")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("—")},
    };
    for (const auto &[fraction, text] : cases) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(percentText(fraction), text);
    }
}

TEST(ProgressPanelFigures, TheMeterClampsItsFill)
{
    // In range the width is a plain product, 0.25 × 400 = 100, while 1.7 × 400 = 680 is cut to
    // 400. NaN needs a rule of its own, because its comparisons are false and an ordinary clamp
    // would let it through.
    EXPECT_DOUBLE_EQ(desktopMeterFillWidth(0.25, 400), 100);
    EXPECT_DOUBLE_EQ(desktopMeterFillWidth(-0.5, 400), 0);
    EXPECT_DOUBLE_EQ(desktopMeterFillWidth(1.7, 400), 400);
    EXPECT_DOUBLE_EQ(desktopMeterFillWidth(std::nan(""), 400), 0);
}

TEST(ProgressPanelFigures, StatusSegmentsKeepTheirOrderGapsAndMinimum)
{
    MasteryBreakdown rare;
    rare.newCount = 1;
    rare.masteredCount = 999;
    // Of the 406 points 6 are set aside for gaps, which leaves 400 to share. Mastered gets 999 ×
    // 400 / 1000 = 399.6; new would get 0.4 and is raised to 3. The bar then ends at 399.6 + 2 + 3
    // = 404.6, still within 406.
    const QList<DesktopStatusSegment> rareSegments = desktopStatusSegments(rare, 406);
    ASSERT_EQ(rareSegments.size(), 2);
    EXPECT_EQ(rareSegments[0].status, QStringLiteral("mastered"));
    EXPECT_DOUBLE_EQ(rareSegments[0].width, 999.0 * 400 / 1000);
    EXPECT_EQ(rareSegments[1].status, QStringLiteral("new"));
    EXPECT_DOUBLE_EQ(rareSegments[1].x, rareSegments[0].width + 2);
    EXPECT_DOUBLE_EQ(rareSegments[1].width, 3) << "the 3-point minimum";

    MasteryBreakdown masteredOnly;
    masteredOnly.masteredCount = 5;
    masteredOnly.dueCount = 3; // never counted
    const QList<DesktopStatusSegment> single = desktopStatusSegments(masteredOnly, 300);
    ASSERT_EQ(single.size(), 1);
    EXPECT_DOUBLE_EQ(single[0].x + single[0].width, 300 - 6) << "the gaps are set aside whatever shows";

    // Mastered has the smallest count that isn't zero here and still comes first: the order
    // follows the status, not the size.
    MasteryBreakdown all{4, 3, 2, 1, 0};
    QStringList order;
    for (const DesktopStatusSegment &segment : desktopStatusSegments(all, 200))
        order << segment.status;
    EXPECT_EQ(order, (QStringList{"mastered", "inProcess", "failed", "new"}));

    // Due cards alone leave nothing to divide by, and a bar without width gets no segments, not
    // even ones of the minimum width.
    EXPECT_TRUE(desktopStatusSegments(MasteryBreakdown{0, 0, 0, 0, 7}, 300).isEmpty());
    EXPECT_TRUE(desktopStatusSegments(all, 0).isEmpty());
}

TEST(ProgressPanelFigures, TodaysPlanReadsAsItStands)
{
    struct TodayCase {
        const char *name;
        TodayFocus today;
        QString headline;
        QString line;
        double fraction;
    };
    // Without a time per card the line ends after the count, as the first case below shows.
    const auto focus = [](std::int64_t due, std::int64_t fresh, std::int64_t goal, std::int64_t reviewed,
                          std::optional<double> seconds = std::nullopt) {
        TodayFocus today;
        today.dueCount = due;
        today.newCount = fresh;
        today.goalTarget = goal;
        today.reviewedToday = reviewed;
        today.secondsPerCard = seconds;
        return today;
    };
    // With 12 due and a goal of 20 there is room for 20 − 12 = 8 of the 30 new cards, so the plan
    // is 20; 5 reviewed leave 15 and a fraction of 5 / 20 = 0.25. At 30 seconds each, 15 cards
    // take 7.5 minutes, inside the range shown. Past the plan the line still counts "4 of 2" while
    // the fraction stops at 1. A plan of zero gives 0 or 1, depending on whether anything was
    // reviewed.
    const std::vector<TodayCase> cases{
        {"twelve due and eight new", focus(12, 30, 20, 5), QStringLiteral("15 cards left today"),
         QStringLiteral("5 of 20 done"), 0.25},
        {"with a time per card", focus(12, 30, 20, 5, 30), QStringLiteral("15 cards left today"),
         QStringLiteral("5 of 20 done · about 6–10 min left"), 0.25},
        {"one card at ten seconds", focus(1, 0, 1, 0, 10), QStringLiteral("1 card left today"),
         QStringLiteral("0 of 1 done · about 1–2 min left"), 0},
        {"due cards are never cut by the goal", focus(25, 10, 20, 0), QStringLiteral("25 cards left today"),
         QStringLiteral("0 of 25 done"), 0},
        {"beyond the plan", focus(2, 0, 2, 4), QStringLiteral("Today is done"), QStringLiteral("4 of 2 done"), 1},
        {"nothing planned or done", focus(0, 0, 20, 0), QStringLiteral("Nothing due today"),
         QStringLiteral("0 of 0 done"), 0},
        {"nothing planned but reviewed", focus(0, 0, 0, 3), QStringLiteral("0 cards left today"),
         QStringLiteral("3 of 0 done"), 1},
    };
    for (const TodayCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(progressTodayHeadline(c.today), c.headline);
        EXPECT_EQ(progressTodayLine(c.today), c.line);
        EXPECT_DOUBLE_EQ(c.today.progress(), c.fraction);
    }
    // 20 − 25 is negative, and the number of new cards has to stop at zero.
    EXPECT_EQ(focus(25, 10, 20, 0).newCardsToday(), 0);
}

TEST(ProgressPanelFigures, RetentionWarnsOnlyWellBelowTarget)
{
    // With a target of 0.9, falling 0.06 short warns and 0.04 doesn't. Without a recent figure
    // there is nothing to compare, hence no warning.
    RetentionSummary retention;
    retention.target = 0.9;
    retention.recent = 0.84;
    EXPECT_TRUE(progressRetentionIsLow(retention));
    retention.recent = 0.86;
    EXPECT_FALSE(progressRetentionIsLow(retention));
    retention.recent.reset();
    EXPECT_FALSE(progressRetentionIsLow(retention));

    EXPECT_DOUBLE_EQ(progressMasteredShare(MasteryBreakdown{0, 0, 0, 0, 5}), 0);
    // The share is 2 mastered out of 1 + 1 + 0 + 2 = 4. Counting the 9 due cards as well would
    // make it 2 / 13.
    EXPECT_DOUBLE_EQ(progressMasteredShare(MasteryBreakdown{1, 1, 0, 2, 9}), 0.5);
}

TEST(ProgressPanelFigures, TheFirstForecastDayIsTodayWhateverItsDate)
{
    const QDateTime monday(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
    // The days are out of order on purpose: Thursday comes first and becomes "Today", which shows
    // that the position decides and not the date. The other names come from the current locale, so
    // the test holds in any language.
    const QStringList labels = progressForecastLabels({{monday.addDays(3), 1}, {monday, 2}, {monday.addDays(1), 0}});
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0], QStringLiteral("Today"));
    EXPECT_EQ(labels[1], QLocale().dayName(1, QLocale::ShortFormat));
    EXPECT_EQ(labels[2], QLocale().dayName(2, QLocale::ShortFormat));
    EXPECT_TRUE(progressForecastLabels({}).isEmpty());
}

} // namespace
