#include "ViewModels/Progress/ProgressViewModel.h"

#include "Foundation/PublishedValue.h"
#include "ViewModels/Progress/ProgressScreenRules.h"

#include <QLoggingCategory>

#include <exception>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(progressViewModelLog, "study.progress")

// The background load, its failure turned into "nothing to publish". A free coroutine that owns its
// task: the view model may be gone by the time it ends.
QCoro::Task<std::optional<ProgressLoad>> progressLoadOrNothing(QCoro::Task<std::optional<ProgressLoad>> load)
{
    try {
        co_return co_await std::move(load);
    } catch (const std::exception &error) {
        qCWarning(progressViewModelLog) << "progress figures not loaded:" << error.what();
        co_return std::nullopt;
    }
}

} // namespace

ProgressLoad loadProgressFigures(const LoadProgressUseCase &loadProgress,
                                 const LoadProgressAnalyticsUseCase *loadAnalytics)
{
    return {loadProgress.execute(), loadAnalytics ? loadAnalytics->execute() : ProgressAnalytics::empty()};
}

ProgressViewModel::ProgressViewModel(LoadProgressUseCase loadProgress,
                                     std::optional<LoadProgressAnalyticsUseCase> loadAnalytics,
                                     UpdateDailyGoalUseCase updateDailyGoal, ProgressRefreshNotifier *notifier,
                                     Loader loader, QObject *parent)
    : QObject(parent)
    , m_loadProgress(std::move(loadProgress))
    , m_loadAnalytics(std::move(loadAnalytics))
    , m_updateDailyGoal(std::move(updateDailyGoal))
    , m_loader(std::move(loader))
{
    followProgressRefreshes(notifier, this, m_gate, m_isSavingOwnChange);
}

void ProgressViewModel::reload()
{
    if (!m_loader) {
        ProgressLoad load = loadProgressFigures(m_loadProgress, m_loadAnalytics ? &*m_loadAnalytics : nullptr);
        if (!m_loadAnalytics)
            load.analytics = m_analytics; // nothing computes them here: keep what is shown
        publish(std::move(load));
        return;
    }
    if (m_isLoading) {
        m_isReloadPending = true;
        return;
    }
    m_isReloadPending = false;
    m_isLoading = true;
    // The callback runs only while this view model lives; a load it outlived ends unseen.
    QCoro::connect(progressLoadOrNothing(m_loader()), this,
                   [this](std::optional<ProgressLoad> load) { finishBackgroundLoad(std::move(load)); });
}

void ProgressViewModel::finishBackgroundLoad(std::optional<ProgressLoad> load)
{
    m_isLoading = false;
    if (m_isReloadPending) {
        // Asked for again while this load ran: its figures may predate the change, so they are dropped.
        if (m_gate.isOnScreen)
            reload();
        return;
    }
    if (load)
        publish(std::move(*load));
}

void ProgressViewModel::publish(ProgressLoad load)
{
    publishValue(this, m_snapshot, std::move(load.snapshot), &ProgressViewModel::snapshotChanged);
    publishValue(this, m_analytics, std::move(load.analytics), &ProgressViewModel::analyticsChanged);
    publishValue(this, m_hasLoadedProgress, true, &ProgressViewModel::hasLoadedProgressChanged);
}

void ProgressViewModel::updateDailyGoal(qint64 target)
{
    if (saveDailyGoalPublishing(this, m_updateDailyGoal, target, m_persistenceErrorMessage,
                                &ProgressViewModel::persistenceErrorMessageChanged, m_isSavingOwnChange))
        reload();
}

void ProgressViewModel::refreshProgress(bool isOnScreen, bool force)
{
    // A forced call during the very first load would only drop that load's figures and start over.
    const bool counts = force && (m_hasLoadedProgress || !m_isLoading);
    if (m_gate.shouldReloadOnVisibility(isOnScreen, counts || m_isReloadPending))
        reload();
}

} // namespace tavrel
