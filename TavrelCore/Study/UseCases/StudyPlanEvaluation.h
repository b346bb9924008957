#pragma once

// Reading, storing, deleting and evaluating the study plan of a deck or a folder. Evaluating gives the plan,
// the learning engine's simulation of the workload up to the exam (for an enabled plan whose exam has not
// passed), the day streak and whether the exam has passed.

#include "Study/DeckStudyPlan.h"
#include "Study/StudyPlanSimulation.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class DeckRepository;
class DeckStudyPlanStore;
class LearningEngine;
class DayStreakReading;

struct DeckStudyPlanStatus {
    DeckStudyPlan plan;                          // as stored
    std::optional<StudyPlanSimulation> simulation; // present only when the engine was asked
    std::int64_t currentStreak = 0;
    bool isExamPassed = false;

    friend bool operator==(const DeckStudyPlanStatus &, const DeckStudyPlanStatus &) = default;
};

[[nodiscard]] size_t qHash(const DeckStudyPlanStatus &status, size_t seed = 0) noexcept;

struct LoadDeckStudyPlanUseCase {
    std::shared_ptr<DeckStudyPlanStore> store;

    explicit LoadDeckStudyPlanUseCase(std::shared_ptr<DeckStudyPlanStore> store) : store(std::move(store)) {}

    // The plan stored for exactly that scope, enabled or not. Never fails.
    [[nodiscard]] std::optional<DeckStudyPlan> execute(const StudyPlanScope &scope) const;
    // The deck's own plan; the plan that governs a deck is found by ResolveStudyPlanUseCase.
    [[nodiscard]] std::optional<DeckStudyPlan> execute(const QUuid &deckID) const;
};

struct SaveDeckStudyPlanUseCase {
    std::shared_ptr<DeckStudyPlanStore> store;

    explicit SaveDeckStudyPlanUseCase(std::shared_ptr<DeckStudyPlanStore> store) : store(std::move(store)) {}

    // Stores the normalised plan in place of the scope's plan and returns it; the store's error is passed on
    // unchanged and the store keeps its previous content.
    DeckStudyPlan execute(const DeckStudyPlan &plan) const;
};

struct DeleteDeckStudyPlanUseCase {
    std::shared_ptr<DeckStudyPlanStore> store;

    explicit DeleteDeckStudyPlanUseCase(std::shared_ptr<DeckStudyPlanStore> store) : store(std::move(store)) {}

    // Removes the scope's plan; a scope without one is no error. The store's error is passed on unchanged.
    void execute(const StudyPlanScope &scope) const;
    void execute(const QUuid &deckID) const;
};

struct EvaluateDeckStudyPlanUseCase {
    std::shared_ptr<DeckStudyPlanStore> store;
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<DayStreakReading> progressRepository;
    std::shared_ptr<LearningEngine> engine;
    std::shared_ptr<DateProvider> dateProvider;

    EvaluateDeckStudyPlanUseCase(std::shared_ptr<DeckStudyPlanStore> store,
                                 std::shared_ptr<DeckRepository> deckRepository,
                                 std::shared_ptr<DayStreakReading> progressRepository,
                                 std::shared_ptr<LearningEngine> engine, std::shared_ptr<DateProvider> dateProvider)
        : store(std::move(store)), deckRepository(std::move(deckRepository)),
          progressRepository(std::move(progressRepository)), engine(std::move(engine)),
          dateProvider(std::move(dateProvider))
    {
    }

    // The status of the plan stored for exactly that scope; none when there is no such plan or its deck or
    // folder is gone. The engine simulates an enabled plan whose exam day (in the plan's zone) is neither
    // before today nor beyond the planning horizon (studyPlanHorizonDays); a plan beyond it gets no
    // simulation. Throws only the learning engine's error, unchanged.
    [[nodiscard]] std::optional<DeckStudyPlanStatus> execute(const StudyPlanScope &scope) const;
    [[nodiscard]] std::optional<DeckStudyPlanStatus> execute(const QUuid &deckID) const;

    // The pacing of the deck's own plan as the progress analytics read it: the simulation's pacing, none
    // without a simulated status. An engine failure gives none and is logged. Never fails.
    [[nodiscard]] std::optional<StudyPlanPacing> pacing(const QUuid &deckID) const;
};

} // namespace tavrel
