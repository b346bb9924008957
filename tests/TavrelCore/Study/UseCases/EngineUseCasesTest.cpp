/*
 * Checks the thin use cases that stand between the app and the learning engine, plus the
 * conversion of cards into session candidates. An interaction goes to the engine first, and only a
 * decision for a practice attempt is then written to the history. Optimisation runs the other way,
 * reading reviews from the history and handing them to the engine grouped by memory unit. The
 * doubles are shared pointers that the tests keep, so they can set answers beforehand and inspect
 * what arrived afterwards.
 */
#include "SessionTestFixtures.h"

#include "LearningHistory/LearningHistoryStore.h"
#include "Study/LearningEngine.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"
#include "Study/UseCases/LearningEngineUseCases.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QDateTime kEngineUseCasesNow = instant("2026-03-01T12:00:00Z");

// Answers decideInteraction with a set decision and records what reaches the engine.
class ScriptedUseCaseEngine final : public LearningEngine {
public:
    // While this is empty, decideInteraction throws, which is how a test simulates an engine
    // failure.
    std::optional<LearningInteractionDecision> decision;
    // Mutable because the engine interface is const, yet the double has to record its calls.
    mutable std::vector<FSRSOptimizationHistory> optimized;
    mutable int optimizeCalls = 0;

    QString engineVersion() const override { return QStringLiteral("scripted"); }
    LearningScheduleResult schedule(const SchedulerState &, ReviewRating, const QDateTime &, const QString &, double,
                                    const std::vector<double> &) const override
    {
        // Calls no test should reach throw logic_error, while deliberate refusals throw
        // runtime_error. Neither type derives from the other, so a stray call cannot satisfy a
        // test that expects runtime_error.
        throw std::logic_error("unused");
    }
    PlannedLearningSession planSession(const SessionPlan &, const std::vector<LearningSessionCandidate> &,
                                       const QDateTime &) const override
    {
        throw std::runtime_error("plan refused");
    }
    LearningInteractionDecision decideInteraction(const LearningInteraction &) const override
    {
        if (!decision)
            throw std::runtime_error("no decision");
        return *decision;
    }
    RecoveredLearningSession recoverSession(const LearningSessionSnapshot &) const override
    {
        throw std::runtime_error("recover refused");
    }
    StudyPlanSimulation simulateStudyPlan(const DeckStudyPlan &, const std::vector<StudyPlanCard> &,
                                          const QDateTime &) const override
    {
        throw std::runtime_error("simulation refused");
    }
    StudyPlanDay planStudyPlanDay(const DeckStudyPlan &, const std::vector<StudyPlanCard> &,
                                  const std::vector<DayCapacity> &, const QDateTime &) const override
    {
        throw std::logic_error("unused");
    }
    std::vector<double> optimizeFSRS(const std::vector<FSRSOptimizationHistory> &histories) const override
    {
        ++optimizeCalls;
        // Each call replaces the record, so a test sees only the histories of the latest call,
        // while the counter keeps adding up.
        optimized = histories;
        return {0.5, 1.5};
    }
    CardStatus classifyState(const SchedulerState &, const QDateTime &, double,
                             const std::vector<double> &) const override
    {
        throw std::logic_error("unused");
    }
};

// A history whose practice appends fail.
class RefusingHistory final : public LearningHistoryStore {
public:
    void appendReviewEvent(const ReviewEvent &) override {}
    // This is the one operation that fails. The other appends silently drop their event and the
    // reads return nothing.
    void appendPracticeAttempt(const PracticeAttempt &) override { throw std::runtime_error("disk full"); }
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &) override {}
    std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &) const override { return {}; }
    std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &) const override { return {}; }
    std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &) const override { return {}; }
};

// Both identifiers are new on every call, so a test that compares them later has to keep the
// returned object.
LearningInteraction interactionAt(const QDateTime &at)
{
    LearningInteraction interaction;
    interaction.memoryUnitID = QUuid::createUuid();
    interaction.sessionID = QUuid::createUuid();
    interaction.questionType = StudyQuestionType::typedAnswer;
    interaction.occurredAt = at;
    return interaction;
}

// The answer is always correct with 2 hints; only the mode and the response time vary.
LearningInteractionDecision practiceDecision(const QString &mode, std::optional<std::int64_t> responseTime)
{
    return {LearningInteractionPracticeAttempt{mode, StudyQuestionType::typedAnswer, true, responseTime, 2}};
}

TEST(RecordLearningInteraction, PracticeDecisionsAreRecordedWithTheirModeReadExactly)
{
    // Only the exact text "test" selects test mode. "Test" and the empty string are not errors but
    // fall back to practice.
    const struct {
        const char *mode;
        PracticeMode expected;
    } cases[] = {{"test", PracticeMode::test},
                 {"Test", PracticeMode::practice},
                 {"", PracticeMode::practice},
                 {"practice", PracticeMode::practice}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // A new engine and store for each row keep the attempt count at exactly one.
        auto engine = std::make_shared<ScriptedUseCaseEngine>();
        auto history = std::make_shared<InMemoryLearningHistoryStore>();
        engine->decision = practiceDecision(QString::fromLatin1(c.mode), 840);
        const LearningInteraction interaction = interactionAt(kEngineUseCasesNow);

        const LearningInteractionDecision decision =
            RecordLearningInteractionUseCase(engine, history).execute(interaction);
        // The caller gets the engine's decision back unaltered, besides the attempt being stored.
        EXPECT_EQ(decision, *engine->decision);
        const std::vector<PracticeAttempt> attempts = history->practiceAttempts(std::nullopt);
        ASSERT_EQ(attempts.size(), 1u);
        const PracticeAttempt &attempt = attempts.front();
        EXPECT_EQ(attempt.schemaVersion, 1);
        EXPECT_EQ(attempt.mode, c.expected);
        // Identifiers and time come from the interaction, while correctness, response time and
        // hints come from the decision.
        EXPECT_EQ(attempt.memoryUnitID, interaction.memoryUnitID);
        EXPECT_EQ(attempt.sessionID, interaction.sessionID);
        EXPECT_EQ(attempt.occurredAt, kEngineUseCasesNow);
        EXPECT_EQ(attempt.questionType, StudyQuestionType::typedAnswer);
        EXPECT_EQ(attempt.isCorrect, true);
        EXPECT_EQ(attempt.responseTimeMilliseconds, 840);
        EXPECT_EQ(attempt.hintsUsed, 2);
    }
}

TEST(RecordLearningInteraction, EachAttemptHasItsOwnIdentityAndAMissingTimeStaysAbsent)
{
    auto engine = std::make_shared<ScriptedUseCaseEngine>();
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    engine->decision = practiceDecision(QStringLiteral("practice"), std::nullopt);
    // One instance handles both interactions, so the differing identifiers below must be made per
    // attempt and not once per use case.
    const RecordLearningInteractionUseCase useCase(engine, history);
    (void)useCase.execute(interactionAt(kEngineUseCasesNow));
    (void)useCase.execute(interactionAt(kEngineUseCasesNow.addSecs(5)));

    const std::vector<PracticeAttempt> attempts = history->practiceAttempts(std::nullopt);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_NE(attempts[0].id, attempts[1].id);
    EXPECT_EQ(attempts[0].occurredAt, kEngineUseCasesNow);
    EXPECT_EQ(attempts[1].occurredAt, kEngineUseCasesNow.addSecs(5));
    // A missing time must stay empty, since a 0 would read as an instant answer.
    EXPECT_FALSE(attempts[0].responseTimeMilliseconds);
}

TEST(RecordLearningInteraction, RatedReviewsAndFailuresRecordNothing)
{
    auto engine = std::make_shared<ScriptedUseCaseEngine>();
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    const RecordLearningInteractionUseCase useCase(engine, history);

    // A rated review is only passed back. Neither kind of history entry is written here, so
    // recording the review is left to the caller.
    engine->decision = LearningInteractionDecision::reviewEvent(ReviewRating::hard);
    EXPECT_EQ(useCase.execute(interactionAt(kEngineUseCasesNow)), *engine->decision);
    EXPECT_TRUE(history->practiceAttempts(std::nullopt).empty());
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());

    // With no decision the engine throws before anything can be stored, so the history has to stay
    // empty.
    engine->decision.reset();
    EXPECT_THROW((void)useCase.execute(interactionAt(kEngineUseCasesNow)), std::runtime_error);
    EXPECT_TRUE(history->practiceAttempts(std::nullopt).empty());

    engine->decision = practiceDecision(QStringLiteral("test"), 100);
    // Here the decision succeeds but storing it fails. The error must reach the caller, who then
    // gets no decision and is not misled into thinking the attempt was kept.
    EXPECT_THROW((void)RecordLearningInteractionUseCase(engine, std::make_shared<RefusingHistory>())
                     .execute(interactionAt(kEngineUseCasesNow)),
                 std::runtime_error);
}

TEST(OptimizePersonalFSRS, ReviewsAreGroupedPerMemoryUnitInHistoryOrder)
{
    auto engine = std::make_shared<ScriptedUseCaseEngine>();
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    const OptimizePersonalFSRSUseCase useCase(engine, history);

    // An empty history is not a special case: the engine is still called, with an empty list, and
    // its result is returned.
    EXPECT_EQ(useCase.execute(), (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(engine->optimizeCalls, 1);
    EXPECT_TRUE(engine->optimized.empty());

    const QUuid units[] = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    const ReviewRating ratings[] = {ReviewRating::again, ReviewRating::good, ReviewRating::easy};
    // The events of the three units are interleaved. Event 4, for example, belongs to unit 1, is
    // rated good and happens 4 seconds after the start.
    for (int i = 0; i < 9; ++i) {
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = units[i % 3];
        event.rating = ratings[(i / 3) % 3];
        event.occurredAt = kEngineUseCasesNow.addSecs(i);
        history->appendReviewEvent(event);
    }
    (void)useCase.execute();
    ASSERT_EQ(engine->optimized.size(), 3u);
    for (const FSRSOptimizationHistory &unit : engine->optimized) {
        // The groups may arrive in any order, so each is found by its identifier. An unknown one
        // gives index 3, which the assertion below rejects before it is used further.
        const auto index = std::find(std::begin(units), std::end(units), unit.memoryUnitID) - std::begin(units);
        SCOPED_TRACE(index);
        ASSERT_LT(index, 3);
        ASSERT_EQ(unit.reviews.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(unit.reviews[static_cast<std::size_t>(k)].rating, ratings[k]);
            // The k-th review of a unit was event index + 3 * k, so unit 1 has the offsets 1, 4
            // and 7 seconds. This fails if grouping disturbs the order.
            EXPECT_EQ(unit.reviews[static_cast<std::size_t>(k)].occurredAt, kEngineUseCasesNow.addSecs(index + 3 * k));
        }
    }
}

TEST(ForwardingEngineUseCases, EngineErrorsPassThroughUnchanged)
{
    auto engine = std::make_shared<ScriptedUseCaseEngine>();
    // Each call should let the engine's own runtime_error through, neither swallowing it nor
    // turning it into an empty result.
    EXPECT_THROW((void)BuildPlannedLearningSessionUseCase(engine).execute(SessionPlan{}, {}, kEngineUseCasesNow), std::runtime_error);
    EXPECT_THROW((void)RecoverLearningSessionUseCase(engine).execute(LearningSessionSnapshot{}), std::runtime_error);
    EXPECT_THROW((void)SimulateStudyPlanUseCase(engine).execute(DeckStudyPlan{}, {}, kEngineUseCasesNow), std::runtime_error);
}

TEST(SessionCandidates, EachCardBecomesOneCandidateWithItsCategoryAndQuestionTypes)
{
    using Q = StudyQuestionType;
    // Lapses without any review are contradictory on purpose: the card must still count as new and
    // not as failed.
    ReviewState lapsedNeverReviewed;
    lapsedNeverReviewed.lapses = 3;
    struct Case {
        const char *name;
        CardType type;
        ReviewState state;
        const char *category;
        std::vector<Q> questionTypes;
    };
    // The intervals straddle the limit of 21 days: 21 is mastered despite 4 lapses, while 20 is
    // failed with one lapse and in process with none. Question types are listed in order, from the
    // one closest to the card type down to revealAndRate, which every card supports.
    const std::vector<Case> cases = {
        {"never reviewed with lapses", CardType::basic, lapsedNeverReviewed, "new", {Q::typedAnswer, Q::revealAndRate}},
        {"interval 21 with lapses", CardType::cloze, reviewedState(21, 4, kEngineUseCasesNow), "mastered",
         {Q::cloze, Q::typedAnswer, Q::revealAndRate}},
        {"interval 20 without lapse", CardType::multipleChoice, reviewedState(20, 0, kEngineUseCasesNow), "inProcess",
         {Q::multipleChoice, Q::revealAndRate}},
        {"interval 20 with a lapse", CardType::typedAnswer, reviewedState(20, 1, kEngineUseCasesNow), "failed",
         {Q::typedAnswer, Q::revealAndRate}},
        {"reverse", CardType::basicReverse, reviewedState(2, 0, std::nullopt), "inProcess",
         {Q::typedAnswer, Q::revealAndRate}},
        {"image", CardType::imageBased, ReviewState{}, "new", {Q::typedAnswer, Q::revealAndRate}},
    };
    QList<Flashcard> cards;
    for (const Case &c : cases) {
        Flashcard card = tavrel::testing::card(QUuid::createUuid(), c.type, {"Q"}, {"A"}, c.state);
        // The memory unit gets an identifier different from the card's own, so swapping the two
        // fields would show up below.
        card.memoryUnitID = QUuid::createUuid();
        card.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("a")),
                     CardTag::make(QUuid::createUuid(), QStringLiteral("b"))};
        cards.append(card);
    }

    // Candidates must come back in card order, one for each card, because the loop pairs them by
    // index.
    const std::vector<LearningSessionCandidate> candidates = BuildStudySessionUseCase::sessionCandidates(cards);
    ASSERT_EQ(candidates.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const LearningSessionCandidate &candidate = candidates[i];
        const Flashcard &card = cards[static_cast<qsizetype>(i)];
        EXPECT_EQ(candidate.memoryUnitID, card.memoryUnitID);
        EXPECT_EQ(candidate.cardID, card.id);
        EXPECT_EQ(candidate.dueAt, card.reviewState.dueDate);
        // Being new depends on the missing review date alone, which is why the first row is new
        // despite its lapses.
        EXPECT_EQ(candidate.isNew, !card.reviewState.lastReviewedAt);
        EXPECT_EQ(candidate.category, QString::fromLatin1(cases[i].category));
        // Tag identifiers are compared as a vector, so their order on the card has to be kept.
        EXPECT_EQ(candidate.tagIDs, (std::vector<QUuid>{card.tags[0].id, card.tags[1].id}));
        EXPECT_EQ(candidate.supportedQuestionTypes, cases[i].questionTypes);
    }
    EXPECT_TRUE(BuildStudySessionUseCase::sessionCandidates({}).empty());
}

} // namespace
