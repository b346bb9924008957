#pragma once

// The one way the home, progress and profile screens save a new daily goal: the target clamped to
// 1...500 and stored through the daily-goal use case, a failure reported as one sentence.

#include <QString>

#include <cstdint>

namespace tavrel {

struct UpdateDailyGoalUseCase;

inline const QString dailyGoalSaveFailureMessage =
    QStringLiteral("The daily goal could not be saved. Please try again.");

// True when the store kept the clamped target; false (nothing changed) when it failed.
[[nodiscard]] bool saveDailyGoalTarget(const UpdateDailyGoalUseCase &updateDailyGoal, std::int64_t target);

} // namespace tavrel
