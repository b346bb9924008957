/*
 * Combines profile figures and the daily goal, both reached through the stats use case, with a
 * name that stays in the local profile. Edits are stored first and then read back by reload(), so
 * the panel shows what was stored.
 */
#include "ViewModels/Progress/ProfileViewModel.h"

#include "Foundation/PublishedValue.h"
#include "Library/ProfileRepository.h"
#include "Progress/ProgressRepository.h"
#include "Foundation/PublishedValue.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProgressScreenRules.h"

namespace tavrel {

ProfileViewModel::ProfileViewModel(LoadProfileStatsUseCase loadStats, UpdateDailyGoalUseCase updateDailyGoal,
                                   LocalProfileCoordinator *localProfile, ProgressRefreshNotifier *notifier,
                                   QObject *parent)
    : QObject(parent)
    , m_loadStats(std::move(loadStats))
    , m_updateDailyGoal(std::move(updateDailyGoal))
    , m_localProfile(localProfile)
{
    // Without a local profile the use case keeps the name source it came with, and displayName()
    // is empty.
    if (m_localProfile) {
        // The lambda copies the QPointer, not a raw pointer: once the coordinator is destroyed it
        // yields no name instead of reading freed memory.
        m_loadStats.localDisplayName = [profile = m_localProfile]() -> std::optional<QString> {
            return profile ? profile->resolvedDisplayName() : std::nullopt;
        };
        // The name is not copied here, so the coordinator's signal is passed on as this object's
        // own.
        connect(m_localProfile, &LocalProfileCoordinator::displayNameChanged, this,
                &ProfileViewModel::displayNameChanged);
    }
    followProgressRefreshes(notifier, this, m_gate, m_isSavingOwnChange);
}

QString ProfileViewModel::displayName() const
{
    return m_localProfile ? m_localProfile->displayName() : QString();
}

void ProfileViewModel::reload()
{
    publishValue(this, m_profile, m_loadStats.execute(), &ProfileViewModel::profileChanged);
    publishValue(this, m_dailyGoal, m_loadStats.progressRepository->dailyGoal(), &ProfileViewModel::dailyGoalChanged);
}

void ProfileViewModel::updateDisplayName(const QString &name)
{
    // The current onboarding flag is passed back in, since save() replaces both preferences at
    // once.
    if (m_localProfile)
        m_localProfile->save({m_localProfile->hasCompletedOnboarding(), name});
    reload();
}

void ProfileViewModel::updateDailyGoal(qint64 target)
{
    if (saveDailyGoalPublishing(this, m_updateDailyGoal, target, m_persistenceErrorMessage,
                                &ProfileViewModel::persistenceErrorMessageChanged, m_isSavingOwnChange))
        reload();
}

void ProfileViewModel::refreshProgress(bool isOnScreen, bool force)
{
    if (m_gate.shouldReloadOnVisibility(isOnScreen, force))
        reload();
}

} // namespace tavrel
