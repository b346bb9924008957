#include "ViewModels/Progress/ProgressScreenRules.h"

#include "Progress/StudyActivity.h"

#include <QLoggingCategory>

#include <exception>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(dailyGoalSavingLog, "study.dailygoal")

} // namespace

bool saveDailyGoalTarget(const UpdateDailyGoalUseCase &updateDailyGoal, std::int64_t target)
{
    try {
        (void)updateDailyGoal.execute(target);
        return true;
    } catch (const std::exception &error) {
        // The screen shows a fixed sentence; the store's own words go to the log.
        qCWarning(dailyGoalSavingLog) << "daily goal not saved:" << error.what();
        return false;
    }
}

} // namespace tavrel
