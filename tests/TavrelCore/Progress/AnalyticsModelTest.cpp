/*
 * Pins the arithmetic of the progress value types: the plan for today, its time estimate, mastery
 * shares, retention trend, learning pace and the empty analytics value. The objects are built
 * straight from literal numbers, with no repository or clock involved. Most are filled by position
 * in braces, so reordering fields of the same type would change what a case means without a
 * compile error. The larger tests loop over a local table and use SCOPED_TRACE to tell which row
 * failed.
 */
#include "Progress/ProgressAnalytics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

using namespace tavrel;

namespace {

using Minutes = std::optional<std::pair<std::int64_t, std::int64_t>>;

// The third TodayFocus field is fixed at 0 here; the "mixed day" row sets it to 2 by hand, and its
// plan is still 12 due + 8 new = 20.
TodayFocus focus(std::int64_t due, std::int64_t fresh, std::int64_t reviewed, std::int64_t goal,
                 std::optional<double> secondsPerCard = std::nullopt)
{
    return TodayFocus{due, fresh, 0, reviewed, goal, secondsPerCard};
}

} // namespace

TEST(AnalyticsModelTest, TodayFocusPlansNewCardsIntoTheRoomDueCardsLeave)
{
    // New cards fill only what due cards leave of the goal: with 12 due, 30 new and a goal of 20,
    // newCardsToday is min(30, 20 - 12) = 8. Due cards are planned in full even above the goal, so
    // the room must stop at 0: 15 due against a goal of 10 gives 0 new cards, not -5.
    struct Case {
        const char *name;
        TodayFocus focus;
        std::int64_t newToday;
        std::int64_t planned;
        std::int64_t remaining;
        double progress;
        bool complete;
    };
    // Remaining stops at 0 and progress at 1.0 when more was reviewed than planned, as with 25
    // reviews for 20 cards. Full progress is not the same as completion: with no plan but 3
    // reviews, progress is 1.0 while isComplete stays false. With neither plan nor reviews,
    // progress is 0.0 and not the NaN of 0 / 0.
    const Case cases[] = {
        {"mixed day", TodayFocus{12, 30, 2, 5, 20, std::nullopt}, 8, 20, 15, 0.25, false},
        {"goal does not cap due cards", focus(15, 40, 0, 10), 0, 15, 15, 0.0, false},
        {"fewer new cards than room", focus(2, 3, 0, 20), 3, 5, 5, 0.0, false},
        {"nothing planned nor reviewed", focus(0, 0, 0, 20), 0, 0, 0, 0.0, false},
        {"nothing planned but reviewed", focus(0, 0, 3, 20), 0, 0, 0, 1.0, false},
        {"reviewed beyond the plan", focus(20, 0, 25, 20), 0, 20, 0, 1.0, true},
        {"exactly done", focus(5, 10, 20, 20), 10, 15, 0, 1.0, true},
        {"goal of zero still plans due cards", focus(4, 9, 1, 0), 0, 4, 3, 0.25, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.focus.newCardsToday(), c.newToday);
        EXPECT_EQ(c.focus.plannedCount(), c.planned);
        EXPECT_EQ(c.focus.remainingCount(), c.remaining);
        EXPECT_DOUBLE_EQ(c.focus.progress(), c.progress);
        EXPECT_EQ(c.focus.isComplete(), c.complete);
    }
}

TEST(AnalyticsModelTest, RemainingMinutesAreARangeRoundedHalfAwayFromZero)
{
    // The estimate is a range around remaining cards times seconds per card: 30 cards at 12 s are
    // 360 s, or 6 minutes, reported as 5 to 8. A single card at 3 s is 0.05 minutes, yet yields 1
    // to 2, because the low end is held at 1 and the high end above it. Missing, infinite and NaN
    // times give no range at all.
    struct Case {
        const char *name;
        std::int64_t remaining;
        std::optional<double> seconds;
        Minutes expected;
    };
    const Case cases[] = {
        {"10 at 8 s", 10, 8.0, std::pair<std::int64_t, std::int64_t>{1, 2}},
        {"15 at 7.5 s, 1.5 rounds up", 15, 7.5, std::pair<std::int64_t, std::int64_t>{2, 3}},
        {"30 at 12 s", 30, 12.0, std::pair<std::int64_t, std::int64_t>{5, 8}},
        {"1 at 3 s, both floors apply", 1, 3.0, std::pair<std::int64_t, std::int64_t>{1, 2}},
        {"no per-card time", 10, std::nullopt, std::nullopt},
        {"nothing remaining", 0, 8.0, std::nullopt},
        {"non-finite per-card time", 10, std::numeric_limits<double>::infinity(), std::nullopt},
        {"NaN per-card time", 10, std::nan(""), std::nullopt},
    };
    for (const Case &c : cases) {
        // A goal of 0 leaves no room for new cards but does not reduce the due ones.
        SCOPED_TRACE(c.name);
        // Only due cards, nothing reviewed: remainingCount is the due count.
        EXPECT_EQ(focus(c.remaining, 0, 0, 0, c.seconds).remainingMinutes(), c.expected);
    }

    // Reviewed beyond the plan leaves no estimate.
    EXPECT_EQ(focus(20, 0, 25, 20, 8.0).remainingMinutes(), std::nullopt);
    // An absurd per-card time saturates instead of overflowing; the range stays ordered.
    const Minutes huge = focus(1'000'000, 0, 0, 0, 1e300).remainingMinutes();
    // 1e300 is finite, so it passes the check that rejects infinity, yet the minutes are far
    // outside std::int64_t, where a plain conversion from double is undefined behaviour. Both ends
    // need a limit, and the limits must differ for first to stay strictly below second.
    ASSERT_TRUE(huge);
    EXPECT_LT(huge->first, huge->second);
}

TEST(AnalyticsModelTest, MasteryBreakdownSharesAndCounts)
{
    // With no cards the shares must be exactly 0.0; dividing 0 by 0 would give NaN, which compares
    // unequal to everything.
    const MasteryBreakdown zero{};
    EXPECT_EQ(zero.totalCount(), 0);
    EXPECT_EQ(zero.masteredShare(), 0.0);
    EXPECT_EQ(zero.startedShare(), 0.0);

    // The fields are new, in process, failed, mastered and due. The total is 5 + 3 + 2 + 10 = 20,
    // mastered is 10 / 20 = 0.5, and started counts all but the new cards: 15 / 20 = 0.75.
    const MasteryBreakdown mixed{5, 3, 2, 10, 4};
    EXPECT_EQ(mixed.totalCount(), 20); // due cards are not added
    EXPECT_DOUBLE_EQ(mixed.masteredShare(), 0.5);
    EXPECT_DOUBLE_EQ(mixed.startedShare(), 0.75);
    EXPECT_EQ(mixed.count(CardStatus::new_), 5);
    EXPECT_EQ(mixed.count(CardStatus::inProcess), 3);
    EXPECT_EQ(mixed.count(CardStatus::failed), 2);
    EXPECT_EQ(mixed.count(CardStatus::mastered), 10);
}

TEST(AnalyticsModelTest, RetentionTrendAndTarget)
{
    struct Case {
        std::optional<double> recent;
        std::optional<double> previous;
        RetentionSummary::Trend trend;
    };
    // A change of one point in either direction is steady and a change of ten points is a trend,
    // so the comparison has a dead band. If either period is absent the trend is unknown,
    // whichever side is missing.
    const Case cases[] = {
        {0.90, 0.80, RetentionSummary::Trend::improving},
        {0.85, 0.84, RetentionSummary::Trend::steady},
        {0.84, 0.85, RetentionSummary::Trend::steady},
        {0.70, 0.80, RetentionSummary::Trend::declining},
        {0.90, std::nullopt, RetentionSummary::Trend::unknown},
        {std::nullopt, 0.90, RetentionSummary::Trend::unknown},
    };
    for (const Case &c : cases) {
        // Here -1 stands for an absent value in the trace only; it does not reach the summary.
        SCOPED_TRACE(::testing::Message() << c.recent.value_or(-1) << " vs " << c.previous.value_or(-1));
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((RetentionSummary{c.recent, c.previous, 20, 0.9}.trend()), c.trend);
    }

    // Below target also has a tolerance: against 0.9, a recent value of 0.84 counts as below while
    // 0.86 does not, although it is under 0.9 too. With no recent value there is nothing to judge,
    // so the answer is false.
    EXPECT_TRUE((RetentionSummary{0.84, std::nullopt, 20, 0.9}.isBelowTarget()));
    EXPECT_FALSE((RetentionSummary{0.86, std::nullopt, 20, 0.9}.isBelowTarget()));
    EXPECT_FALSE((RetentionSummary{std::nullopt, std::nullopt, 0, 0.9}.isBelowTarget()));
}

TEST(AnalyticsModelTest, TrendTextsMatchExactly)
{
    // Going through allCases means a newly listed trend is covered without touching this test: its
    // text must convert back to the same value. Matching is case-sensitive, so "Steady" is not
    // accepted for "steady".
    for (RetentionSummary::Trend trend : allCases<RetentionSummary::Trend>())
        EXPECT_EQ(fromRawValue<RetentionSummary::Trend>(rawValue(trend)), trend);
    EXPECT_EQ(rawValue(RetentionSummary::Trend::steady), QStringLiteral("steady"));
    EXPECT_EQ(fromRawValue<RetentionSummary::Trend>(u"Steady"), std::nullopt);
    EXPECT_EQ(fromRawValue<RetentionSummary::Trend>(u""), std::nullopt);
}

TEST(AnalyticsModelTest, WeakSharesPaceAndEmptiness)
{
    // The last two numbers are the weak cards and the deck's cards: 1 of 8 is 0.125, and a deck
    // with 0 cards gives 0.0 in place of a division by zero.
    EXPECT_EQ((WeakDeck{QUuid::createUuid(), QStringLiteral("D"), 3, 0}.weakShare()), 0.0);
    EXPECT_DOUBLE_EQ((WeakDeck{QUuid::createUuid(), QStringLiteral("D"), 1, 8}.weakShare()), 0.125);

    // Both lists are empty in these two cases, so the third value alone decides: a nonzero count
    // keeps the weak spots from being empty even when no card or deck is listed.
    EXPECT_FALSE((WeakSpots{{}, {}, 4}.isEmpty()));
    EXPECT_TRUE((WeakSpots{{}, {}, 0}.isEmpty()));

    struct Case {
        double perDay;
        std::int64_t remaining;
        std::optional<std::int64_t> days;
    };
    // Days are rounded up: 11 cards at 2.5 a day take 4.4 days, so 5, and 3 cards at 20 a day
    // still take 1. A pace of zero or less never finishes, and with no cards left there is nothing
    // to finish, so both give no value.
    const Case cases[] = {
        {2.5, 11, 5}, {20.0, 3, 1}, {0.0, 11, std::nullopt}, {2.5, 0, std::nullopt}, {-1.0, 5, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.remaining << " at " << c.perDay);
        EXPECT_EQ((LearningPace{c.perDay, 0, c.remaining}.daysToFinishNewCards()), c.days);
    }
}

TEST(AnalyticsModelTest, EmptyAnalyticsAndValueIdentity)
{
    const ProgressAnalytics &empty = ProgressAnalytics::empty();
    EXPECT_EQ(empty.today, TodayFocus{});
    EXPECT_FALSE(empty.today.secondsPerCard);
    EXPECT_EQ(empty.mastery.totalCount(), 0);
    EXPECT_FALSE(empty.retention.recent);
    EXPECT_FALSE(empty.retention.previous);
    EXPECT_EQ(empty.retention.recentSampleSize, 0);
    // Even the empty value carries a target, so it is not simply all zeros.
    EXPECT_DOUBLE_EQ(empty.retention.target, 0.9);
    EXPECT_TRUE(empty.weakSpots.cards.isEmpty());
    EXPECT_TRUE(empty.weakSpots.decks.isEmpty());
    EXPECT_TRUE(empty.forecast.isEmpty());
    EXPECT_EQ(empty.pace.introducedPerDay, 0.0);
    EXPECT_FALSE(empty.examReadiness);
    // The same object is returned on a second call, which is why holding a reference to it is
    // fine.
    EXPECT_EQ(&ProgressAnalytics::empty(), &empty);

    // An absent optional equals only an absent optional, and hashing follows equality.
    ProgressAnalytics withZeroSeconds = empty;
    withZeroSeconds.today.secondsPerCard = 0.0;
    EXPECT_NE(withZeroSeconds, empty);
    ProgressAnalytics withReadiness = empty;
    // A default ExamReadiness is present, so it differs from an absent one. Unequal values may
    // share a hash in general; this pair is expected to hash apart, so presence has to feed into
    // the hash.
    withReadiness.examReadiness = ExamReadiness{};
    EXPECT_NE(withReadiness, empty);
    EXPECT_NE(qHash(withReadiness), qHash(empty));
    ProgressAnalytics copy = withReadiness;
    EXPECT_EQ(copy, withReadiness);
    EXPECT_EQ(qHash(copy), qHash(withReadiness));

    Flashcard card;
    card.id = QUuid::createUuid();
    // The identity of a weak card is that of its flashcard, not the second UUID. Equality covers
    // more than identity: a new deck title keeps id() but makes the values differ, so a change of
    // title can be noticed.
    const WeakCard weak{card, QUuid::createUuid(), QStringLiteral("Deck"), 2, CardStatus::failed};
    EXPECT_EQ(weak.id(), card.id);
    WeakCard renamed = weak;
    renamed.deckTitle = QStringLiteral("Other");
    EXPECT_EQ(renamed.id(), weak.id());
    EXPECT_NE(renamed, weak);
}
