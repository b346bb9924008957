// The progress analytics wired as the application wires them: statuses from the card-status
// classifier and today's plan from the study-plan queue, both over the real learning engine
// through the bridge, on the in-memory stores.

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

// In seconds, for use with addSecs.
constexpr qint64 kDay = 86'400;

// Every call makes a new random id, so cards are told apart even with the same text. Without a
// review state the card gets a default one and counts as new.
Flashcard card(const QUuid &deckID, std::optional<ReviewState> reviewed = std::nullopt)
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                CardSide::withText(QStringLiteral("A"))),
                           {}, reviewed.value_or(ReviewState{}));
}

// The last review lies one interval before the reference time, while the due date is given
// separately and need not match. With 30 days and a due date 10 days ahead, the card was reviewed
// 30 days ago and is not yet due.
ReviewState reviewedState(std::int64_t intervalDays, std::int64_t lapses, const QDateTime &due)
{
    ReviewState state;
    state.repetitions = 2;
    state.intervalDays = intervalDays;
    state.lapses = lapses;
    state.lastReviewedAt = kReferenceNow.addSecs(-intervalDays * kDay);
    state.dueDate = due;
    return state;
}

// Stores, clock and engine are shared by everything analytics() wires together, so what a test
// adds through the helpers is seen by the classifier, the queue and the evaluation alike. The
// clock is fixed, which keeps due dates and days to the exam exact.
class AnalyticsEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([clock = clock] { return clock->now(); });
    std::shared_ptr<InMemoryDeckStudyPlanStore> plans = std::make_shared<InMemoryDeckStudyPlanStore>();
    std::shared_ptr<InMemoryLearningHistoryStore> history = std::make_shared<InMemoryLearningHistoryStore>();
    // Members are initialised in the order they are declared, so this must stay below the decks
    // and the clock it is built from.
    std::shared_ptr<InMemoryProgressRepository> progress = std::make_shared<InMemoryProgressRepository>(
        decks, clock, LocalProgressCalendar(QTimeZone::utc()));

    // The use cases are locals, so the callbacks capture them by value; a reference would dangle
    // once this returns. Each call gives a new object over the same stores.
    LoadProgressAnalyticsUseCase analytics()
    {
        const ClassifyCardStatusUseCase classifier(engine, 0.9);
        const BuildStudyPlanQueueUseCase queue(plans, decks, engine, clock);
        const EvaluateDeckStudyPlanUseCase evaluate(plans, decks, progress, engine, clock);
        return LoadProgressAnalyticsUseCase(
            decks, progress, history,
            [classifier](const QList<CardSchedulingState> &states, const QDateTime &now) {
                return classifier.execute(states, now);
            },
            plans, [queue](const QUuid &deckID) { return queue.execute(deckID); },
            // The deck's own plan only; an evaluation error is left to the analytics, which log it.
            [evaluate](const QUuid &deckID) -> std::optional<StudyPlanPacing> {
                const std::optional<DeckStudyPlanStatus> status = evaluate.execute(deckID);
                // A deck without a plan status and a status without a simulation both end as no
                // pacing. The order matters, as the status may be read only once it is known to
                // exist.
                if (!status || !status->simulation)
                    return std::nullopt;
                return status->simulation->pacing;
            },
            clock, QTimeZone::utc());
    }

    // Returns the deck with its generated id, which cards and plans need to refer to it. Without a
    // folder id it stays unfiled.
    Deck addDeck(const QString &title, std::optional<QUuid> folderID = std::nullopt)
    {
        Deck deck;
        deck.id = QUuid::createUuid();
        deck.folderId = folderID;
        deck.title = title;
        decks->createDeck(deck);
        return deck;
    }

    // The exam lies a whole number of days after the reference time, and the plan uses UTC like
    // the analytics, so 14 passed here comes back as 14 days remaining.
    DeckStudyPlan addPlan(const StudyPlanScope &scope, qint64 daysToExam)
    {
        DeckStudyPlan plan(scope);
        plan.id = QUuid::createUuid();
        plan.examDate = kReferenceNow.addSecs(daysToExam * kDay);
        plan.timezoneID = QStringLiteral("UTC");
        plans->save(plan);
        return plan;
    }
};

TEST_F(AnalyticsEngineTest, EngineStatusesAndTodaysPlanReachTheProgressFigures)
{
    const Deck biology = addDeck(QStringLiteral("Biology"));
    const QDateTime yesterday = kReferenceNow.addSecs(-kDay);
    // The cards differ in few traits, so a wrong figure points to its cause: learning and lapsed
    // differ in lapses alone, while lapsedMore has the most lapses but is not due for two days.
    const Flashcard fresh = card(biology.id);
    const Flashcard learning = card(biology.id, reviewedState(3, 0, yesterday));
    const Flashcard lapsed = card(biology.id, reviewedState(3, 2, yesterday));
    const Flashcard lapsedMore = card(biology.id, reviewedState(3, 3, kReferenceNow.addSecs(2 * kDay)));
    const Flashcard known = card(biology.id, reviewedState(30, 0, kReferenceNow.addSecs(10 * kDay)));
    decks->createCards({fresh, learning, lapsed, lapsedMore, known});

    addPlan(StudyPlanScope::deck(biology.id), 14);

    // The counter is static and may already have been raised by other tests, so the difference is
    // compared, not the total.
    const auto requestsBefore = BridgedLearningEngine::requestCount();
    const ProgressAnalytics result = analytics().execute();
    // One classification of the deck, one day plan and one simulation for the pacing.
    EXPECT_EQ(BridgedLearningEngine::requestCount() - requestsBefore, 3u);

    // The first four figures add up to the five cards, 1 + 1 + 2 + 1, with the 2 for the two
    // lapsed cards. The last figure counts again cards that are already among them.
    EXPECT_EQ(result.mastery, (MasteryBreakdown{1, 1, 2, 1, 2}));
    // Just one card is both lapsed and due: learning is due without lapses, and lapsedMore has
    // lapses but a later due date.
    EXPECT_EQ(result.today.failedDueCount, 1);
    ASSERT_EQ(result.weakSpots.cards.size(), 2);
    // Three lapses rank before two, although this card is not due and the other one is.
    EXPECT_EQ(result.weakSpots.cards[0].card, lapsedMore);
    EXPECT_EQ(result.weakSpots.cards[1].card, lapsed);
    // Two weak cards out of four, which fits the four reviewed cards; counting the fresh one would
    // give five.
    EXPECT_EQ(result.weakSpots.decks, (QList<WeakDeck>{WeakDeck{biology.id, QStringLiteral("Biology"), 2, 4}}));

    ASSERT_TRUE(result.examReadiness);
    const ExamReadiness &readiness = *result.examReadiness;
    EXPECT_EQ(readiness.deckID, biology.id);
    EXPECT_EQ(readiness.title, QStringLiteral("Biology"));
    EXPECT_EQ(readiness.daysRemaining, 14);
    ASSERT_TRUE(readiness.currentCoverage);
    ASSERT_TRUE(readiness.projectedCoverage);
    // Coverages come from the real engine, so their range and order are checked instead of exact
    // values that would tie the test to its model.
    EXPECT_GE(*readiness.currentCoverage, 0.0);
    EXPECT_LE(*readiness.currentCoverage, 1.0);
    EXPECT_GE(*readiness.projectedCoverage, *readiness.currentCoverage);
    EXPECT_GE(readiness.requiredDailyWorkload, 1); // one new card and due cards still to learn
    EXPECT_TRUE(readiness.pacing);                  // the deck's own plan was simulated
}

TEST_F(AnalyticsEngineTest, AFolderPlanGivesCoveragesButNoPacingToADeckWithoutItsOwnPlan)
{
    Folder science{QUuid::createUuid(), std::nullopt, QStringLiteral("Science"), QStringLiteral("folder"),
                   DeckAccent::green, std::nullopt, {}};
    decks->createFolder(science);
    const Deck chemistry = addDeck(QStringLiteral("Chemistry"), science.id);
    decks->createCards({card(chemistry.id), card(chemistry.id, reviewedState(3, 1, kReferenceNow.addSecs(-kDay)))});
    // The plan belongs to the folder and the deck gets none, so the evaluation by deck id has no
    // plan of its own to simulate.
    addPlan(StudyPlanScope::folder(science.id), 20);

    const ProgressAnalytics result = analytics().execute();

    ASSERT_TRUE(result.examReadiness);
    EXPECT_EQ(result.examReadiness->title, QStringLiteral("Science"));
    // Title and days come from the folder and its plan, while the id is that of the deck inside
    // it.
    EXPECT_EQ(result.examReadiness->deckID, chemistry.id);
    EXPECT_TRUE(result.examReadiness->isFolderScoped);
    EXPECT_EQ(result.examReadiness->daysRemaining, 20);
    EXPECT_TRUE(result.examReadiness->currentCoverage);
    EXPECT_FALSE(result.examReadiness->pacing);
    // Again the first four figures add up to the cards, here 1 + 0 + 1 + 0 for two, one new and
    // one lapsed.
    EXPECT_EQ(result.mastery, (MasteryBreakdown{1, 0, 1, 0, 1}));
}

} // namespace
