/*
 * Runs the progress analytics over in-memory stores and compares each part of the result: today's
 * work, mastery, retention, weak spots, forecast, pace and exam readiness. A test fills the
 * fixture's decks, cards, reviews and plans, then calls run(), which builds a new use case from
 * the fixture's current state and executes it. Card statuses and plan figures come from callbacks
 * that answer out of the fixture's hashes, so the tests cover how answers are combined, not how
 * they are worked out. Time and zone are fixed, which lets boundaries be tested to the second.
 */
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/LibraryFixtures.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Study/DeckStudyPlanStore.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace tavrel;
using tavrel::testing::instant;

using tavrel::testing::uuid;

namespace {

// A plain 24 hours. Local days can be shorter, so the daylight saving tests state their instants
// outright.
constexpr qint64 kDaySeconds = 86'400;

// Members initialise in the order written: the clock needs now, and the deck repository needs the
// clock. The stores for history and plans are replaced by some tests between runs, which works
// because run() picks up the current pointers.
class AnalyticsComputationTest : public ::testing::Test {
public:
    // A Wednesday.
    QDateTime now = instant("2026-03-11T10:00:00.000Z");
    QTimeZone zone = QTimeZone::utc();

    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(now);
    // The callback holds its own reference to the clock, so the repository follows later calls of
    // setNow() and can outlive the fixture's pointer.
    std::shared_ptr<InMemoryDeckRepository> deckRepository =
        std::make_shared<InMemoryDeckRepository>([clock = clock] { return clock->now(); });
    std::shared_ptr<InMemoryLearningHistoryStore> history = std::make_shared<InMemoryLearningHistoryStore>();
    std::shared_ptr<InMemoryDeckStudyPlanStore> plans = std::make_shared<InMemoryDeckStudyPlanStore>();
    // Null until useCase() fills it, and replaced on every such call. A goal or review has to be
    // recorded after useCase() and before execute().
    std::shared_ptr<InMemoryProgressRepository> progress;

    // The classifier's answers; a card left out counts as new.
    QHash<QUuid, CardStatus> statuses;
    int classifyCalls = 0;
    // Runs inside the classifier, before it answers. By then the scheduling states have been read,
    // so a test can change the library in the middle of a computation.
    std::function<void()> duringClassification;

    // The plan callbacks' answers by deck, and the decks they were asked about.
    QHash<QUuid, StudyPlanDay> queueDays;
    QHash<QUuid, StudyPlanPacing> pacings;
    QList<QUuid> queueAsked;
    bool withPlanCallbacks = true;
    bool withPlanStore = true;

    // Both values have to move together, since the classifier checks the time it is given against
    // now while the use case reads the clock.
    void setNow(const QDateTime &instant)
    {
        now = instant;
        clock->setNow(instant);
    }

    LoadProgressAnalyticsUseCase useCase()
    {
        progress = std::make_shared<InMemoryProgressRepository>(deckRepository, clock, LocalProgressCalendar(zone));
        auto classify = [this](const QList<CardSchedulingState> &, const QDateTime &at) {
            // The statuses must be asked for at the clock's current time, whichever test is
            // running.
            EXPECT_EQ(at, now);
            ++classifyCalls;
            if (duringClassification)
                duringClassification();
            return statuses;
        };
        // With withPlanCallbacks off, both stay default-constructed, which stands for an
        // application without a planning engine.
        LoadProgressAnalyticsUseCase::PlanQueue queue;
        LoadProgressAnalyticsUseCase::PlanPacing pacing;
        if (withPlanCallbacks) {
            queue = [this](const QUuid &deckID) -> std::optional<StudyPlanDay> {
                // Noted before the lookup, so decks without a registered answer are listed as
                // well.
                queueAsked.append(deckID);
                const auto found = queueDays.constFind(deckID);
                return found == queueDays.cend() ? std::nullopt : std::optional(*found);
            };
            pacing = [this](const QUuid &deckID) -> std::optional<StudyPlanPacing> {
                const auto found = pacings.constFind(deckID);
                return found == pacings.cend() ? std::nullopt : std::optional(*found);
            };
        }
        return LoadProgressAnalyticsUseCase(deckRepository, progress, history, classify,
                                            withPlanStore ? plans : nullptr, queue, pacing, clock, zone);
    }

    // Builds a fresh use case and a fresh progress repository, so two runs in one test share the
    // library, history and plans but not the day's reviews or goal.
    ProgressAnalytics run() { return useCase().execute(); }

    QUuid addDeck(const QString &title, std::optional<QUuid> folderID = std::nullopt)
    {
        const Deck deck = tavrel::testing::deck(title, folderID);
        deckRepository->createDeck(deck);
        return deck.id;
    }

    QUuid addFolder(const QString &name, std::optional<QUuid> parentID = std::nullopt)
    {
        const Folder folder = tavrel::testing::folder(name, parentID);
        deckRepository->createFolder(folder);
        return folder.id;
    }

    Flashcard addCard(const QUuid &deckID, CardStatus status, ReviewState state = {},
                      std::optional<QUuid> id = std::nullopt)
    {
        // The fixed id, where given, must be set before the card is stored and before its status
        // is entered, as both go by the id.
        Flashcard card = tavrel::testing::basicCard(deckID, state);
        if (id)
            card.id = *id;
        deckRepository->createFlashcard(card);
        statuses.insert(card.id, status);
        return card;
    }

    static ReviewState dueAt(std::optional<QDateTime> due, std::int64_t lapses = 0, bool reviewed = true)
    {
        // Builds a review state with the given due date and lapses. An empty due date is kept
        // empty, and with reviewed set to false the card has no last review, which is what
        // separates a new card from a due one.
        ReviewState state;
        state.lapses = lapses;
        state.intervalDays = 3;
        if (reviewed)
            state.lastReviewedAt = instant("2026-01-01T00:00:00.000Z");
        state.dueDate = std::move(due);
        return state;
    }

    // A review of a unit; a first review has a previous state never reviewed.
    void addReview(const QUuid &unit, const QDateTime &at, ReviewRating rating = ReviewRating::good,
                   bool firstReview = false, std::optional<QUuid> session = std::nullopt)
    {
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = unit;
        event.sessionID = session;
        event.rating = rating;
        // Leaving the previous review time unset is what marks a first introduction. Other reviews
        // get one three days earlier, so they count towards retention and not towards pace.
        if (!firstReview)
            event.previousState.lastReviewedAt = at.addSecs(-3 * kDaySeconds);
        event.resultingState.lastReviewedAt = at;
        event.occurredAt = at;
        history->appendReviewEvent(event);
    }

    // Saves a plan for a deck or a folder. The id can be fixed for tests in which two plans tie on
    // everything else; otherwise it is random.
    DeckStudyPlan addPlan(StudyPlanScope scope, const QDateTime &exam, double retention = 0.9, bool enabled = true,
                          std::optional<QUuid> id = std::nullopt)
    {
        DeckStudyPlan plan(scope);
        plan.id = id.value_or(QUuid::createUuid());
        plan.examDate = exam;
        plan.targetRetention = retention;
        plan.isEnabled = enabled;
        plan.timezoneID = QStringLiteral("UTC");
        // No expected result contains this text. The readiness must take its title from the deck
        // or folder, so a title taken from the plan would show at once.
        plan.title = QStringLiteral("The plan's own title");
        plans->save(plan);
        return plan;
    }
};

TEST_F(AnalyticsComputationTest, EmptyLibraryAndHistoryGiveZerosAndSevenEmptyDays)
{
    const ProgressAnalytics analytics = run();

    EXPECT_EQ(analytics.today, (TodayFocus{0, 0, 0, 0, ProgressRepository::defaultDailyGoalTarget, std::nullopt}));
    EXPECT_EQ(analytics.mastery, MasteryBreakdown{});
    // Without reviews there are no rates at all, which is different from a rate of 0; the target
    // still has its default of 0.9.
    EXPECT_EQ(analytics.retention, (RetentionSummary{std::nullopt, std::nullopt, 0, 0.9}));
    EXPECT_EQ(analytics.weakSpots, WeakSpots{});
    EXPECT_EQ(analytics.pace, LearningPace{});
    EXPECT_FALSE(analytics.examReadiness);
    ASSERT_EQ(analytics.forecast.size(), 7);
    for (qsizetype i = 0; i < 7; ++i) {
        EXPECT_EQ(analytics.forecast[i].date, instant("2026-03-11T00:00:00.000Z").addSecs(i * kDaySeconds));
        EXPECT_EQ(analytics.forecast[i].dueCount, 0);
    }
    // With no cards to classify, the classifier is not called even once.
    EXPECT_EQ(classifyCalls, 0);
}

TEST_F(AnalyticsComputationTest, SurveyCountsStatusesDueCardsAndWeakCardsOnce)
{
    const QDateTime yesterday = now.addSecs(-kDaySeconds);
    const QDateTime tomorrow = now.addSecs(kDaySeconds);
    const QUuid alpha = addDeck(QStringLiteral("Alpha"));
    addDeck(QStringLiteral("Empty")); // no cards: no weak-deck entry, no classification

    const Flashcard failedDue = addCard(alpha, CardStatus::failed, dueAt(yesterday, 2));
    const Flashcard failedLater = addCard(alpha, CardStatus::failed, dueAt(tomorrow, 1));
    addCard(alpha, CardStatus::mastered, dueAt(yesterday));
    addCard(alpha, CardStatus::new_, dueAt(yesterday, 0, false)); // never reviewed: new, not due, past date or not
    // Has been reviewed and has no due date: it counts as due now but belongs to no forecast day.
    addCard(alpha, CardStatus::inProcess, dueAt(std::nullopt));
    const Flashcard unclassified = addCard(alpha, CardStatus::mastered, dueAt(std::nullopt));
    // The card was reviewed according to its state, so it still counts as due, yet it is new for
    // the mastery figures. The two answers come from different sources and may disagree.
    statuses.remove(unclassified.id); // missing from the classifier's answer: new

    const ProgressAnalytics analytics = run();

    // Due as everywhere in the library: reviewed, and due by now, a missing date meaning at once.
    EXPECT_EQ(analytics.mastery, (MasteryBreakdown{2, 1, 2, 1, 4}));
    // The four are the failed and the mastered card from yesterday and the two reviewed cards
    // without a date. The card due tomorrow and the one without a review are left out.
    EXPECT_EQ(analytics.today.dueCount, 4);
    EXPECT_EQ(analytics.today.newCount, 2);
    EXPECT_EQ(analytics.today.failedDueCount, 1);
    EXPECT_EQ(analytics.pace.remainingNewCards, 2);
    EXPECT_EQ(analytics.weakSpots.totalWeakCardCount, 2);
    ASSERT_EQ(analytics.weakSpots.decks.size(), 1);
    // Two weak cards out of four reviewed ones: six cards less the two that count as new.
    EXPECT_EQ(analytics.weakSpots.decks[0], (WeakDeck{alpha, QStringLiteral("Alpha"), 2, 4}));
    ASSERT_EQ(analytics.weakSpots.cards.size(), 2);
    EXPECT_EQ(analytics.weakSpots.cards[0],
              (WeakCard{failedDue, alpha, QStringLiteral("Alpha"), 2, CardStatus::failed}));
    EXPECT_EQ(analytics.weakSpots.cards[1].id(), failedLater.id);
    // Three past due dates fall under today, tomorrow's under the next day.
    EXPECT_EQ(analytics.forecast[0].dueCount, 3);
    // The forecast goes by due date alone. The unreviewed card is among the three above, and the
    // two cards without a date appear on no day.
    EXPECT_EQ(analytics.forecast[1].dueCount, 1);
    EXPECT_EQ(classifyCalls, 1);
}

// A fan-out may finish the decks in any order and may fail to read some of them itself: the figures,
// and the order of the weak cards and decks, are those of the pass one deck after another.
TEST_F(AnalyticsComputationTest, AFanOutSurveyGivesTheFiguresOfTheSerialPass)
{
    const QDateTime yesterday = now.addSecs(-kDaySeconds);
    QList<QUuid> decks;
    // Each deck gets two failed cards and one other reviewed card, so all four tie at 2 of 3 and
    // the comparison also covers the order of equal decks. Deck d has d new cards on top, which
    // makes the counts differ from deck to deck.
    for (int d = 0; d < 4; ++d) {
        decks.append(addDeck(QStringLiteral("Deck %1").arg(d)));
        addCard(decks[d], CardStatus::failed, dueAt(yesterday, 2));
        addCard(decks[d], CardStatus::failed, dueAt(now.addSecs(d * kDaySeconds), d));
        addCard(decks[d], d % 2 ? CardStatus::mastered : CardStatus::inProcess, dueAt(yesterday));
        for (int n = 0; n < d; ++n)
            addCard(decks[d], CardStatus::new_, {});
    }
    // The empty deck takes a place too, which is why five places are expected below and not four.
    addDeck(QStringLiteral("Empty"));
    const ProgressAnalytics serial = run();

    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "the fan-out's own read of one deck has none" : "every deck read");
        LoadProgressAnalyticsUseCase analytics = useCase();
        QList<qsizetype> places;
        // The fan-out receives the number of places, the use case's own reader and the function
        // that surveys one place. It may hand over a different reader, as done here to make one
        // deck unreadable.
        analytics.surveyFanOut = [&](qsizetype count, const LoadProgressAnalyticsUseCase::ReadSurveyStates &own,
                                     const LoadProgressAnalyticsUseCase::SurveyDeck &survey) {
            const LoadProgressAnalyticsUseCase::ReadSurveyStates read = [&](const QUuid &deckID) {
                // No value means that the deck could not be read. The result must still equal the
                // serial one, so such a deck may be neither dropped nor counted as empty.
                return unreadable && deckID == decks[2] ? std::nullopt : own(deckID);
            };
            // Works from the last place to the first, so a result put together in order of
            // completion would come out reversed.
            for (qsizetype place = count - 1; place >= 0; --place) {
                places.append(place);
                survey(place, read);
            }
        };
        EXPECT_EQ(analytics.execute(), serial);
        // Five places in descending order show that the fan-out really ran, once per place, and
        // that the equal result is not just the serial pass again.
        EXPECT_EQ(places, (QList<qsizetype>{4, 3, 2, 1, 0}));
    }
}

TEST_F(AnalyticsComputationTest, TodayTakesTheGoalAndTodaysReviews)
{
    const ProgressAnalytics before = useCase().execute();
    EXPECT_EQ(before.today.reviewedToday, 0);

    // The use case has to exist first, because useCase() replaces the progress repository that the
    // next lines write to.
    auto analytics = useCase();
    progress->setDailyGoalTarget(DailyGoal{25, 0});
    progress->recordReview(now.addSecs(-3600), 3);
    progress->recordReview(now.addSecs(-kDaySeconds), 4); // yesterday
    const ProgressAnalytics after = analytics.execute();
    EXPECT_EQ(after.today.goalTarget, 25);
    EXPECT_EQ(after.today.reviewedToday, 3);
}

TEST_F(AnalyticsComputationTest, WeakCardsOrderByLapsesThenIdentifierText)
{
    const QUuid deck = addDeck(QStringLiteral("D"));
    // The ids are written in mixed case and added out of order. A QUuid does not keep the case, so
    // comparing with the upper-case spelling below works.
    addCard(deck, CardStatus::failed, dueAt(std::nullopt, 3), uuid("C0000000-0000-4000-8000-000000000000"));
    addCard(deck, CardStatus::failed, dueAt(std::nullopt, 7), uuid("b0000000-0000-4000-8000-000000000000"));
    addCard(deck, CardStatus::failed, dueAt(std::nullopt, 7), uuid("A0000000-0000-4000-8000-000000000000"));
    addCard(deck, CardStatus::inProcess, dueAt(std::nullopt, 9)); // not failed: never weak

    const ProgressAnalytics analytics = run();

    ASSERT_EQ(analytics.weakSpots.cards.size(), 3);
    // Both cards with 7 lapses come before the one with 3, and between them the id starting with A
    // precedes the one starting with B, although it was added later.
    EXPECT_EQ(analytics.weakSpots.cards[0].id(), uuid("A0000000-0000-4000-8000-000000000000"));
    EXPECT_EQ(analytics.weakSpots.cards[1].id(), uuid("B0000000-0000-4000-8000-000000000000"));
    EXPECT_EQ(analytics.weakSpots.cards[2].id(), uuid("C0000000-0000-4000-8000-000000000000"));
    EXPECT_EQ(analytics.weakSpots.cards[0].lapses, 7);
}

TEST_F(AnalyticsComputationTest, AWeakCardDeletedMeanwhileIsDroppedNotReplaced)
{
    const QUuid deck = addDeck(QStringLiteral("D"));
    QList<Flashcard> cards;
    // The lapses run from 6 down to 1, so the list index is also the rank: cards[0] is the
    // weakest, and cards[2], with 4 lapses, is the one that disappears.
    for (std::int64_t lapses = 6; lapses >= 1; --lapses)
        cards.append(addCard(deck, CardStatus::failed, dueAt(std::nullopt, lapses)));
    // The third weakest card goes away between the survey and the read of the listed cards.
    duringClassification = [&] { deckRepository->deleteFlashcard(cards[2].id); };

    const ProgressAnalytics analytics = run();

    // Five cards are picked from the survey and one of them is gone. The sixth, cards[5], does not
    // move up, so four remain.
    ASSERT_EQ(analytics.weakSpots.cards.size(), 4);
    EXPECT_EQ(analytics.weakSpots.cards[0].id(), cards[0].id);
    EXPECT_EQ(analytics.weakSpots.cards[1].id(), cards[1].id);
    EXPECT_EQ(analytics.weakSpots.cards[2].id(), cards[3].id);
    EXPECT_EQ(analytics.weakSpots.cards[3].id(), cards[4].id);
    // The totals keep the survey's count of 6, so they can be higher than what the list and the
    // library show after a deletion.
    EXPECT_EQ(analytics.weakSpots.totalWeakCardCount, 6);
    EXPECT_EQ(analytics.weakSpots.decks.at(0).weakCardCount, 6);
}

TEST_F(AnalyticsComputationTest, WeakDecksOrderByShareThenWeakCount)
{
    struct Shape {
        const char *title;
        int weak;
        int reviewed;
    };
    const Shape shapes[] = {{"2 of 4", 2, 4}, {"5 of 10", 5, 10}, {"1 of 1", 1, 1}, {"1 of 8", 1, 8}};
    for (const Shape &shape : shapes) {
        const QUuid deck = addDeck(QString::fromLatin1(shape.title));
        // The first cards up to the weak count are failed and the rest mastered: "2 of 4" becomes
        // two of each.
        for (int i = 0; i < shape.reviewed; ++i)
            addCard(deck, i < shape.weak ? CardStatus::failed : CardStatus::mastered, dueAt(std::nullopt, 1));
        addCard(deck, CardStatus::new_); // new cards are not reviewed ones
    }

    const ProgressAnalytics analytics = run();

    QStringList order;
    for (const WeakDeck &deck : analytics.weakSpots.decks)
        order.append(deck.title);
    // Shares are 1.0, 0.5, 0.5 and 0.125. The tie at one half goes to the deck with five weak
    // cards over the one with two, and "1 of 8" is not listed.
    EXPECT_EQ(order, (QStringList{QStringLiteral("1 of 1"), QStringLiteral("5 of 10"), QStringLiteral("2 of 4")}));
    // The total also covers the deck that the list leaves out: 2 + 5 + 1 + 1 = 9.
    EXPECT_EQ(analytics.weakSpots.totalWeakCardCount, 9);
}

// A rate needs at least 20 reviews in its window. The expected values are the recent rate, the
// previous rate, the number of recent reviews and the target retention.
TEST_F(AnalyticsComputationTest, RetentionCountsRecalledReviewsOfSeenCardsInTwoWindows)
{
    struct Case {
        const char *name;
        std::function<void(AnalyticsComputationTest &)> record;
        RetentionSummary expected;
    };
    // One unit is used for nearly all reviews, which shows that reviews are counted and not
    // distinct units.
    const QUuid unit = QUuid::createUuid();
    const Case cases[] = {
        {"19 reviews are too few",
         [&](AnalyticsComputationTest &t) {
             for (int i = 0; i < 19; ++i)
                 t.addReview(unit, t.now.addSecs(-i * 3600));
         },
         {std::nullopt, std::nullopt, 19, 0.9}},
        {"20 reviews, 3 forgotten, first reviews ignored",
         [&](AnalyticsComputationTest &t) {
             // Three of the twenty are forgotten, and "hard" counts as recalled: 17 / 20 = 0.85.
             for (int i = 0; i < 20; ++i)
                 t.addReview(unit, t.now.addSecs(-i * 3600), i < 3 ? ReviewRating::again : ReviewRating::hard);
             // If these five first reviews were counted, the rate would fall to 17 / 25 = 0.68 and
             // the count would be 25.
             for (int i = 0; i < 5; ++i)
                 t.addReview(QUuid::createUuid(), t.now.addSecs(-i * 60), ReviewRating::again, true);
         },
         {0.85, std::nullopt, 20, 0.9}},
        {"exactly 30 days old is recent, a second older is previous",
         [&](AnalyticsComputationTest &t) {
             for (int i = 0; i < 20; ++i)
                 t.addReview(unit, t.now.addSecs(-30 * kDaySeconds));
             // One second past the 30 days puts these into the previous window, where 15 of 20 are
             // recalled: 0.75. The count of 20 in the result covers the recent window alone.
             for (int i = 0; i < 20; ++i)
                 t.addReview(unit, t.now.addSecs(-30 * kDaySeconds - 1), i < 5 ? ReviewRating::again : ReviewRating::easy);
         },
         {1.0, 0.75, 20, 0.9}},
        {"older than 60 days is ignored, the future counts as recent",
         [&](AnalyticsComputationTest &t) {
             for (int i = 0; i < 20; ++i)
                 t.addReview(unit, t.now.addSecs(-60 * kDaySeconds - 1));
             // All twenty are forgotten, so the rate is 0.0, which must be told apart from having
             // no rate.
             for (int i = 0; i < 20; ++i)
                 t.addReview(unit, t.now.addSecs(kDaySeconds), ReviewRating::again);
         },
         {0.0, std::nullopt, 20, 0.9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new history for each case, as reviews left from the case before would push a window
        // past its 20.
        history = std::make_shared<InMemoryLearningHistoryStore>();
        c.record(*this);
        EXPECT_EQ(run().retention, c.expected);
    }
}

TEST_F(AnalyticsComputationTest, ForecastCountsDueDatesByLocalDay)
{
    const QUuid deck = addDeck(QStringLiteral("D"));
    const QDateTime today = instant("2026-03-11T00:00:00.000Z");
    const QDateTime dueDates[] = {
        now.addSecs(-7 * kDaySeconds),                    // overdue from last week: today
        today,                                    // due at midnight: today
        instant("2026-03-11T15:00:00.000Z"),      // later today
        instant("2026-03-12T09:00:00.000Z"),      // tomorrow
        instant("2026-03-17T23:59:59.999Z"),      // the last forecast day
        instant("2026-03-18T00:00:00.000Z"),      // seven days from today: outside
    };
    for (const QDateTime &due : dueDates)
        addCard(deck, CardStatus::mastered, dueAt(due));

    const ProgressAnalytics analytics = run();

    ASSERT_EQ(analytics.forecast.size(), 7);
    // Six cards and a sum of five: the card due on the 18th falls on no day. The window covers the
    // 11th to the 17th, with everything overdue added to the first day.
    const std::int64_t expected[] = {3, 1, 0, 0, 0, 0, 1};
    for (qsizetype i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(analytics.forecast[i].date, today.addSecs(i * kDaySeconds));
        EXPECT_EQ(analytics.forecast[i].dueCount, expected[i]);
    }
}

TEST_F(AnalyticsComputationTest, ForecastDaysStartAtLocalMidnightAcrossADaylightSavingChange)
{
    // The zone is read when run() builds the use case, so it has to be set before that.
    zone = QTimeZone("Europe/Berlin");
    if (!zone.isValid())
        GTEST_SKIP() << "no time-zone data for Europe/Berlin";
    // Friday 27 March 2026, 11:00 in Berlin; clocks go forward early on Sunday the 29th.
    setNow(instant("2026-03-27T10:00:00.000Z"));
    const QUuid deck = addDeck(QStringLiteral("D"));
    addCard(deck, CardStatus::mastered, dueAt(instant("2026-03-26T23:30:00.000Z"))); // 00:30 on the 27th
    addCard(deck, CardStatus::mastered, dueAt(instant("2026-03-26T22:30:00.000Z"))); // 23:30 on the 26th
    addCard(deck, CardStatus::mastered, dueAt(instant("2026-03-29T22:30:00.000Z"))); // 00:30 on the 30th
    // This card and the one above are an hour apart on either side of the midnight after the short
    // day, so a day boundary that is off by an hour would put them together.
    addCard(deck, CardStatus::mastered, dueAt(instant("2026-03-29T21:30:00.000Z"))); // 23:30 on the 29th

    const ProgressAnalytics analytics = run();

    ASSERT_EQ(analytics.forecast.size(), 7);
    EXPECT_EQ(analytics.forecast[0].date, instant("2026-03-26T23:00:00.000Z"));
    EXPECT_EQ(analytics.forecast[2].date, instant("2026-03-28T23:00:00.000Z"));
    EXPECT_EQ(analytics.forecast[3].date, instant("2026-03-29T22:00:00.000Z")); // 23 hours later
    // Adding 72 hours to the first midnight would give 01:00 on the 30th, and the card due at
    // 00:30 would slip back a day: 2, 0, 2, 0 instead of 2, 0, 1, 1. The overdue card from the
    // 26th is counted today.
    const std::int64_t expected[] = {2, 0, 1, 1, 0, 0, 0};
    for (qsizetype i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(analytics.forecast[i].dueCount, expected[i]);
    }
}

TEST_F(AnalyticsComputationTest, PaceCountsEachUnitsFirstIntroductionOnly)
{
    // 21 introductions over the last 14 days, 9 of them in the last 7.
    QList<QUuid> units;
    for (int i = 0; i < 21; ++i) {
        units.append(QUuid::createUuid());
        // The first nine are 1 to 9 hours old. The other twelve lie between 8 days 9 hours and 8
        // days 20 hours back, so they are inside the 14 days but outside the last 7.
        const qint64 age = i < 9 ? (i + 1) * 3600 : 8 * kDaySeconds + i * 3600;
        addReview(units.last(), now.addSecs(-age), ReviewRating::good, true);
    }
    // A second introduction of a unit (another device's) and later reviews never count.
    addReview(units[0], now.addSecs(-60), ReviewRating::good, true);
    // An ordinary review with an earlier one before it, so it introduces nothing.
    addReview(units[1], now.addSecs(-60));
    // A unit introduced before the window is not counted when introduced again inside it.
    const QUuid old = QUuid::createUuid();
    // Being 20 days old, this first introduction lies outside the window, yet the computation has
    // to know of it to reject the second one 2 days ago.
    addReview(old, now.addSecs(-20 * kDaySeconds), ReviewRating::good, true);
    addReview(old, now.addSecs(-2 * kDaySeconds), ReviewRating::good, true);
    // Exactly 14 days old counts; a second older does not.
    addReview(QUuid::createUuid(), now.addSecs(-14 * kDaySeconds), ReviewRating::good, true);
    addReview(QUuid::createUuid(), now.addSecs(-14 * kDaySeconds - 1), ReviewRating::good, true);

    const LearningPace pace = run().pace;

    // 21 units and the one exactly 14 days old make 22, divided by the full 14 days whether or not
    // something was learnt on each of them.
    EXPECT_DOUBLE_EQ(pace.introducedPerDay, 22.0 / 14.0);
    EXPECT_EQ(pace.introducedLastWeek, 9);

    // The same 21 introductions without the special cases around them: 21 / 14 = 1.5.
    history = std::make_shared<InMemoryLearningHistoryStore>();
    for (int i = 0; i < 21; ++i)
        addReview(units[i], now.addSecs(-(i < 9 ? (i + 1) * 3600 : 8 * kDaySeconds + i * 3600)), ReviewRating::good, true);
    EXPECT_DOUBLE_EQ(run().pace.introducedPerDay, 1.5);
}

TEST_F(AnalyticsComputationTest, SecondsPerCardIsTheUpperMedianOfShortPausesWithinSessions)
{
    struct Case {
        const char *name;
        // Each list is one session's pauses in seconds; a null session id for the last
        // list when `lastWithoutSession` is set.
        std::vector<std::vector<qint64>> sessions;
        bool lastWithoutSession;
        std::optional<double> expected;
    };
    // Pauses over 120 s and pauses of zero are dropped, and at least twelve must remain. The
    // median is the sorted value at index size / 2: for 1 to 12 that is index 6, so 7 and not the
    // mean 6.5. Six twos and six eights give 8 in the same way.
    const Case cases[] = {
        {"twelve pauses 1 to 12: index 6", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, false, 7.0},
        {"eleven pauses are too few", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, false, std::nullopt},
        {"300 s is a break: 5, 5, 7 kept, with 8 more only 11",
         {{5, 5, 300, 7}, {10, 10, 10, 10, 10, 10, 10, 10}},
         false,
         std::nullopt},
        {"120 s is kept", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 120}}, false, 7.0},
        {"121 s and simultaneous reviews are dropped",
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 121, 0}},
         false,
         std::nullopt},
        {"pauses span sessions, not the gaps between them", {{2, 2, 2, 2, 2, 2}, {8, 8, 8, 8, 8, 8}}, false, 8.0},
        {"reviews without a session give no pauses", {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        history = std::make_shared<InMemoryLearningHistoryStore>();
        QDateTime at = now.addSecs(-kDaySeconds);
        for (std::size_t s = 0; s < c.sessions.size(); ++s) {
            // Applies to the last list alone, and there to all its reviews, so the missing session
            // is the only reason for its pauses to be ignored.
            const bool withoutSession = c.lastWithoutSession && s + 1 == c.sessions.size();
            const std::optional<QUuid> session =
                withoutSession ? std::nullopt : std::optional<QUuid>(QUuid::createUuid());
            // The opening review has no pause before it, so a list of n pauses becomes n + 1
            // reviews.
            addReview(QUuid::createUuid(), at, ReviewRating::good, false, session);
            for (qint64 pause : c.sessions[s]) {
                at = at.addSecs(pause);
                addReview(QUuid::createUuid(), at, ReviewRating::good, false, session);
            }
            // Sessions follow one another without overlap, and an hour is far over the limit of
            // 120 s, so the gap cannot pass for a pause.
            at = at.addSecs(3600); // the break before the next session
        }
        EXPECT_EQ(run().today.secondsPerCard, c.expected);
    }
}

TEST_F(AnalyticsComputationTest, SecondsPerCardKeepsMillisecondPauses)
{
    const QUuid session = QUuid::createUuid();
    QDateTime at = now.addSecs(-3600);
    addReview(QUuid::createUuid(), at, ReviewRating::good, false, session);
    // Twelve pauses of 2.5 s are just enough for a figure. Measured in whole seconds, they would
    // come out as 2.
    for (int i = 0; i < 12; ++i) {
        at = at.addMSecs(2500);
        addReview(QUuid::createUuid(), at, ReviewRating::good, false, session);
    }
    EXPECT_EQ(run().today.secondsPerCard, 2.5);
}

TEST_F(AnalyticsComputationTest, SecondsPerCardPairsEachReviewWithItsOwnSessionsLastWhenSessionsInterleave)
{
    // Two sessions taking turns: each one's pauses are 10 s, though successive reviews are 5 s apart.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    QDateTime at = now.addSecs(-3600);
    // Fourteen reviews per session give 13 pauses each, 26 in all. Comparing neighbours regardless
    // of session would give 5.0, and dropping pairs from different sessions would leave no pauses.
    for (int i = 0; i < 28; ++i) {
        addReview(QUuid::createUuid(), at, ReviewRating::good, false, i % 2 == 0 ? first : second);
        at = at.addSecs(5);
    }
    EXPECT_EQ(run().today.secondsPerCard, 10.0);
}

TEST_F(AnalyticsComputationTest, ExamReadinessChoosesTheNearestQualifyingPlan)
{
    const QUuid biology = addDeck(QStringLiteral("Biology"));
    const QUuid chemistry = addDeck(QStringLiteral("Chemistry"));
    const QUuid physics = addDeck(QStringLiteral("Physics"));
    const QUuid historyDeck = addDeck(QStringLiteral("History"));
    addPlan(StudyPlanScope::deck(historyDeck), now.addSecs(-kDaySeconds));             // yesterday: passed
    addPlan(StudyPlanScope::deck(chemistry), now.addSecs(3600), 0.9, false); // disabled
    addPlan(StudyPlanScope::deck(physics), now.addSecs(5 * kDaySeconds), 0.85);
    // Ties with physics on the date and wins by its target of 0.95 against 0.85. Chemistry would
    // be nearer than both but is disabled.
    addPlan(StudyPlanScope::deck(biology), now.addSecs(5 * kDaySeconds), 0.95); // same day, higher retention
    // The values are positional. The day has 0.4, 0.8, 2, 30, and the expected readiness below has
    // 0.8, 0.4, 30, 2, so fields mixed up in the copying would be noticed.
    queueDays.insert(biology, StudyPlanDay{QStringLiteral("2026-03-11"), {}, 5, 3, 0, 0.4, 0.8, 2, 30, {}});
    pacings.insert(biology, StudyPlanPacing::behind);

    const std::optional<ExamReadiness> readiness = run().examReadiness;

    ASSERT_TRUE(readiness);
    EXPECT_EQ(*readiness, (ExamReadiness{QStringLiteral("Biology"), biology, false, now.addSecs(5 * kDaySeconds), 5, 0.8,
                                         0.4, 30, 2, StudyPlanPacing::behind}));
}

TEST_F(AnalyticsComputationTest, ExamReadinessTieBreaksAndTodaysExams)
{
    struct Case {
        const char *name;
        qint64 examOffset; // seconds from now
        std::int64_t daysRemaining;
    };
    // Now is 10:00 UTC: an exam earlier today still counts, with no day left.
    const Case cases[] = {{"later today", 8 * 3600, 0}, {"earlier today", -9 * 3600, 0}, {"tomorrow at 01:00", 15 * 3600, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty plan store, since a plan left from the case before would
        // compete for the nearest exam.
        plans = std::make_shared<InMemoryDeckStudyPlanStore>();
        const QUuid deck = addDeck(QStringLiteral("D"));
        addPlan(StudyPlanScope::deck(deck), now.addSecs(c.examOffset));
        const std::optional<ExamReadiness> readiness = run().examReadiness;
        ASSERT_TRUE(readiness);
        EXPECT_EQ(readiness->daysRemaining, c.daysRemaining);
        // No day plan from the queue: no coverages, zero workload.
        EXPECT_FALSE(readiness->projectedCoverage);
        EXPECT_FALSE(readiness->currentCoverage);
        EXPECT_EQ(readiness->requiredDailyWorkload, 0);
        EXPECT_FALSE(readiness->pacing);
    }

    // The same exam date: the higher target retention, then the identifier's text.
    plans = std::make_shared<InMemoryDeckStudyPlanStore>();
    const QUuid first = addDeck(QStringLiteral("First"));
    const QUuid second = addDeck(QStringLiteral("Second"));
    const QUuid third = addDeck(QStringLiteral("Third"));
    const QDateTime exam = now.addSecs(3 * kDaySeconds);
    addPlan(StudyPlanScope::deck(first), exam, 0.85);
    addPlan(StudyPlanScope::deck(second), exam, 0.95, true, uuid("D0000000-0000-4000-8000-000000000000"));
    addPlan(StudyPlanScope::deck(third), exam, 0.95, true, uuid("c0000000-0000-4000-8000-000000000000"));
    // The lower retention rules out the first deck. Of the other two, the plan id starting with c
    // sorts before the one starting with D, although it was saved last and is written in the other
    // case.
    EXPECT_EQ(run().examReadiness->deckID, third);
}

TEST_F(AnalyticsComputationTest, ExamReadinessPassesOverPlansWithoutAVisibleDeck)
{
    const QUuid archived = addDeck(QStringLiteral("Archived"));
    deckRepository->archiveDeck(archived, now.addSecs(-kDaySeconds));
    const QUuid visible = addDeck(QStringLiteral("Visible"));
    addPlan(StudyPlanScope::deck(archived), now.addSecs(kDaySeconds));
    addPlan(StudyPlanScope::deck(QUuid::createUuid()), now.addSecs(kDaySeconds)); // a deck that is gone
    // A day later than the two plans above, so it can win only if they are passed over and the
    // search goes on to the next plan.
    addPlan(StudyPlanScope::deck(visible), now.addSecs(2 * kDaySeconds));

    EXPECT_EQ(run().examReadiness->deckID, visible);

    plans = std::make_shared<InMemoryDeckStudyPlanStore>();
    // Now the archived deck's plan stands alone, and the result is no readiness at all instead of
    // one for a hidden deck.
    addPlan(StudyPlanScope::deck(archived), now.addSecs(kDaySeconds));
    EXPECT_FALSE(run().examReadiness);
}

TEST_F(AnalyticsComputationTest, FolderPlanReadinessComesFromTheFirstDeckInsideTheFolder)
{
    const QUuid outside = addDeck(QStringLiteral("Outside"));
    const QUuid science = addFolder(QStringLiteral("Science"));
    const QUuid labs = addFolder(QStringLiteral("Labs"), science);
    // Two levels below the plan's folder, so finding it takes a walk up from labs to science and
    // not just a look at the deck's own folder.
    const QUuid firstInside = addDeck(QStringLiteral("Lab work"), labs);
    addDeck(QStringLiteral("Theory"), science);
    addPlan(StudyPlanScope::folder(science), now.addSecs(10 * kDaySeconds));
    // The governing plan's day reaches the deck; its own plan (it has none) gives the pacing.
    queueDays.insert(firstInside, StudyPlanDay{QStringLiteral("2026-03-11"), {}, 0, 0, 0, 0.25, 0.5, 1, 12, {}});
    // A decoy: this pacing belongs to a deck outside the folder and must not turn up in the
    // result.
    pacings.insert(outside, StudyPlanPacing::atRisk);

    const std::optional<ExamReadiness> readiness = run().examReadiness;

    ASSERT_TRUE(readiness);
    EXPECT_EQ(*readiness, (ExamReadiness{QStringLiteral("Science"), firstInside, true, now.addSecs(10 * kDaySeconds), 10,
                                         0.5, 0.25, 12, 1, std::nullopt}));
    // The queue is asked once, for the chosen deck; neither the deck outside nor the second deck
    // in the folder is asked about.
    EXPECT_EQ(queueAsked, QList<QUuid>{firstInside});
}

TEST_F(AnalyticsComputationTest, FolderPlanTitleFallsBackToTheDeckWhenTheFolderIsUnknown)
{
    // The deck still points at a folder the library no longer lists.
    const QUuid missingFolder = QUuid::createUuid();
    const QUuid deck = addDeck(QStringLiteral("Orphan"), missingFolder);
    // The deck's folder id equals the plan's, which is enough for a match even though no such
    // folder is listed.
    addPlan(StudyPlanScope::folder(missingFolder), now.addSecs(kDaySeconds));
    pacings.insert(deck, StudyPlanPacing::onTrack);

    const std::optional<ExamReadiness> readiness = run().examReadiness;

    ASSERT_TRUE(readiness);
    EXPECT_EQ(readiness->title, QStringLiteral("Orphan"));
    EXPECT_EQ(readiness->deckID, deck);
    // The title comes from the deck, but the readiness still says that the plan is for a folder.
    EXPECT_TRUE(readiness->isFolderScoped);
    EXPECT_EQ(readiness->pacing, StudyPlanPacing::onTrack);
}

TEST_F(AnalyticsComputationTest, FolderChainsThatLoopEndTheWalk)
{
    const QUuid a = addFolder(QStringLiteral("A"));
    const QUuid b = addFolder(QStringLiteral("B"), a);
    // Taking over the id of A makes this an update of the existing folder, which closes the ring
    // that could not be made while creating the folders in turn.
    Folder looped = tavrel::testing::folder(QStringLiteral("A"), b);
    looped.id = a;
    deckRepository->updateFolder(looped); // A's parent is B, B's parent is A
    addDeck(QStringLiteral("In A"), a);
    const QUuid unrelated = addFolder(QStringLiteral("C"));
    addPlan(StudyPlanScope::folder(unrelated), now.addSecs(kDaySeconds));

    // From the deck in A the walk goes to B and back to A without meeting C. It has to stop at the
    // repeat and report that the deck is not inside.
    EXPECT_FALSE(run().examReadiness);

    // B is reached on the first step up from A. The plan for C is a day nearer and still stored,
    // but it has no deck inside and is passed over.
    addPlan(StudyPlanScope::folder(b), now.addSecs(2 * kDaySeconds));
    const std::optional<ExamReadiness> readiness = run().examReadiness;
    ASSERT_TRUE(readiness);
    EXPECT_EQ(readiness->title, QStringLiteral("B"));
}

TEST_F(AnalyticsComputationTest, ExamReadinessNeedsAPlanStoreButNotThePlanCallbacks)
{
    const QUuid deck = addDeck(QStringLiteral("D"));
    addPlan(StudyPlanScope::deck(deck), now.addSecs(kDaySeconds));
    queueDays.insert(deck, StudyPlanDay{});
    pacings.insert(deck, StudyPlanPacing::onTrack);

    // The answers registered above must now have no effect: the plan store alone gives the exam,
    // and the figures from the engine stay empty or zero.
    withPlanCallbacks = false;
    const std::optional<ExamReadiness> readiness = run().examReadiness;
    ASSERT_TRUE(readiness);
    EXPECT_FALSE(readiness->projectedCoverage);
    EXPECT_FALSE(readiness->pacing);
    EXPECT_EQ(readiness->atRiskCardCount, 0);

    // Without a plan store there is no exam to report, although the plan is still saved in the
    // fixture's own store.
    withPlanStore = false;
    EXPECT_FALSE(run().examReadiness);
}

TEST_F(AnalyticsComputationTest, DaysRemainingCountsLocalCalendarDays)
{
    zone = QTimeZone("Europe/Berlin");
    if (!zone.isValid())
        GTEST_SKIP() << "no time-zone data for Europe/Berlin";
    // 23:30 on Friday 27 March in Berlin; the exam is at 00:30 on Wednesday 1 April, past a
    // 23-hour day.
    setNow(instant("2026-03-27T22:30:00.000Z"));
    const QUuid deck = addDeck(QStringLiteral("D"));
    addPlan(StudyPlanScope::deck(deck), instant("2026-03-31T22:30:00.000Z"));

    // From the 27th to the 1st are five dates, but exactly 96 hours pass between the two instants,
    // so dividing by 24 hours would give 4.
    EXPECT_EQ(run().examReadiness->daysRemaining, 5);
}

TEST_F(AnalyticsComputationTest, AThrowingCallbackCountsAsNoAnswer)
{
    const QUuid deck = addDeck(QStringLiteral("D"));
    addCard(deck, CardStatus::failed, dueAt(now.addSecs(-kDaySeconds), 1));
    addPlan(StudyPlanScope::deck(deck), now.addSecs(kDaySeconds));

    // Set by hand because this test does not go through useCase(), whose classifier cannot be made
    // to fail by its own answer.
    progress = std::make_shared<InMemoryProgressRepository>(deckRepository, clock, LocalProgressCalendar(zone));
    // Takes whatever arguments come and has nullopt as its return type, so the same lambda fits
    // both plan callbacks.
    const auto failing = [](auto &&...) -> std::nullopt_t { throw std::runtime_error("engine unavailable"); };
    const LoadProgressAnalyticsUseCase analytics(
        deckRepository, progress, history,
        [](const QList<CardSchedulingState> &, const QDateTime &) -> QHash<QUuid, CardStatus> {
            throw std::runtime_error("engine unavailable");
        },
        plans, failing, failing, clock, zone);

    const ProgressAnalytics result = analytics.execute();

    // Without statuses every card counts as new; due cards still come from the review state.
    EXPECT_EQ(result.mastery, (MasteryBreakdown{1, 0, 0, 0, 1}));
    ASSERT_TRUE(result.examReadiness);
    EXPECT_FALSE(result.examReadiness->currentCoverage);
    EXPECT_FALSE(result.examReadiness->pacing);
}

} // namespace
