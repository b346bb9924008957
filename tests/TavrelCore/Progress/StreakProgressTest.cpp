/*
 * Checks the figures derived from recorded reviews: day streaks, the span of days a streak covers,
 * and the combined progress snapshot. A shared fixture fixes the time at Sunday 2024-03-10 21:00
 * in Berlin and hands the same clock to the deck store and the progress store. Tests record
 * reviews as UTC instants, and the calendar given to the progress store decides which local day an
 * instant belongs to. The use cases then read from that store.
 */
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/ProgressSnapshot.h"

#include "../Library/LibraryFixtures.h"

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QTimeZone streakZone(const char *name)
{
    // The braces matter: with parentheses this line would declare a function taking a QByteArray
    // called name. A zone missing from the system's time zone data is reported by name below, but
    // the test goes on.
    const QTimeZone result{QByteArray(name)};
    EXPECT_TRUE(result.isValid()) << name;
    return result;
}

// Gives the UTC instant of a wall-clock time in tz, so that the code under test has to find the
// local day itself. For example, 21:00 in Berlin on 2024-03-10 becomes 20:00 UTC.
QDateTime streakLocal(const QTimeZone &tz, int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), tz).toUTC();
}

class ProgressFixture : public ::testing::Test {
protected:
    explicit ProgressFixture(QTimeZone tz = streakZone("Europe/Berlin")) : tz(std::move(tz)) {}

    // tz has to stay ahead of clock and progress, whose initialisers read it. They see this
    // member, not the constructor parameter that was moved from.
    QTimeZone tz;
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(streakLocal(tz, 2024, 3, 10, 21));
    // The deck store asks the clock on each call, so a later change of the clock reaches it too.
    // The lambda holds this and must not outlive the fixture.
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    std::shared_ptr<InMemoryProgressRepository> progress =
        std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(tz));
};

class StreakTest : public ProgressFixture {};

TEST_F(StreakTest, TheStreakCountsBackFromTodayOrFromYesterdayWhileTodayHasNoReview)
{
    struct Case {
        const char *name;
        // Zero stands for today. With {0, 1, 3, 4, 5} the run from today covers days 0 and 1 and
        // stops at the missing day 2, giving 2.
        QList<int> daysAgoWithReviews; // 0 = 2024-03-10
        std::int64_t streak;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"only two days ago", {2, 3}, 0},
        {"today only", {0}, 1},
        {"yesterday only", {1}, 1},
        {"three days up to today", {0, 1, 2}, 3},
        {"three days up to yesterday", {1, 2, 3}, 3},
        {"a gap ends it", {0, 1, 3, 4, 5}, 2},
        {"across the spring change", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                      22, 23, 24, 25},
         26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the reviews of earlier rows from filling gaps in later
        // ones.
        progress = std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(tz));
        for (int daysAgo : c.daysAgoWithReviews)
            progress->recordReview(streakLocal(tz, 2024, 3, 10, 10).addDays(-daysAgo));
        EXPECT_EQ(progress->dayStreak(clock->now()), c.streak);
    }
}

TEST_F(StreakTest, LocalDaysDecideNotUtcDays)
{
    // 00:30 and 23:30 local on consecutive Berlin days: in UTC both fall on the 9th.
    progress->recordReview(streakLocal(tz, 2024, 3, 9, 0, 30));
    progress->recordReview(streakLocal(tz, 2024, 3, 9, 23, 30));
    progress->recordReview(streakLocal(tz, 2024, 3, 10, 0, 30)); // 23:30 UTC on the 9th
    // The argument picks a day, not a moment: 08:00 stands for the whole local 9th, including the
    // review at 23:30.
    EXPECT_EQ(progress->reviewCount(streakLocal(tz, 2024, 3, 9, 8)), 2);
    EXPECT_EQ(progress->reviewCount(streakLocal(tz, 2024, 3, 10, 8)), 1);
    EXPECT_EQ(progress->dayStreak(streakLocal(tz, 2024, 3, 10, 22)), 2);

    // The same instants seen from Los Angeles fall on the 8th and 9th only.
    const QTimeZone la = streakZone("America/Los_Angeles");
    // This store keeps its own reviews and differs in its calendar. Los Angeles is eight hours
    // behind UTC here, so the instants fall at 15:30 on the 8th and at 14:30 and 15:30 on the 9th.
    auto inLA = std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(la));
    for (const QDateTime &at : {streakLocal(tz, 2024, 3, 9, 0, 30), streakLocal(tz, 2024, 3, 9, 23, 30),
                                streakLocal(tz, 2024, 3, 10, 0, 30)})
        inLA->recordReview(at);
    EXPECT_EQ(inLA->reviewCount(streakLocal(la, 2024, 3, 8, 12)), 1);
    EXPECT_EQ(inLA->reviewCount(streakLocal(la, 2024, 3, 9, 12)), 2);
    // Sunday 10th in LA has no review yet: the streak counts back from the 9th.
    EXPECT_EQ(inLA->dayStreak(streakLocal(la, 2024, 3, 10, 12)), 2);
    // From the 11th, yesterday is the 10th, which has no review, so the run of two days no longer
    // counts.
    EXPECT_EQ(inLA->dayStreak(streakLocal(la, 2024, 3, 11, 12)), 0);
}

class StreakSpanTest : public ProgressFixture {
protected:
    LoadStreakSpanUseCase loadSpan{progress, clock, tz};
};

TEST_F(StreakSpanTest, TheSpanEndsTodayOrYesterdayAndCoversTheStreak)
{
    struct Case {
        const char *name;
        QList<int> daysAgoWithReviews;
        // No streak means no span at all, rather than a span of length 0. Otherwise it holds the
        // first day, the last day and the length, both ends included: the 8th to the 10th is 3.
        std::optional<StreakSpan> span;
    };
    const Case cases[] = {
        {"no review today or yesterday", {2}, std::nullopt},
        {"three with today", {0, 1, 2}, StreakSpan{{2024, 3, 8}, {2024, 3, 10}, 3}},
        {"three up to yesterday", {1, 2, 3}, StreakSpan{{2024, 3, 7}, {2024, 3, 9}, 3}},
        {"yesterday only", {1}, StreakSpan{{2024, 3, 9}, {2024, 3, 9}, 1}},
        {"across a month", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, StreakSpan{{2024, 2, 29}, {2024, 3, 10}, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        progress = std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(tz));
        // The use case holds its own pointer to a store, so it has to be given the new one;
        // otherwise it would go on reading the reviews of the previous case.
        loadSpan.progressRepository = progress;
        for (int daysAgo : c.daysAgoWithReviews)
            progress->recordReview(streakLocal(tz, 2024, 3, 10, 9).addDays(-daysAgo));
        EXPECT_EQ(loadSpan.execute(), c.span);
    }
}

TEST_F(StreakSpanTest, TheSpanDaysAreThoseOfItsOwnTimeZone)
{
    // 21:00 in Berlin on the 10th is already the 11th in Tokyo.
    progress->recordReview(streakLocal(tz, 2024, 3, 10, 9));
    progress->recordReview(streakLocal(tz, 2024, 3, 9, 9));
    // The store still counts in Berlin days and finds a streak of 2 up to today. The use case
    // names the days in its own zone, where the clock reads 05:00 on the 11th, so the span runs
    // from the 10th to the 11th.
    LoadStreakSpanUseCase tokyo{progress, clock, streakZone("Asia/Tokyo")};
    EXPECT_EQ(tokyo.execute(), (StreakSpan{{2024, 3, 10}, {2024, 3, 11}, 2}));
}

class ProgressSnapshotTest : public ProgressFixture {
protected:
    LoadProgressUseCase loadProgress{progress};
};

TEST_F(ProgressSnapshotTest, AnEmptyLibraryGivesZerosSevenEmptyDaysAndNoActivity)
{
    const ProgressSnapshot snapshot = loadProgress.execute();
    EXPECT_EQ(snapshot.stats, ProgressStats{});
    // A store whose goal was not set has a target of 40. The extra parentheses keep the macro from
    // splitting the braced value at its comma.
    EXPECT_EQ(snapshot.dailyGoal, (DailyGoal{40, 0}));
    // Parentheses build seven zeros; braces would build the two-element list 7, 0.
    EXPECT_EQ(snapshot.weeklyReviewCounts, QList<std::int64_t>(7, 0));
    EXPECT_TRUE(snapshot.recentActivity.isEmpty());

    // The empty snapshot is not the same as a snapshot of an empty library: its goal is 0 instead
    // of 40 and its week has no entries instead of seven zeros.
    EXPECT_EQ(ProgressSnapshot::empty().stats, ProgressStats{});
    EXPECT_EQ(ProgressSnapshot::empty().dailyGoal, (DailyGoal{0, 0}));
    EXPECT_TRUE(ProgressSnapshot::empty().weeklyReviewCounts.isEmpty());
    EXPECT_TRUE(ProgressSnapshot::empty().recentActivity.isEmpty());
}

TEST_F(ProgressSnapshotTest, FiguresComeFromDeckSummariesReviewsAndTheFeed)
{
    const QDateTime now = clock->now(); // Sunday 2024-03-10 21:00 Berlin
    Deck first = deck("First", std::nullopt,
                      {basicCard({}, reviewed(30, now.addDays(5))), basicCard({}, reviewed(2, now.addDays(-1))),
                       basicCard({})});
    Deck second = deck("Second", std::nullopt,
                       {basicCard({}, reviewed(21, now.addDays(-2))), basicCard({}, reviewed(5, now.addDays(1)))});
    // With an interval of 40 and a due date three days ago, this card would raise both the
    // mastered and the due count to 3 if archived decks were counted.
    Deck archived = deck("Archived", std::nullopt, {basicCard({}, reviewed(40, now.addDays(-3)))});
    for (const Deck &d : {first, second, archived})
        decks->createDeckWithCards(d, d.cards);
    decks->archiveDeck(archived.id, now);

    // Monday 4th twice, Wednesday 6th, Saturday 9th, Sunday 10th three times; the week before once.
    for (const QDateTime &at : {streakLocal(tz, 2024, 3, 4, 0, 10), streakLocal(tz, 2024, 3, 4, 23, 50), streakLocal(tz, 2024, 3, 6),
                                streakLocal(tz, 2024, 3, 9), streakLocal(tz, 2024, 3, 10, 8), streakLocal(tz, 2024, 3, 10, 9),
                                streakLocal(tz, 2024, 3, 10, 20), streakLocal(tz, 2024, 3, 3, 23, 59)})
        progress->recordReview(at);
    // The second figure is the number done today. It is given as 0 but expected as 3 below, so it
    // comes from the reviews of the 10th.
    progress->setDailyGoalTarget({25, 0});

    QList<ActivityEvent> events;
    for (int i = 0; i < 8; ++i) {
        // Each event is one second older than the one before, so the list runs from newest to
        // oldest and its first five, E0 to E4, are the expected feed.
        events.append(
            {QUuid::createUuid(), ActivityEvent::Kind::reviewed, QStringLiteral("E%1").arg(i), "", now.addSecs(-i), i});
        progress->recordActivity(events.last());
    }

    const ProgressSnapshot snapshot = loadProgress.execute();
    // Mastered: intervals 30 and 21; learning: 2 and 5; due: 2 and 21, the new card is not (the archived
    // deck is left out).
    EXPECT_EQ(snapshot.stats, (ProgressStats{2, 2, 2, 2}));
    EXPECT_EQ(snapshot.dailyGoal, (DailyGoal{25, 3}));
    // The week runs from Monday the 4th to Sunday the 10th and holds 7 reviews. The eighth, at
    // 23:59 on Sunday the 3rd, misses it by a minute and shows up in the total alone.
    EXPECT_EQ(snapshot.weeklyReviewCounts, (QList<std::int64_t>{2, 0, 1, 0, 0, 1, 3}));
    EXPECT_EQ(snapshot.recentActivity, events.first(5));
    EXPECT_EQ(progress->totalReviewCount(), 8);
}

TEST(MasteryListEntry, SharesTheCardIdentityButComparesTheDeckTitleToo)
{
    const Flashcard card = basicCard(QUuid::createUuid());
    const MasteryListEntry a{card, "Biology"};
    const MasteryListEntry b{card, "Chemistry"};
    // The id comes from the card, so one card listed under two deck titles has the same id but is
    // not equal. Equal entries must also hash alike to work as keys in hash containers.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (MasteryListEntry{card, "Biology"}));
    EXPECT_EQ(qHash(a), qHash(MasteryListEntry{card, "Biology"}));
    EXPECT_NE(qHash(a), qHash(b));
}

} // namespace
