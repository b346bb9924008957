/*
 * Passes session planning, interaction decisions, recovery, plan simulation and parameter
 * optimisation to a shared learning engine and lets its exceptions through. Two operations also
 * use the review history. Recording an interaction asks the engine first and writes only what it
 * classed as practice, while optimisation reads the history first and regroups it into the form
 * the engine takes. The engine and history pointers are used without a null check, so both must be
 * set.
 */
#include "Study/UseCases/LearningEngineUseCases.h"

#include "Study/LearningEngine.h"
#include "Study/ReviewHistory.h"

#include <QHash>

#include <variant>

namespace tavrel {

PlannedLearningSession BuildPlannedLearningSessionUseCase::execute(const SessionPlan &plan,
                                                                   const std::vector<LearningSessionCandidate> &candidates,
                                                                   const QDateTime &now) const
{
    return engine->planSession(plan, candidates, now);
}

LearningInteractionDecision RecordLearningInteractionUseCase::execute(const LearningInteraction &interaction) const
{
    LearningInteractionDecision decision = engine->decideInteraction(interaction);
    // For any other kind of decision get_if gives null, the history stays untouched and the
    // decision is simply returned.
    if (const auto *practice = std::get_if<LearningInteractionPracticeAttempt>(&decision.value)) {
        PracticeAttempt attempt;
        attempt.schemaVersion = 1;
        // The id is new on each call, so recording the same interaction twice gives two separate
        // attempts.
        attempt.id = QUuid::createUuid();
        attempt.memoryUnitID = interaction.memoryUnitID;
        attempt.sessionID = interaction.sessionID;
        // Only the exact text names a test; anything else is ordinary practice.
        attempt.mode = practice->mode == QLatin1String("test") ? PracticeMode::test : PracticeMode::practice;
        attempt.questionType = practice->questionType;
        attempt.isCorrect = practice->isCorrect;
        attempt.responseTimeMilliseconds = practice->responseTimeMilliseconds;
        attempt.hintsUsed = practice->hintsUsed;
        attempt.occurredAt = interaction.occurredAt;
        history->appendPracticeAttempt(attempt);
    }
    return decision;
}

RecoveredLearningSession RecoverLearningSessionUseCase::execute(const LearningSessionSnapshot &snapshot) const
{
    return engine->recoverSession(snapshot);
}

StudyPlanSimulation SimulateStudyPlanUseCase::execute(const DeckStudyPlan &plan,
                                                      const std::vector<StudyPlanCard> &cards,
                                                      const QDateTime &now) const
{
    return engine->simulateStudyPlan(plan, cards, now);
}

std::vector<double> OptimizePersonalFSRSUseCase::execute() const
{
    return engine->optimizeFSRS(histories(history->reviewEvents(std::nullopt)));
}

std::vector<FSRSOptimizationHistory> OptimizePersonalFSRSUseCase::histories(const std::vector<ReviewEvent> &events)
{
    std::vector<FSRSOptimizationHistory> grouped;
    // Holds positions, not pointers, because push_back may move the groups already built.
    QHash<QUuid, std::size_t> slot;
    for (const ReviewEvent &event : events) {
        // This is the position a new group will get, so it must be read before push_back. For
        // reviews of units A, B, A the indexes are 0, 1, 0: A ends with two reviews and B with
        // one.
        std::size_t index = grouped.size();
        const auto found = slot.constFind(event.memoryUnitID);
        if (found != slot.cend()) {
            index = found.value();
        } else {
            slot.insert(event.memoryUnitID, index);
            grouped.push_back(FSRSOptimizationHistory{event.memoryUnitID, {}});
        }
        grouped[index].reviews.push_back(FSRSOptimizationReview{event.rating, event.occurredAt});
    }
    return grouped;
}

} // namespace tavrel
