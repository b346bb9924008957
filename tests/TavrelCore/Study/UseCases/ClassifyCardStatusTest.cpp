/*
 * Checks how cards are sorted into new, in process, failed and mastered with the help of a
 * scripted engine. Cards never started are settled locally, and the rest go to the engine in one
 * batch. If that batch fails or its answer cannot be matched to the cards, smaller requests follow
 * up to a fixed budget, and cards still without an answer get a rule based on interval and lapses.
 * The scripted engine records each request, so the tests check the traffic as well as the
 * statuses.
 */
#include "Study/UseCases/ClassifyCardStatusUseCase.h"

#include "Library/LibraryFixtures.h"
#include "Study/UseCases/PlanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QDateTime kClassifyNow = instant("2026-03-10T09:30:00.000Z");

// With neither a review nor a scheduler state, such a card counts as new. Each call makes fresh
// identifiers, because results are looked up by card identifier.
CardSchedulingState unstarted()
{
    CardSchedulingState state;
    state.id = QUuid::createUuid();
    state.memoryUnitID = QUuid::createUuid();
    return state;
}

// The card falls due intervalDays after the fixed test time. Only interval and lapses matter to
// the fallback rule, so these are the two values callers choose.
CardSchedulingState classifyReviewedState(std::int64_t intervalDays, std::int64_t lapses)
{
    CardSchedulingState state = unstarted();
    state.reviewState = reviewed(intervalDays, kClassifyNow.addDays(intervalDays));
    state.reviewState.lapses = lapses;
    return state;
}

// A state the scripted engine refuses, alone or within a batch.
constexpr std::int64_t kPoison = 99;

// The schema version serves as the marker because it travels inside the state and so reaches the
// engine unchanged.
bool poisoned(const SchedulerState &state)
{
    return state.schemaVersion == kPoison;
}

// Mastered for every state, failing any request that holds a poisoned state.
void answerMasteredUnlessPoisoned(ScriptedEngine &engine)
{
    // One poisoned state sinks the whole batch without saying which it was, so the use case can
    // find it only by asking about smaller groups.
    engine.onClassifyStates = [](const std::vector<SchedulerState> &states) {
        if (std::any_of(states.begin(), states.end(), poisoned))
            throw std::runtime_error("cannot read state");
        return std::vector<CardStatus>(states.size(), CardStatus::mastered);
    };
    engine.onClassifyState = [](const SchedulerState &state) {
        if (poisoned(state))
            throw std::runtime_error("cannot read state");
        return CardStatus::mastered;
    };
}

// A test that installs no callbacks gets an engine that fails every request, which several tests
// rely on. The engine is declared before the use case because members are initialised in that
// order and the use case is built from it.
class ClassifyCardStatusTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    ClassifyCardStatusUseCase useCase{engine, 0.9};

    [[nodiscard]] std::size_t requests() const { return engine->batchCalls.size() + engine->singleCalls.size(); }
};

TEST_F(ClassifyCardStatusTest, UnstartedCardsAreNewWithoutAskingTheEngine)
{
    // An empty input gives an empty result, and the count at the end shows that it costs no
    // request either.
    EXPECT_TRUE(useCase.execute({}, kClassifyNow).isEmpty());
    const QList<CardSchedulingState> states{unstarted(), unstarted()};
    const auto statuses = useCase.execute(states, kClassifyNow);
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses.value(states[0].id), CardStatus::new_);
    EXPECT_EQ(statuses.value(states[1].id), CardStatus::new_);
    EXPECT_EQ(requests(), 0u);
}

TEST_F(ClassifyCardStatusTest, OneBatchRequestCarriesEveryStartedStateInOrder)
{
    CardSchedulingState withSchedulerOnly = unstarted();
    SchedulerState fsrs;
    fsrs.scheduler = SchedulerDescriptor::fsrs6();
    fsrs.lastReviewedAt = kClassifyNow.addDays(-2);
    // The review fields stay untouched, so this card counts as started only through its scheduler
    // state.
    withSchedulerOnly.schedulerState = fsrs;
    const CardSchedulingState legacy = classifyReviewedState(3, 1);
    const CardSchedulingState fresh = unstarted();
    // Two answers for three cards: the unstarted one is not sent and must not use up an answer.
    engine->onClassifyStates = [](const std::vector<SchedulerState> &) {
        return std::vector<CardStatus>{CardStatus::inProcess, CardStatus::failed};
    };

    // The fresh card sits in the middle so that positions shift. The legacy card is third in the
    // input but second in the batch, and matching answers by input position would misplace its
    // status.
    const auto statuses = useCase.execute({withSchedulerOnly, fresh, legacy}, kClassifyNow);
    ASSERT_EQ(engine->batchCalls.size(), 1u);
    EXPECT_TRUE(engine->singleCalls.empty());
    // The card never reviewed under its legacy fields still goes with its scheduler state; the other
    // with the SM-2 state of its review state.
    EXPECT_EQ(engine->batchCalls[0], (std::vector<SchedulerState>{fsrs, SchedulerState::legacySM2(legacy.reviewState)}));
    // The retention is the 0.9 given to the use case in the fixture.
    EXPECT_EQ(engine->lastRetention, 0.9);
    EXPECT_TRUE(engine->lastParameters.empty());
    EXPECT_EQ(statuses.value(withSchedulerOnly.id), CardStatus::inProcess);
    EXPECT_EQ(statuses.value(legacy.id), CardStatus::failed);
    EXPECT_EQ(statuses.value(fresh.id), CardStatus::new_);
}

TEST_F(ClassifyCardStatusTest, ABatchAnswerOfTheWrongLengthIsAskedAgainCardByCard)
{
    const QList<CardSchedulingState> states{classifyReviewedState(3, 0), classifyReviewedState(4, 0), classifyReviewedState(5, 0)};
    // Two answers for three states cannot be paired reliably, so even the two received are
    // dropped.
    engine->onClassifyStates = [](const std::vector<SchedulerState> &) {
        return std::vector<CardStatus>{CardStatus::mastered, CardStatus::mastered};
    };
    engine->onClassifyState = [](const SchedulerState &state) {
        // Only the card with an interval of 4 is called failed, which shows that each single
        // answer lands on the card it was asked for.
        return state.payload.member(QStringLiteral("intervalDays"))->intValue() == 4 ? CardStatus::failed
                                                                                               : CardStatus::mastered;
    };
    const auto statuses = useCase.execute(states, kClassifyNow);
    EXPECT_EQ(engine->batchCalls.size(), 1u);
    EXPECT_EQ(engine->singleCalls.size(), 3u);
    EXPECT_EQ(statuses.value(states[0].id), CardStatus::mastered);
    EXPECT_EQ(statuses.value(states[1].id), CardStatus::failed);
    EXPECT_EQ(statuses.value(states[2].id), CardStatus::mastered);
}

TEST_F(ClassifyCardStatusTest, AFailingEngineLeavesTheLegacyRule)
{
    struct Case {
        std::int64_t intervalDays;
        std::int64_t lapses;
        CardStatus expected;
    };
    // The interval is tested first: from 21 days a card is mastered even with 3 lapses. Below that
    // any lapse means failed, as with 20 and 1, and no lapse means in process.
    const Case cases[] = {
        {21, 0, CardStatus::mastered}, {21, 3, CardStatus::mastered}, {3, 2, CardStatus::failed},
        {3, 0, CardStatus::inProcess}, {20, 1, CardStatus::failed},
    };
    QList<CardSchedulingState> states;
    for (const Case &c : cases)
        states.append(classifyReviewedState(c.intervalDays, c.lapses));
    const auto statuses = useCase.execute(states, kClassifyNow);
    for (qsizetype i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statuses.value(states[i].id), cases[i].expected);
    }
    // A state never reviewed is new under the same rule.
    EXPECT_EQ(ClassifyCardStatusUseCase::legacyStatus(ReviewState::newState()), CardStatus::new_);
}

TEST_F(ClassifyCardStatusTest, ACardGivenTwiceKeepsItsLastStartedOccurrence)
{
    answerMasteredUnlessPoisoned(*engine);
    CardSchedulingState first = unstarted();
    CardSchedulingState second = classifyReviewedState(3, 0);
    second.id = first.id;
    // A started occurrence wins whether it comes first or last, so a later unstarted duplicate
    // must not overwrite it. Only when both are unstarted is the result new.
    EXPECT_EQ(useCase.execute({first, second}, kClassifyNow).value(first.id), CardStatus::mastered);
    EXPECT_EQ(useCase.execute({second, first}, kClassifyNow).value(first.id), CardStatus::mastered);
    EXPECT_EQ(useCase.execute({first, first}, kClassifyNow).value(first.id), CardStatus::new_);
}

TEST_F(ClassifyCardStatusTest, AFailedLargeBatchIsNarrowedToItsFailingStatesNotAskedCardByCard)
{
    answerMasteredUnlessPoisoned(*engine);
    QList<CardSchedulingState> states;
    for (int i = 0; i < 5000; ++i)
        states.append(classifyReviewedState(3, 0));
    // Poisoned states keep their own legacy status: in process and failed.
    states[1234].schedulerState = SchedulerState::legacySM2(states[1234].reviewState);
    // The scheduler state has to be built explicitly before it can be marked. The review state
    // beneath stays intact, with interval 3 and no lapses, and that gives in process.
    states[1234].schedulerState->schemaVersion = kPoison;
    states[4321].reviewState.lapses = 1;
    states[4321].schedulerState = SchedulerState::legacySM2(states[4321].reviewState);
    states[4321].schedulerState->schemaVersion = kPoison;

    const auto statuses = useCase.execute(states, kClassifyNow);
    // The extra one is the opening batch, which does not count against the budget.
    EXPECT_LE(requests(), 1 + ClassifyCardStatusUseCase::fallbackRequestBudget);
    // Halving 5000 down to one takes 13 steps. With two requests a step for each of two bad states
    // that is about 52, far from the thousands that asking card by card would take.
    EXPECT_LT(requests(), 150u);
    ASSERT_EQ(statuses.size(), states.size());
    for (qsizetype i = 0; i < states.size(); ++i) {
        if (i == 1234 || i == 4321)
            continue;
        ASSERT_EQ(statuses.value(states[i].id), CardStatus::mastered) << i;
    }
    EXPECT_EQ(statuses.value(states[1234].id), CardStatus::inProcess);
    EXPECT_EQ(statuses.value(states[4321].id), CardStatus::failed);
    // No request after the first holds more than half of the batch.
    for (std::size_t i = 1; i < engine->batchCalls.size(); ++i)
        EXPECT_LE(engine->batchCalls[i].size(), 2500u);
}

TEST_F(ClassifyCardStatusTest, AnEngineThatFailsEverythingIsAskedWithinTheBudget)
{
    QList<CardSchedulingState> states;
    // Even positions get 30 days and odd ones 2, so the fallback rule gives mastered and in
    // process in turn.
    for (int i = 0; i < 20000; ++i)
        states.append(classifyReviewedState(i % 2 == 0 ? 30 : 2, 0));
    const auto statuses = useCase.execute(states, kClassifyNow);
    // Equality matters here: the budget is used up completely and then no further request is made,
    // however many cards are left.
    EXPECT_EQ(requests(), 1 + ClassifyCardStatusUseCase::fallbackRequestBudget);
    ASSERT_EQ(statuses.size(), states.size());
    // The step is odd, so the samples 0, 997, 1994 and so on cover both kinds of card.
    for (qsizetype i = 0; i < states.size(); i += 997)
        EXPECT_EQ(statuses.value(states[i].id), i % 2 == 0 ? CardStatus::mastered : CardStatus::inProcess);
}

TEST_F(ClassifyCardStatusTest, OneCardAndWholeDecks)
{
    const QUuid deckID = QUuid::createUuid();
    const Flashcard fresh = basicCard(deckID);
    Flashcard lapsed = basicCard(deckID, reviewed(2, kClassifyNow));
    // Two lapses at an interval of 2 days make the fallback answer failed, which differs from the
    // mastered the engine gives later, so the source of each status is visible.
    lapsed.reviewState.lapses = 2;

    EXPECT_EQ(useCase.classify(fresh, kClassifyNow), CardStatus::new_);
    // The unstarted card is answered locally on the single-card path too.
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(useCase.classify(lapsed, kClassifyNow), CardStatus::failed); // engine fails: legacy rule
    EXPECT_EQ(engine->singleCalls.size(), 1u);

    answerMasteredUnlessPoisoned(*engine);
    EXPECT_EQ(useCase.classify(lapsed, kClassifyNow), CardStatus::mastered);
    const auto statuses = useCase.classifyDeck({fresh, lapsed}, kClassifyNow);
    EXPECT_EQ(statuses.value(fresh.id), CardStatus::new_);
    EXPECT_EQ(statuses.value(lapsed.id), CardStatus::mastered);
    // Only the started card is in the request, even though the deck holds two.
    EXPECT_EQ(engine->batchCalls.back(), std::vector<SchedulerState>{SchedulerState::legacySM2(lapsed.reviewState)});
}

} // namespace
