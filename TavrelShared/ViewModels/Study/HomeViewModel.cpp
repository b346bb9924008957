/*
 * Loads the home figures on the calling thread and publishes them. Change notices and visibility
 * reports pass through the gate first, while a saved goal reloads directly. The use cases and the
 * date provider are moved in at construction, and the provider must not be null because every
 * reload reads it.
 */
#include "ViewModels/Study/HomeViewModel.h"

#include "App/ProgressRefreshNotifier.h"
#include "Library/DateProvider.h"
#include "ViewModels/Study/DailyGoalSaving.h"
#include "ViewModels/Study/PublishedValue.h"

namespace tavrel {

HomeViewModel::HomeViewModel(LoadHomeUseCase loadHome, UpdateDailyGoalUseCase updateDailyGoal,
                             std::shared_ptr<DateProvider> dateProvider, ProgressRefreshNotifier *notifier,
                             QObject *parent)
    : QObject(parent)
    , m_loadHome(std::move(loadHome))
    , m_updateDailyGoal(std::move(updateDailyGoal))
    , m_dateProvider(std::move(dateProvider))
{
    if (notifier) {
        connect(notifier, &ProgressRefreshNotifier::refreshIDChanged, this, [this] {
            if (m_gate.shouldReloadOnChange())
                reload();
        });
    }
}

void HomeViewModel::reload()
{
    publishValue(this, m_snapshot, m_loadHome.execute(m_dateProvider->now()), &HomeViewModel::snapshotChanged);
}

void HomeViewModel::updateDailyGoal(qint64 target)
{
    // A failed save returns before the reload, so the figures stay as they were and only the
    // message is published.
    if (!saveDailyGoalTarget(m_updateDailyGoal, target)) {
        publishValue(this, m_persistenceErrorMessage, std::optional<QString>(dailyGoalSaveFailureMessage),
                     &HomeViewModel::persistenceErrorMessageChanged);
        return;
    }
    // An earlier failure sentence goes away here.
    publishValue(this, m_persistenceErrorMessage, std::optional<QString>(), &HomeViewModel::persistenceErrorMessageChanged);
    reload();
}

void HomeViewModel::refreshProgress(bool isOnScreen, bool force)
{
    if (m_gate.shouldReloadOnVisibility(isOnScreen, force))
        reload();
}

} // namespace tavrel
