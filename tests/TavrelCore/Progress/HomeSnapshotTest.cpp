/*
 * Runs LoadHomeUseCase against in-memory repositories and checks the HomeSnapshot it builds.
 * Decks, reviews, activity and a saved session go into the stores first, then execute(now) gathers
 * them into one value with the deck to continue, totals, goal, streak, recent items and a session
 * to resume. A fixed clock supplies the repositories, and the same instant is passed to execute,
 * so what is due does not depend on the day of the run.
 */
#include "Progress/HomeSnapshot.h"

#include "../Library/LibraryFixtures.h"

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Study/ResumableSessionStore.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Members are initialised in the order they are declared, and later ones use earlier ones: the
// clock needs now, the progress repository needs decks and clock, and the use case needs all three
// stores. Moving a declaration above something it uses would read an unconstructed member. The
// deck repository gets its time through a lambda that captures the fixture, so it must not be
// called after the fixture is gone.
class HomeSnapshotTest : public ::testing::Test {
protected:
    QDateTime now = instant("2026-03-10T14:30:00Z");
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(now);
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    std::shared_ptr<InMemoryProgressRepository> progress =
        std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(QTimeZone::utc()));
    std::shared_ptr<InMemoryResumableSessionStore> sessions = std::make_shared<InMemoryResumableSessionStore>();
    LoadHomeUseCase loadHome{decks, progress, sessions};

    // A deck with `due` due cards and one card due next year.
    Deck addDeck(const QString &title, int due)
    {
        QList<Flashcard> cards;
        // These cards fell due a day before now, so they count as due at that instant.
        for (int i = 0; i < due; ++i)
            cards.append(basicCard({}, reviewed(3, now.addDays(-1))));
        // This card is neither due nor new. It gives a deck with 0 due cards some content without
        // making it a candidate for new cards, and it makes the card count due + 1.
        cards.append(basicCard({}, reviewed(30, now.addDays(365))));
        const Deck made = deck(title, std::nullopt, cards);
        decks->createDeckWithCards(made, made.cards);
        return made;
    }

    // The two counts are independent, so impossible sessions such as 6 of 5 can be built. The card
    // IDs are random and match no card in the deck; such a session is still offered, so the use
    // case does not compare them.
    ResumableSession sessionFor(const QUuid &deckID, std::int64_t completed, qsizetype cardCount)
    {
        ResumableSession session;
        session.deckId = deckID;
        session.deckTitle = QStringLiteral("Session deck");
        for (qsizetype i = 0; i < cardCount; ++i)
            session.cardIds.append(QUuid::createUuid());
        session.completedCount = completed;
        session.updatedAt = now;
        return session;
    }
};

TEST_F(HomeSnapshotTest, AnEmptyLibraryStillFillsGreetingGoalStreakAndActivity)
{
    // One review falls at 13:30 today and one on the day before, which makes 1 of the goal and a
    // streak of 2 days. No goal is set here, so 40 is the one the progress repository starts with.
    progress->recordReview(now.addSecs(-3600));
    progress->recordReview(now.addDays(-1));
    ActivityEvent event{QUuid::createUuid(), ActivityEvent::Kind::created, "Created", "", now, std::nullopt};
    progress->recordActivity(event);

    const HomeSnapshot snapshot = loadHome.execute(now);
    EXPECT_FALSE(snapshot.continueDeck);
    EXPECT_FALSE(snapshot.resumeDeck);
    EXPECT_FALSE(snapshot.resumableSession);
    EXPECT_EQ(snapshot.totalDue, 0);
    EXPECT_TRUE(snapshot.recentDecks.isEmpty());
    // The expectation calls the same function, so only the passing on of the greeting is tested
    // here; the hours are covered by the last test.
    EXPECT_EQ(snapshot.greeting, HomeSnapshot::greetingFor(now));
    EXPECT_EQ(snapshot.dailyGoal, (DailyGoal{40, 1}));
    EXPECT_EQ(snapshot.dayStreak, 2);
    EXPECT_EQ(snapshot.recentActivity, QList<ActivityEvent>{event});
}

TEST_F(HomeSnapshotTest, ContinueDeckHasTheMostDueCardsTheEarliestWinningTies)
{
    struct Case {
        const char *name;
        QList<int> dueCounts;
        qsizetype continueIndex;
        std::int64_t totalDue;
    };
    // With 3, 7 and 7 due, the deck at index 1 wins, as a later equal count does not replace it,
    // and the total is 17. When nothing is due and no deck has new cards, the first deck is still
    // offered.
    const Case cases[] = {
        {"3, 7, 7", {3, 7, 7}, 1, 17},
        {"all zero", {0, 0, 0}, 0, 0},
        {"largest last", {1, 2, 9}, 2, 12},
        {"one deck", {4}, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty library. The fixture member is what addDeck writes to and
        // deckRepository is what the use case reads, so both must point to the new repository.
        decks = std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
        loadHome.deckRepository = decks;
        QList<Deck> made;
        for (int due : c.dueCounts)
            made.append(addDeck(QStringLiteral("Deck %1").arg(made.size()), due));

        const HomeSnapshot snapshot = loadHome.execute(now);
        ASSERT_TRUE(snapshot.continueDeck);
        EXPECT_EQ(snapshot.continueDeck->id, made.at(c.continueIndex).id);
        EXPECT_EQ(snapshot.totalDue, c.totalDue);
    }
}

// New cards are not due; while nothing is due, the first deck holding new cards is the one to
// continue with, so a library of new cards can still be studied from Home.
TEST_F(HomeSnapshotTest, WithNothingDueTheFirstDeckWithNewCardsIsContinued)
{
    // This deck comes first but has no new card, so it would be chosen if the fallback simply took
    // the first deck.
    const Deck reviewedOnly = addDeck(QStringLiteral("Reviewed"), 0);
    const Deck fresh = deck(QStringLiteral("Fresh"), std::nullopt, {basicCard({}), basicCard({})});
    decks->createDeckWithCards(fresh, fresh.cards);

    HomeSnapshot snapshot = loadHome.execute(now);
    EXPECT_EQ(snapshot.totalDue, 0);
    EXPECT_EQ(snapshot.totalNew, 2);
    ASSERT_TRUE(snapshot.continueDeck);
    EXPECT_EQ(snapshot.continueDeck->id, fresh.id);

    // A due card anywhere takes precedence again.
    const Deck due = addDeck(QStringLiteral("Due"), 1);
    snapshot = loadHome.execute(now);
    EXPECT_EQ(snapshot.totalDue, 1);
    // The deck was added last and still wins, so a due card outranks both library order and new
    // cards.
    EXPECT_EQ(snapshot.continueDeck->id, due.id);
    EXPECT_NE(reviewedOnly.id, due.id);
}

TEST_F(HomeSnapshotTest, DecksAreSummariesAndRecentDecksAreTheFirstSixInLibraryOrder)
{
    // The due counts run 0, 1, 2 three times. The first six decks hold 6 due cards and all nine
    // hold 9, so the total below shows that it covers the whole library and not just the recent
    // decks.
    QList<Deck> made;
    for (int i = 0; i < 9; ++i)
        made.append(addDeck(QStringLiteral("Deck %1").arg(i), i % 3));

    const HomeSnapshot snapshot = loadHome.execute(now);
    ASSERT_EQ(snapshot.recentDecks.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(snapshot.recentDecks.at(i).id, made.at(i).id) << i;
        // Summaries come without their cards, so counts have to be read from precomputedStats;
        // counting the list would give 0.
        EXPECT_TRUE(snapshot.recentDecks.at(i).cards.isEmpty());
        ASSERT_TRUE(snapshot.recentDecks.at(i).precomputedStats);
        EXPECT_EQ(snapshot.recentDecks.at(i).precomputedStats->cardCount, i % 3 + 1);
    }
    EXPECT_TRUE(snapshot.continueDeck->cards.isEmpty());
    EXPECT_EQ(snapshot.totalDue, 9);
}

TEST_F(HomeSnapshotTest, OnlyAHalfDoneSessionOfAnActiveDeckIsOffered)
{
    // Three decks differ only in their state, so the last two rows, which use the same 2 of 5
    // progress as an accepted one, isolate the effect of archiving and deleting.
    const Deck active = addDeck("Active", 1);
    const Deck archived = addDeck("Archived", 1);
    decks->archiveDeck(archived.id, now);
    const Deck deleted = addDeck("Deleted", 1);
    decks->deleteDeck(deleted.id);

    struct Case {
        const char *name;
        ResumableSession session;
        bool offered;
    };
    // A session is offered when at least one card is done and at least one is left, and its deck
    // is still active. 4 of 5 passes, while 0, 5 and 6 of 5 do not.
    const Case cases[] = {
        {"nothing done", sessionFor(active.id, 0, 5), false},
        {"all done", sessionFor(active.id, 5, 5), false},
        {"beyond the cards", sessionFor(active.id, 6, 5), false},
        {"no cards", sessionFor(active.id, 1, 0), false},
        {"half done", sessionFor(active.id, 2, 5), true},
        {"one left", sessionFor(active.id, 4, 5), true},
        {"archived deck", sessionFor(archived.id, 2, 5), false},
        {"deleted deck", sessionFor(deleted.id, 2, 5), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Saving replaces the session of the previous row, as the load at the end of the loop
        // confirms.
        sessions->save(c.session);
        const HomeSnapshot snapshot = loadHome.execute(now);
        EXPECT_EQ(snapshot.resumableSession.has_value(), c.offered);
        EXPECT_EQ(snapshot.resumeDeck.has_value(), c.offered);
        if (c.offered) {
            EXPECT_EQ(*snapshot.resumableSession, c.session);
            EXPECT_EQ(snapshot.resumeDeck->id, c.session.deckId);
            EXPECT_TRUE(snapshot.resumeDeck->cards.isEmpty());
        }
        // Left out of the snapshot is not removed from the store.
        EXPECT_EQ(sessions->load(), c.session);
    }

    sessions->clear();
    EXPECT_FALSE(loadHome.execute(now).resumableSession);
}

TEST_F(HomeSnapshotTest, RecentActivityHoldsTheFourNewest)
{
    QList<ActivityEvent> events;
    // Event i happened 10 - i hours before now, so event 9 is one hour old and event 0 ten hours
    // old.
    for (int i = 0; i < 10; ++i) {
        events.append({QUuid::createUuid(), ActivityEvent::Kind::reviewed, QStringLiteral("Event %1").arg(i), "",
                       now.addSecs(-3600 * (10 - i)), i});
    }
    // Stored out of order; the feed is by date.
    for (int i : {3, 9, 0, 7, 1, 8, 2, 6, 4, 5})
        progress->recordActivity(events.at(i));

    const HomeSnapshot snapshot = loadHome.execute(now);
    EXPECT_EQ(snapshot.recentActivity, (QList<ActivityEvent>{events.at(9), events.at(8), events.at(7), events.at(6)}));
}

TEST(HomeSnapshotGreeting, FollowsTheHourOfTheLocalClock)
{
    struct Case {
        int hour;
        int minute;
        const char *greeting;
    };
    // Rows sit on both sides of each limit: morning starts at 5:00, afternoon at 12:00, evening at
    // 17:00 and late night at 22:00. Late night runs past midnight up to 4:59, so it cannot be
    // tested as a single rising range of hours.
    const Case cases[] = {
        {0, 0, "Late night study"},       {4, 59, "Late night study"},   {5, 0, "Good morning"},
        {11, 59, "Good morning"},         {12, 0, "Good afternoon"},     {16, 59, "Good afternoon"},
        {17, 0, "Good evening"},          {21, 59, "Good evening"},      {22, 0, "Late night study"},
        {23, 59, "Late night study"},
    };
    const QTimeZone tokyo(QByteArray("Asia/Tokyo"));
    ASSERT_TRUE(tokyo.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.greeting);
        // Several rows share a greeting, so the hour is traced as well to tell them apart.
        SCOPED_TRACE(c.hour);
        const QDateTime utc(QDate(2026, 3, 10), QTime(c.hour, c.minute), Qt::UTC);
        EXPECT_EQ(HomeSnapshot::greetingFor(utc, QTimeZone::utc()), QString::fromLatin1(c.greeting));
        // The same wall-clock time in Tokyo is nine hours earlier in UTC.
        const QDateTime inTokyo(QDate(2026, 3, 10), QTime(c.hour, c.minute), tokyo);
        // Midnight on 10 March in Tokyo is 15:00 UTC on the 9th; reading the hour before
        // converting to the zone would give "Good afternoon" where "Late night study" is expected.
        EXPECT_EQ(HomeSnapshot::greetingFor(inTokyo.toUTC(), tokyo), QString::fromLatin1(c.greeting));
    }
}

} // namespace
