#pragma once

// The rules the home, progress and profile view models share: following the progress-refresh signal
// through their gate, and saving a new daily goal (the target clamped to 1...500 and stored through
// the daily-goal use case, a failure reported as one sentence).

#include "Foundation/PublishedValue.h"
#include "ViewModels/Progress/ProgressRefreshing.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QScopedValueRollback>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrel {

struct UpdateDailyGoalUseCase;

inline const QString dailyGoalSaveFailureMessage =
    QStringLiteral("The daily goal could not be saved. Please try again.");

// Each new refresh identifier after the current one reloads the view model at once while its gate says
// it is on screen, and is only recorded in the gate while it is not. Nothing without a notifier.
// While `isSavingOwnChange` is set the view model is saving a change itself and reloads right after
// the save: the notice that save sends is ignored, so one save reloads once.
template <typename ViewModel>
void followProgressRefreshes(ProgressRefreshNotifier *notifier, ViewModel *viewModel, ProgressRefreshGate &gate,
                             const bool &isSavingOwnChange)
{
    if (!notifier)
        return;
    QObject::connect(notifier, &ProgressRefreshNotifier::refreshIDChanged, viewModel,
                     [viewModel, &gate, &isSavingOwnChange] {
                         if (!isSavingOwnChange && gate.shouldReloadOnChange())
                             viewModel->reload();
                     });
}

// True when the store kept the clamped target; false (nothing changed) when it failed.
[[nodiscard]] bool saveDailyGoalTarget(const UpdateDailyGoalUseCase &updateDailyGoal, std::int64_t target);

// Saves the target and publishes the outcome in the view model's message: cleared after a save, the
// failure sentence after a failure. True when saved: the caller then reloads. `isSavingOwnChange` is set
// for the length of the save (see followProgressRefreshes).
template <typename ViewModel>
[[nodiscard]] bool saveDailyGoalPublishing(ViewModel *viewModel, const UpdateDailyGoalUseCase &updateDailyGoal,
                                           std::int64_t target, std::optional<QString> &message,
                                           void (ViewModel::*messageChanged)(), bool &isSavingOwnChange)
{
    bool saved = false;
    {
        const QScopedValueRollback<bool> saving(isSavingOwnChange, true);
        saved = saveDailyGoalTarget(updateDailyGoal, target);
    }
    publishValue(viewModel, message, saved ? std::nullopt : std::optional<QString>(dailyGoalSaveFailureMessage),
                 messageChanged);
    return saved;
}

} // namespace tavrel
