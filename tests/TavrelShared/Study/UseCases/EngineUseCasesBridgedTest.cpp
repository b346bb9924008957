// The learning-engine use cases against the real engine through the bridge.

#include "Engine/BridgedLearningEngine.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"
#include "Study/UseCases/LearningEngineUseCases.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

const QUuid kBridgedDeck = QUuid::createUuid();

Flashcard cardOf(CardType type, ReviewState state)
{
    CardSide front;
    front.blocks.push_back(CardContentBlock::text(QStringLiteral("Q")));
    CardSide back;
    back.blocks.push_back(CardContentBlock::text(QStringLiteral("A")));
    return Flashcard::make(QUuid::createUuid(), kBridgedDeck, std::nullopt, 0, CardDirection::forward, {}, QUuid::createUuid(),
                           type, CardContentDocument::fromLegacySides(front, back), {}, std::move(state));
}

struct EngineUseCasesBridged : ::testing::Test {
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    std::shared_ptr<InMemoryLearningHistoryStore> history = std::make_shared<InMemoryLearningHistoryStore>();
};

TEST_F(EngineUseCasesBridged, CandidatesFromCardsArePlannedAndAnInterruptedPlanIsRecovered)
{
    ReviewState overdue;
    overdue.repetitions = 2;
    overdue.intervalDays = 6;
    overdue.lastReviewedAt = kReferenceNow.addDays(-8);
    overdue.dueDate = kReferenceNow.addDays(-2);
    const QList<Flashcard> cards{cardOf(CardType::basic, {}), cardOf(CardType::cloze, overdue),
                                 cardOf(CardType::multipleChoice, {})};
    const std::vector<LearningSessionCandidate> candidates = BuildStudySessionUseCase::sessionCandidates(cards);

    const SessionPlan plan = SessionPlan::make(kBridgedDeck, StudyPreset::study, 2);
    const PlannedLearningSession planned = BuildPlannedLearningSessionUseCase(engine).execute(plan, candidates, kReferenceNow);
    EXPECT_EQ(planned.planID, plan.id);
    ASSERT_EQ(planned.questions.size(), 2u);
    QSet<QUuid> units;
    for (const Flashcard &card : cards)
        units.insert(card.memoryUnitID);
    for (const PlannedQuestion &question : planned.questions)
        EXPECT_TRUE(units.contains(question.memoryUnitID));

    SessionPlan withQuestions = plan;
    withQuestions.questions = planned.questions;
    const LearningSessionSnapshot snapshot{1, withQuestions, planned.questions, 0, {planned.questions[0].id}, kReferenceNow};
    const RecoveredLearningSession recovered = RecoverLearningSessionUseCase(engine).execute(snapshot);
    EXPECT_EQ(recovered.currentIndex, 1);
    EXPECT_FALSE(recovered.isComplete);
}

TEST_F(EngineUseCasesBridged, AnswersAreDecidedByTheEngineAndPracticeIsRecorded)
{
    const RecordLearningInteractionUseCase record(engine, history);
    const QUuid unit = QUuid::createUuid();
    const QUuid session = QUuid::createUuid();

    LearningInteraction rated{SessionPlan::make(kBridgedDeck, StudyPreset::study, 5), unit, session,
                              StudyQuestionType::revealAndRate, ReviewRating::hard, std::nullopt, std::nullopt, 0,
                              kReferenceNow};
    EXPECT_EQ(record.execute(rated), LearningInteractionDecision::reviewEvent(ReviewRating::hard));
    EXPECT_TRUE(history->practiceAttempts(std::nullopt).empty());

    LearningInteraction typed{SessionPlan::make(kBridgedDeck, StudyPreset::test, 5), unit, session,
                              StudyQuestionType::typedAnswer, std::nullopt, false, 4200, 1, kReferenceNow.addSecs(30)};
    const LearningInteractionDecision decision = record.execute(typed);
    ASSERT_TRUE(std::holds_alternative<LearningInteractionPracticeAttempt>(decision.value));
    const std::vector<PracticeAttempt> attempts = history->practiceAttempts(unit);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].mode, PracticeMode::test);
    EXPECT_EQ(attempts[0].questionType, StudyQuestionType::typedAnswer);
    EXPECT_EQ(attempts[0].isCorrect, false);
    EXPECT_EQ(attempts[0].responseTimeMilliseconds, 4200);
    EXPECT_EQ(attempts[0].hintsUsed, 1);
    EXPECT_EQ(attempts[0].sessionID, session);
    EXPECT_EQ(attempts[0].occurredAt, kReferenceNow.addSecs(30));
}

TEST_F(EngineUseCasesBridged, PlansAreSimulatedUpToTheExam)
{
    DeckStudyPlan plan(StudyPlanScope::deck(kBridgedDeck));
    plan.id = QUuid::createUuid();
    plan.examDate = kReferenceNow.addDays(10);
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    const std::vector<StudyPlanCard> cards{{QUuid::createUuid(), SchedulerState::legacySM2({}), true},
                                           {QUuid::createUuid(), SchedulerState::legacySM2({}), true}};
    const StudyPlanSimulation simulation = SimulateStudyPlanUseCase(engine).execute(plan, cards, kReferenceNow);
    EXPECT_EQ(simulation.daysRemaining, 10);
    EXPECT_EQ(simulation.totalNewCards, 2);

    plan.timezoneID = QStringLiteral("Nowhere/City");
    EXPECT_THROW((void)SimulateStudyPlanUseCase(engine).execute(plan, cards, kReferenceNow.addDays(30)),
                 BridgedLearningEngineError);
}

TEST_F(EngineUseCasesBridged, PersonalOptimisationNeedsEnoughRatingsAndPassesTheEnginesErrorOn)
{
    const OptimizePersonalFSRSUseCase optimize(engine, history);
    try {
        (void)optimize.execute();
        ADD_FAILURE() << "an empty history was optimised";
    } catch (const BridgedLearningEngineError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("insufficientHistory"));
    }

    const ReviewRating pattern[] = {ReviewRating::good, ReviewRating::again, ReviewRating::good, ReviewRating::easy,
                                    ReviewRating::hard, ReviewRating::good};
    for (int unit = 0; unit < 8; ++unit) {
        const QUuid unitID = QUuid::createUuid();
        QDateTime at = kReferenceNow.addDays(-90);
        for (int k = 0; k < 6; ++k) {
            ReviewEvent event;
            event.id = QUuid::createUuid();
            event.memoryUnitID = unitID;
            event.rating = pattern[(unit + k) % 6];
            event.occurredAt = at;
            history->appendReviewEvent(event);
            at = at.addDays(1 + k * (unit % 3 + 1));
        }
    }
    const std::vector<double> parameters = optimize.execute();
    EXPECT_FALSE(parameters.empty());
}

} // namespace
