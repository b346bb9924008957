/*
 * These tests drive the bridged engine through its public calls and check what comes back, from
 * the first schedule to concurrent use. A fixture gives most tests an engine of their own, and
 * states made by one call are fed to the next, so scheduling, classifying and planning are checked
 * as a chain. The envelope tests skip the engine and hand reply text or decoded wire values
 * straight to the mapping code. The request counter is read through the class and not through an
 * object, so tests compare it with a value taken at their own start.
 */
#include "Engine/BridgedLearningEngine.h"
#include "Engine/EngineEnvelope.h"
#include "Foundation/DecodingError.h"
#include "Library/ReviewState.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

// Fixed identifiers keep each run the same. The three units differ in their last digit alone, so a
// unit mixed up with another shows clearly in a failure message.
const QUuid kDeck = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
const QUuid kUnitA = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000A}"));
const QUuid kUnitB = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000B}"));
const QUuid kUnitC = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000C}"));

// The starting point of most SM-2 checks: a state without reviews, wrapped in the form the engine
// takes.
SchedulerState newSM2()
{
    return SchedulerState::legacySM2(ReviewState::newState());
}

// Runs the call and hands back the engine error it throws, so that a test can check several of its
// properties. Exceptions of other types are not caught here and fail the test by themselves. When
// nothing is thrown the failure is recorded without stopping the test, and the value returned
// afterwards merely lets the caller's checks go on.
template <typename Call>
BridgedLearningEngineError engineErrorOf(Call &&call)
{
    try {
        call();
    } catch (const BridgedLearningEngineError &error) {
        return error;
    }
    ADD_FAILURE() << "no engine error";
    return BridgedLearningEngineError::invalidNativeResponse();
}

class BridgedLearningEngineTest : public ::testing::Test {
protected:
    BridgedLearningEngine engine;
};

// Pins one SM-2 step exactly: a new card rated good gets 3 days, so it falls due at the reference
// time plus 3 days. The FSRS step is checked loosely, for its algorithm, a positive interval and a
// payload that is an object.
TEST_F(BridgedLearningEngineTest, SchedulesThroughTheRealEngine)
{
    EXPECT_EQ(engine.engineVersion(), "0.1.0");
    const LearningScheduleResult result = engine.schedule(newSM2(), ReviewRating::good, kReferenceNow, "UTC", 0.9, {});
    EXPECT_TRUE(BridgedLearningEngine::codersCreated());
    EXPECT_EQ(result.state.scheduler, SchedulerDescriptor::sm2v1());
    EXPECT_EQ(result.intervalDays, 3);
    EXPECT_EQ(result.state.lastReviewedAt, kReferenceNow);
    EXPECT_EQ(result.state.dueAt, kReferenceNow.addDays(3));

    // Only the descriptor is set here; the payload and dates stay at their defaults, which the
    // engine has to accept as the start of an FSRS card.
    SchedulerState fsrs;
    fsrs.scheduler = SchedulerDescriptor::fsrs6();
    const LearningScheduleResult first = engine.schedule(fsrs, ReviewRating::easy, kReferenceNow, "Europe/Berlin", 0.9, {});
    EXPECT_EQ(first.state.scheduler.algorithmID, SchedulerAlgorithmID::fsrs);
    EXPECT_GT(first.intervalDays, 0);
    ASSERT_TRUE(first.state.payload.objectValue());
}

// An unknown time zone and too short a history both have to arrive as errors of the engine kind,
// with the description equal to the engine's own message. The time zone's code is only required to
// be present, while the history error is pinned word for word: an empty list is below the 20
// ratings needed.
TEST_F(BridgedLearningEngineTest, EngineErrorsKeepTheirCodeAndMessage)
{
    const auto error = engineErrorOf([&] { (void)engine.schedule(newSM2(), ReviewRating::good, kReferenceNow, "Nowhere/City", 0.9, {}); });
    EXPECT_EQ(error.kind(), BridgedLearningEngineError::Kind::engine);
    EXPECT_FALSE(error.code().isEmpty());
    EXPECT_EQ(error.description(), error.message());
    const auto history = engineErrorOf([&] { (void)engine.optimizeFSRS({}); });
    EXPECT_EQ(history.code(), "insufficientHistory");
    EXPECT_EQ(history.description(), "at least 20 explicit review ratings are required for personal optimization");
}

// JSON has no form for NaN or infinity, so such a value must stop the call while the request is
// being written. The cases place it in the retention, in the parameter list and inside the state's
// payload. The unchanged counter proves that none of the three calls got as far as a request.
TEST_F(BridgedLearningEngineTest, NumbersJSONCannotHoldFailBeforeTheEngineIsCalled)
{
    const auto before = BridgedLearningEngine::requestCount();
    EXPECT_THROW((void)engine.schedule(newSM2(), ReviewRating::good, kReferenceNow, "UTC", std::nan(""), {}), EncodingError);
    EXPECT_THROW((void)engine.classifyState(newSM2(), kReferenceNow, 0.9, {1.0, INFINITY}), EncodingError);
    ReviewState broken;
    broken.easeFactor = -INFINITY;
    EXPECT_THROW((void)engine.schedule(SchedulerState::legacySM2(broken), ReviewRating::good, kReferenceNow, "UTC", 0.9, {}),
                 EncodingError);
    EXPECT_EQ(BridgedLearningEngine::requestCount(), before);
}

// An empty batch has its answer already and must cost no request, while a batch of several states
// costs one.
TEST_F(BridgedLearningEngineTest, ClassifiesOneOrManyAndAnEmptyBatchSendsNothing)
{
    const auto before = BridgedLearningEngine::requestCount();
    EXPECT_TRUE(engine.classifyStates({}, kReferenceNow, 0.9, {}).empty());
    EXPECT_EQ(BridgedLearningEngine::requestCount(), before);

    EXPECT_EQ(engine.classifyState(newSM2(), kReferenceNow, 0.9, {}), CardStatus::new_);
    const SchedulerState scheduled = engine.schedule(newSM2(), ReviewRating::again, kReferenceNow, "UTC", 0.9, {}).state;
    const auto statuses = engine.classifyStates({newSM2(), scheduled, newSM2()}, kReferenceNow, 0.9, {});
    // The three requests are one classifyState, one schedule and one classifyStates; the last
    // counts once although it carries three states. The comparison call further down comes after
    // this check and so does not disturb it.
    EXPECT_EQ(BridgedLearningEngine::requestCount(), before + 3);
    // The size has to be asserted, not just expected, because the next lines index into the
    // vector.
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], CardStatus::new_);
    EXPECT_EQ(statuses[1], engine.classifyState(scheduled, kReferenceNow, 0.9, {}));
}

// The plan is made for 2 but then given three questions by hand, so that a recovery with two
// answered units still has one left to ask.
SessionPlan planWithQuestions(StudyPreset preset)
{
    SessionPlan plan = SessionPlan::make(kDeck, preset, 2);
    plan.questions = {PlannedQuestion{kUnitA, kUnitA, StudyQuestionType::revealAndRate},
                      PlannedQuestion{kUnitB, kUnitB, StudyQuestionType::revealAndRate},
                      PlannedQuestion{kUnitC, kUnitC, StudyQuestionType::revealAndRate}};
    return plan;
}

// Follows a session through planning, deciding what an answer counts as, and recovery from a
// snapshot.
TEST_F(BridgedLearningEngineTest, SessionOperations)
{
    const SessionPlan plan = SessionPlan::make(kDeck, StudyPreset::study, 2);
    // Three candidates compete for a plan made for 2, so planning has to cut the list to two
    // questions. The test checks the count and leaves open which two are taken.
    const std::vector<LearningSessionCandidate> candidates{
        {kUnitA, kUnitA, std::nullopt, true, QStringLiteral("new"), {}, {StudyQuestionType::revealAndRate}},
        {kUnitB, kUnitB, kReferenceNow.addDays(-1), false, QStringLiteral("inProcess"), {}, {}},
        {kUnitC, kUnitC, kReferenceNow.addDays(-2), false, QStringLiteral("failed"), {}, {}},
    };
    const PlannedLearningSession planned = engine.planSession(plan, candidates, kReferenceNow);
    EXPECT_EQ(planned.planID, plan.id);
    EXPECT_EQ(planned.questions.size(), 2u);

    LearningInteraction interaction{plan, kUnitA, kUnitB, StudyQuestionType::revealAndRate, ReviewRating::hard,
                                    std::nullopt, std::nullopt, 0, kReferenceNow};
    EXPECT_EQ(engine.decideInteraction(interaction), LearningInteractionDecision::reviewEvent(ReviewRating::hard));
    // The same interaction is reused under the test preset. Its hard rating is still set, yet the
    // result must now be a practice attempt and not a review, so the plan's preset and the
    // question type matter and not the rating alone.
    interaction.plan = SessionPlan::make(kDeck, StudyPreset::test, 2);
    interaction.questionType = StudyQuestionType::typedAnswer;
    interaction.isCorrect = true;
    interaction.hintsUsed = 1;
    const auto practice = engine.decideInteraction(interaction);
    // std::get throws when the variant holds another alternative, so the kind is asserted first
    // and a wrong decision gives a readable failure.
    ASSERT_TRUE(std::holds_alternative<LearningInteractionDecision::PracticeAttemptCase>(practice.value));
    const auto &attempt = std::get<LearningInteractionDecision::PracticeAttemptCase>(practice.value);
    EXPECT_EQ(attempt.questionType, StudyQuestionType::typedAnswer);
    EXPECT_EQ(attempt.isCorrect, true);
    EXPECT_EQ(attempt.hintsUsed, 1);
    EXPECT_EQ(attempt.mode, "test");

    const SessionPlan withQuestions = planWithQuestions(StudyPreset::study);
    // The stored index is 0, but units A and B are listed as answered, so recovery must move on to
    // index 2, the question for unit C. The last check turns this round: with a stored index of 2
    // and nothing answered it goes back to 0. The answered units decide, not the stored index.
    const LearningSessionSnapshot snapshot{1, withQuestions, withQuestions.questions, 0, {kUnitA, kUnitB}, kReferenceNow};
    const RecoveredLearningSession recovered = engine.recoverSession(snapshot);
    EXPECT_EQ(recovered.currentIndex, 2);
    EXPECT_FALSE(recovered.isComplete);
    EXPECT_EQ(recovered.plan, withQuestions);
    EXPECT_EQ(engine.recoverSession({1, withQuestions, withQuestions.questions, 2, {}, kReferenceNow}).currentIndex, 0);
}

// Simulates and then plans a deck with one new card and one that is overdue, with the exam 14 days
// after the reference time.
TEST_F(BridgedLearningEngineTest, StudyPlanOperations)
{
    DeckStudyPlan plan(StudyPlanScope::deck(kDeck));
    plan.id = kUnitC;
    plan.examDate = kReferenceNow.addDays(14);
    plan.timezoneID = QStringLiteral("UTC");
    plan.restDays = {6};
    // Rated good five days before the reference time, this card gets the 3-day interval of a first
    // good review, so it was due two days before the reference time.
    const SchedulerState due = engine.schedule(newSM2(), ReviewRating::good, kReferenceNow.addDays(-5), "UTC", 0.9, {}).state;
    const std::vector<StudyPlanCard> cards{{kUnitA, newSM2(), true}, {kUnitB, due, false}};

    const StudyPlanSimulation simulation = engine.simulateStudyPlan(plan, cards, kReferenceNow);
    EXPECT_EQ(simulation.daysRemaining, 14);
    EXPECT_FALSE(simulation.days.empty());
    EXPECT_EQ(simulation.totalNewCards, 1);

    std::vector<DayCapacity> capacities;
    // Builds one capacity for each of the 14 days from the reference date up to the exam. A rest
    // day gets 0.0 and other days 1.0. QDate numbers the weekdays from Monday as 1 to Sunday as 7,
    // and the optional has to be tested before it is read.
    for (int offset = 0; offset < 14; ++offset) {
        const QDate date = kReferenceNow.date().addDays(offset);
        const LocalDate day{date.year(), date.month(), date.day()};
        const auto weekday = weekdayFromRawValue(date.dayOfWeek());
        capacities.push_back(DayCapacity::forDay(day, weekday && plan.isRestDay(*weekday) ? 0.0 : 1.0));
    }
    const StudyPlanDay day = engine.planStudyPlanDay(plan, cards, capacities, kReferenceNow);
    EXPECT_EQ(day.localDate, "2026-03-10");
    EXPECT_FALSE(day.items.empty());
    // What the day could not place is the quota less what was selected, so the three figures must
    // stay consistent whatever the quota is.
    EXPECT_EQ(day.unscheduledNew, day.plannedNewQuota - day.selectedNewCount);
}

// The caller carries the run from one command to the next: start is given none and returns one,
// and pause receives that run. With the pause 60 seconds after the start, the snapshot must report
// 60 elapsed seconds.
TEST_F(BridgedLearningEngineTest, PomodoroWithoutARunStartsOne)
{
    const PomodoroTransition started = engine.apply(PomodoroCommand::start, std::nullopt, std::nullopt, kReferenceNow);
    ASSERT_TRUE(started.run);
    EXPECT_TRUE(started.snapshot.isRunning);
    EXPECT_EQ(started.run->startedAt, kReferenceNow);
    const PomodoroTransition paused = engine.apply(PomodoroCommand::pause, std::nullopt, started.run, kReferenceNow.addSecs(60));
    ASSERT_TRUE(paused.run);
    EXPECT_TRUE(paused.snapshot.isPaused);
    EXPECT_EQ(paused.snapshot.elapsedSeconds, 60);
}

// Checks how a raw reply is sorted into a result, an engine error, an invalid response or a
// decoding failure.
TEST(EngineEnvelope, RepliesMapToResultsAndErrors)
{
    struct Case {
        const char *reply;
        enum { result, engineError, invalid, decoding } outcome;
    };
    // An error object wins even when a result stands beside it, and a reply with neither is
    // invalid. Another schema version or an additional member does no harm. A missing engine
    // version, a version given as text, an error without its message and text that is not JSON
    // fail already while decoding.
    const Case cases[] = {
        {R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"status":"new"},"error":null})", Case::result},
        {R"({"schemaVersion":2,"engineVersion":"any text","result":{"status":"new"},"extra":[1]})", Case::result},
        {R"({"schemaVersion":1,"engineVersion":"x","result":{"status":"new"},"error":{"code":"c","message":"m"}})",
         Case::engineError},
        {R"({"schemaVersion":1,"engineVersion":"x","result":null,"error":{"code":"c","message":"m"}})", Case::engineError},
        {R"({"schemaVersion":1,"engineVersion":"x","result":null})", Case::invalid},
        {R"({"schemaVersion":1,"engineVersion":"x","error":null})", Case::invalid},
        {R"({"schemaVersion":1,"result":{"status":"new"}})", Case::decoding},
        {R"({"schemaVersion":"1","engineVersion":"x","result":{}})", Case::decoding},
        {R"({"schemaVersion":1,"engineVersion":"x","error":{"code":"c"}})", Case::decoding},
        {R"(not json)", Case::decoding},
        {"", Case::decoding},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        try {
            const EngineEnvelope envelope = decodeEngineEnvelope(c.reply);
            const auto &result = envelopeResult(envelope);
            EXPECT_EQ(c.outcome, Case::result);
            EXPECT_EQ(result["status"], "new");
        } catch (const BridgedLearningEngineError &error) {
            if (c.outcome == Case::engineError) {
                EXPECT_EQ(error.kind(), BridgedLearningEngineError::Kind::engine);
                EXPECT_EQ(error.code(), "c");
                EXPECT_EQ(error.description(), "m");
            } else {
                // Any other case that lands in this handler has to be an invalid one, so a reply
                // expected to give a result or a decoding failure is reported here as a mismatch.
                EXPECT_EQ(c.outcome, Case::invalid);
                EXPECT_EQ(error.kind(), BridgedLearningEngineError::Kind::invalidNativeResponse);
                EXPECT_EQ(error.description(), "LearningEngine returned an invalid response.");
            }
        } catch (const DecodingError &) {
            EXPECT_EQ(c.outcome, Case::decoding);
        }
    }
}

// Reuses one wire value and changes it step by step, so each check depends on the fields left over
// from the one before.
TEST(EngineEnvelope, InteractionDecisionsMapByKindRatingAndQuestionType)
{
    const SessionPlan testPlan = SessionPlan::make(kDeck, StudyPreset::test, 2);
    InteractionDecisionWire wire;
    wire.kind = QStringLiteral("reviewEvent");
    wire.rating = ReviewRating::easy;
    EXPECT_EQ(BridgedLearningEngine::decision(wire, testPlan), LearningInteractionDecision::reviewEvent(ReviewRating::easy));

    // The kind still says reviewEvent, but without a rating the question type decides and the
    // answer becomes a practice attempt. The wire names no mode, so the plan's preset supplies
    // "test", and the hints count as 0.
    wire.rating.reset();
    wire.questionType = StudyQuestionType::cloze;
    const auto practice = BridgedLearningEngine::decision(wire, testPlan);
    EXPECT_EQ(practice, (LearningInteractionDecision{LearningInteractionDecision::PracticeAttemptCase{
                            QStringLiteral("test"), StudyQuestionType::cloze, std::nullopt, std::nullopt, 0}}));
    wire.kind = QStringLiteral("practiceAttempt");
    wire.rating = ReviewRating::good; // a rating on another kind does not make a review
    wire.mode = QStringLiteral("drill");
    wire.hintsUsed = 3;
    const auto named = std::get<LearningInteractionDecision::PracticeAttemptCase>(
        BridgedLearningEngine::decision(wire, testPlan).value);
    // A mode named on the wire goes before the plan's preset: the result is "drill" although the
    // plan is a test.
    EXPECT_EQ(named.mode, "drill");
    EXPECT_EQ(named.hintsUsed, 3);

    // With no question type left, and a kind that is not a review, nothing can be built and the
    // decision must be refused.
    wire.questionType.reset();
    EXPECT_EQ(engineErrorOf([&] { (void)BridgedLearningEngine::decision(wire, testPlan); }).kind(),
              BridgedLearningEngineError::Kind::invalidNativeResponse);
}

// Eight threads share one const engine and each makes 80 calls, 640 in all. Every answer must
// equal the one computed beforehand on a single thread.
TEST(BridgedLearningEngineConcurrency, CallsFromSeveralThreadsAnswerAsOne)
{
    const BridgedLearningEngine engine;
    const LearningScheduleResult expected = engine.schedule(newSM2(), ReviewRating::good, kReferenceNow, "UTC", 0.9, {});
    std::vector<std::thread> threads;
    // Each thread writes to its own element, so no lock is needed. The vector gets its full size
    // before the first thread starts and is not resized later, which keeps the elements in place.
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        // The index is copied because the loop goes on changing it while the thread runs. The rest
        // is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // An exception that leaves a thread's function ends the whole program, so it is
                // counted as a wrong answer instead.
                try {
                    if (engine.schedule(newSM2(), ReviewRating::good, kReferenceNow, "UTC", 0.9, {}) != expected)
                        ++wrong[t];
                    if (engine.classifyStates({newSM2()}, kReferenceNow, 0.9, {}) != std::vector<CardStatus>{CardStatus::new_})
                        ++wrong[t];
                } catch (...) {
                    ++wrong[t];
                }
            }
        });
    }
    // The joins must come before the counts are read, since only then are all writes finished.
    // Destroying a thread that was not joined would also end the program.
    for (auto &thread : threads)
        thread.join();
    for (int count : wrong)
        EXPECT_EQ(count, 0);
}

} // namespace
