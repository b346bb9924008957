/*
 * Rebuilds the home snapshot as of the date provider's current time and publishes it. A direct
 * call, a stored daily goal and the gate's answer to a visibility report all end in reload().  The
 * notifier subscription and the goal save are handed the same m_isSavingOwnChange flag, so both
 * must keep using that one member.
 */
#include "ViewModels/Progress/HomeViewModel.h"

#include "Foundation/DateProvider.h"
#include "Foundation/PublishedValue.h"
#include "ViewModels/Progress/ProgressScreenRules.h"

namespace tavrel {

HomeViewModel::HomeViewModel(LoadHomeUseCase loadHome, UpdateDailyGoalUseCase updateDailyGoal,
                             std::shared_ptr<DateProvider> dateProvider, ProgressRefreshNotifier *notifier,
                             QObject *parent)
    : QObject(parent)
    , m_loadHome(std::move(loadHome))
    , m_updateDailyGoal(std::move(updateDailyGoal))
    , m_dateProvider(std::move(dateProvider))
{
    followProgressRefreshes(notifier, this, m_gate, m_isSavingOwnChange);
}

QDateTime HomeViewModel::now() const { return m_dateProvider->now(); }

void HomeViewModel::reload()
{
    publishValue(this, m_snapshot, m_loadHome.execute(m_dateProvider->now()), &HomeViewModel::snapshotChanged);
}

void HomeViewModel::updateDailyGoal(qint64 target)
{
    // A failed save returns false and skips the reload, which leaves the figures as they were.
    if (saveDailyGoalPublishing(this, m_updateDailyGoal, target, m_persistenceErrorMessage,
                                &HomeViewModel::persistenceErrorMessageChanged, m_isSavingOwnChange))
        reload();
}

void HomeViewModel::refreshProgress(bool isOnScreen, bool force)
{
    if (m_gate.shouldReloadOnVisibility(isOnScreen, force))
        reload();
}

} // namespace tavrel
