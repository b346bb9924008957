// Card status classification against the real learning engine through the bridge.

#include "Engine/BridgedLearningEngine.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "TestValues.h"

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

// Builds a card whose dates agree with its interval: last reviewed intervalDays before the
// reference time and due exactly then. In the tests below, 30 days without lapses comes out as
// mastered, 3 days as in process, and 3 days with lapses as failed.
CardSchedulingState reviewedCard(std::int64_t intervalDays, std::int64_t lapses)
{
    CardSchedulingState state;
    state.id = QUuid::createUuid();
    state.memoryUnitID = QUuid::createUuid();
    state.reviewState.repetitions = 2;
    state.reviewState.intervalDays = intervalDays;
    state.reviewState.lapses = lapses;
    state.reviewState.lastReviewedAt = kReferenceNow.addDays(-intervalDays);
    state.reviewState.dueDate = kReferenceNow;
    return state;
}

// A card whose scheduler state the engine cannot read: a payload count that is text.
CardSchedulingState unreadableCard(std::int64_t lapses)
{
    // The ordinary review state stays intact and only the scheduler state is broken, so a legacy
    // status can still be worked out from the interval and lapses.
    CardSchedulingState state = reviewedCard(3, lapses);
    SchedulerState broken = SchedulerState::legacySM2(state.reviewState);
    broken.payload = JSONValue::object({{QStringLiteral("repetitions"), JSONValue::string(QStringLiteral("two"))},
                                        {QStringLiteral("lapses"), JSONValue::integer(0)}});
    state.schedulerState = broken;
    return state;
}

class ClassifyCardStatusEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    ClassifyCardStatusUseCase useCase{engine, 0.9};
};

TEST_F(ClassifyCardStatusEngineTest, OneRequestClassifiesTheWholeDeck)
{
    // A card without any review counts as new. It still needs an id, because the results are
    // looked up by id.
    CardSchedulingState fresh;
    fresh.id = QUuid::createUuid();
    const CardSchedulingState learning = reviewedCard(3, 0);
    const CardSchedulingState lapsed = reviewedCard(3, 2);
    const CardSchedulingState known = reviewedCard(30, 0);

    // The counter is static and keeps growing across engines and tests, so only the difference
    // around the call is meaningful.
    const auto before = BridgedLearningEngine::requestCount();
    const auto statuses = useCase.execute({fresh, learning, lapsed, known}, kReferenceNow);
    EXPECT_EQ(BridgedLearningEngine::requestCount() - before, 1u);
    EXPECT_EQ(statuses.value(fresh.id), CardStatus::new_);
    EXPECT_EQ(statuses.value(learning.id), CardStatus::inProcess);
    EXPECT_EQ(statuses.value(lapsed.id), CardStatus::failed);
    EXPECT_EQ(statuses.value(known.id), CardStatus::mastered);
}

TEST_F(ClassifyCardStatusEngineTest, UnreadableStatesInALargeDeckCostBoundedRequestsAndTakeTheLegacyStatus)
{
    // The engine refuses a whole batch for one state it cannot read.
    EXPECT_THROW((void)engine->classifyStates({unreadableCard(0).engineState()}, kReferenceNow, 0.9, {}),
                 BridgedLearningEngineError);

    // Every third card, starting at index 0, gets 30 days and the others 3. Indexes 17 and 2900
    // both leave remainder 2, so the unreadable cards replace two in-process ones.
    QList<CardSchedulingState> deck;
    for (int i = 0; i < 3000; ++i)
        deck.append(reviewedCard(i % 3 == 0 ? 30 : 3, 0));
    deck[17] = unreadableCard(0); // legacy: in process
    deck[2900] = unreadableCard(1); // legacy: failed

    const auto before = BridgedLearningEngine::requestCount();
    const auto statuses = useCase.execute(deck, kReferenceNow);
    const auto requests = BridgedLearningEngine::requestCount() - before;
    // One request for the whole deck, plus at most the fixed budget spent on working around the
    // refused batch.
    EXPECT_LE(requests, 1 + ClassifyCardStatusUseCase::fallbackRequestBudget);
    EXPECT_LT(requests, 60u); // two unreadable states: a few dozen requests, not one per card
    // Looking up a missing id returns a default value instead of failing, so the size check makes
    // sure no card was dropped.
    ASSERT_EQ(statuses.size(), deck.size());
    EXPECT_EQ(statuses.value(deck[17].id), CardStatus::inProcess);
    EXPECT_EQ(statuses.value(deck[2900].id), CardStatus::failed);
    // The other 2998 cards must get the statuses they would have had without the two unreadable
    // ones; the index is printed on failure.
    for (qsizetype i = 0; i < deck.size(); ++i) {
        if (i == 17 || i == 2900)
            continue;
        ASSERT_EQ(statuses.value(deck[i].id), i % 3 == 0 ? CardStatus::mastered : CardStatus::inProcess) << i;
    }
}

} // namespace
