#pragma once

// The wiring of the progress figures, shared by the container's stores on the main context and the
// read-only stores a background run makes on its own pinned context, so that both compute the same
// figures the same way. Only the container's sources include this header.

#include "LibraryLocation/Scopes/PinnedScope.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include <QTimeZone>

#include <memory>

namespace tavrel {

class DateProvider;
class DeckRepository;
class DeckStudyPlanStore;
class LearningEngine;
class LearningHistoryStore;
class ProgressRepository;

// The stores the progress figures read, all on one store context.
struct ProgressFigureStores {
    std::shared_ptr<DeckRepository> decks;
    std::shared_ptr<ProgressRepository> progress;
    std::shared_ptr<LearningHistoryStore> history;
    std::shared_ptr<DeckStudyPlanStore> studyPlans;
};

// Card statuses as the engine classifies them at the desired retention every screen uses.
[[nodiscard]] CardStatusClassifier cardStatusClassifierOver(std::shared_ptr<LearningEngine> engine);

// Today's day plan of the plan governing a deck, over the given stores.
[[nodiscard]] LoadProgressAnalyticsUseCase::PlanQueue todayPlanQueueOver(const ProgressFigureStores &stores,
                                                                         std::shared_ptr<LearningEngine> engine,
                                                                         std::shared_ptr<DateProvider> clock);

// The analytics over the given stores, days counted in the zone.
[[nodiscard]] LoadProgressAnalyticsUseCase progressAnalyticsOver(const ProgressFigureStores &stores,
                                                                 std::shared_ptr<LearningEngine> engine,
                                                                 std::shared_ptr<DateProvider> clock, QTimeZone zone);

// The progress view model's background loader: each load reads the snapshot and the analytics in the
// scope selected when it starts, on read-only stores made for that run (the clock read and the
// system's zone taken on the calling thread when it starts), and runs again when the selection changed
// meanwhile. Nothing when the load failed (logged) or its view model went away: dropping the loader
// cancels the load it started. The runner must outlive the loader.
[[nodiscard]] ProgressViewModel::Loader pinnedProgressLoader(PinnedScopeRunner &runner,
                                                             std::shared_ptr<LearningEngine> engine,
                                                             std::shared_ptr<DateProvider> clock);

} // namespace tavrel
