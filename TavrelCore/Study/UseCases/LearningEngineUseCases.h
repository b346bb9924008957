#pragma once

// The learning engine's session, simulation and optimisation operations behind
// the use-case shape of the domain layer. The forwarding ones add nothing: the
// engine's error reaches the caller unchanged.

#include "Study/DeckStudyPlan.h"
#include "Study/ReviewRecords.h"
#include "Study/SessionEngineContract.h"
#include "Study/StudyPlanSimulation.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace tavrel {

class LearningEngine;
class ReviewHistory;

struct BuildPlannedLearningSessionUseCase {
    std::shared_ptr<LearningEngine> engine;

    explicit BuildPlannedLearningSessionUseCase(std::shared_ptr<LearningEngine> engine) : engine(std::move(engine)) {}

    [[nodiscard]] PlannedLearningSession execute(const SessionPlan &plan,
                                                 const std::vector<LearningSessionCandidate> &candidates,
                                                 const QDateTime &now) const;
};

struct RecordLearningInteractionUseCase {
    std::shared_ptr<LearningEngine> engine;
    std::shared_ptr<ReviewHistory> history;

    RecordLearningInteractionUseCase(std::shared_ptr<LearningEngine> engine,
                                     std::shared_ptr<ReviewHistory> history)
        : engine(std::move(engine)), history(std::move(history))
    {
    }

    // The engine's decision. A rated review is returned unrecorded (the caller rates the
    // card next); a practice attempt is appended to the history first. Throws the
    // engine's or the history's error, and then nothing is recorded.
    [[nodiscard]] LearningInteractionDecision execute(const LearningInteraction &interaction) const;
};

struct RecoverLearningSessionUseCase {
    std::shared_ptr<LearningEngine> engine;

    explicit RecoverLearningSessionUseCase(std::shared_ptr<LearningEngine> engine) : engine(std::move(engine)) {}

    [[nodiscard]] RecoveredLearningSession execute(const LearningSessionSnapshot &snapshot) const;
};

struct SimulateStudyPlanUseCase {
    std::shared_ptr<LearningEngine> engine;

    explicit SimulateStudyPlanUseCase(std::shared_ptr<LearningEngine> engine) : engine(std::move(engine)) {}

    [[nodiscard]] StudyPlanSimulation execute(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                              const QDateTime &now) const;
};

struct OptimizePersonalFSRSUseCase {
    std::shared_ptr<LearningEngine> engine;
    std::shared_ptr<ReviewHistory> history;

    OptimizePersonalFSRSUseCase(std::shared_ptr<LearningEngine> engine, std::shared_ptr<ReviewHistory> history)
        : engine(std::move(engine)), history(std::move(history))
    {
    }

    // Optimised FSRS parameters from every review of the history, one history per
    // memory unit. Throws the engine's error.
    [[nodiscard]] std::vector<double> execute() const;

    // The reviews grouped by memory unit, each group in the reviews' order; groups
    // follow the first appearance of their unit.
    [[nodiscard]] static std::vector<FSRSOptimizationHistory> histories(const std::vector<ReviewEvent> &events);
};

} // namespace tavrel
