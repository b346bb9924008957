#pragma once

// The progress figures of the progress panel, the calendar's streak and the home dashboard's counts:
// the progress snapshot and the analytics. With an off-main loader a reload runs in the background and
// a reload asked for meanwhile only marks itself pending: the running load's result is then dropped
// and the figures load again, so what is published is never older than the last request.

#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Progress/ProgressAnalytics.h"
#include "Progress/ProgressSnapshot.h"
#include "Progress/StudyActivity.h"
#include "ViewModels/Progress/ProgressRecords.h"
#include "ViewModels/Progress/ProgressRefreshing.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrel {

class ProgressRefreshNotifier;

// Everything one progress reload publishes.
struct ProgressLoad {
    ProgressSnapshot snapshot;
    ProgressAnalytics analytics;

    friend bool operator==(const ProgressLoad &, const ProgressLoad &) = default;
};

// The snapshot, and the analytics when a use case is given (else the empty analytics). What the
// view model reads on the spot, and what a background loader runs on its own store context.
[[nodiscard]] ProgressLoad loadProgressFigures(const LoadProgressUseCase &loadProgress,
                                               const LoadProgressAnalyticsUseCase *loadAnalytics);

class ProgressViewModel : public QObject, public ProgressRefreshing {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(tavrel::ProgressSnapshotRecord snapshot READ snapshotRecord NOTIFY snapshotChanged)
    Q_PROPERTY(tavrel::ProgressAnalyticsRecord analytics READ analyticsRecord NOTIFY analyticsChanged)
    Q_PROPERTY(bool hasLoadedProgress READ hasLoadedProgress NOTIFY hasLoadedProgressChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessageText NOTIFY persistenceErrorMessageChanged)

public:
    // Runs the figures' reads away from the main thread; nothing when the load was dropped (the
    // selected scope changed, the caller went away). A loader that throws counts as one that gave nothing.
    using Loader = std::function<QCoro::Task<std::optional<ProgressLoad>>()>;

    // Loads nothing: the owner calls reload() when the figures are first needed. Without a loader
    // every reload reads on the spot with the two use cases.
    ProgressViewModel(LoadProgressUseCase loadProgress, std::optional<LoadProgressAnalyticsUseCase> loadAnalytics,
                      UpdateDailyGoalUseCase updateDailyGoal, ProgressRefreshNotifier *notifier = nullptr,
                      Loader loader = {}, QObject *parent = nullptr);

    [[nodiscard]] const ProgressSnapshot &snapshot() const { return m_snapshot; }
    [[nodiscard]] const ProgressAnalytics &analytics() const { return m_analytics; }
    [[nodiscard]] bool hasLoadedProgress() const { return m_hasLoadedProgress; }
    [[nodiscard]] const std::optional<QString> &persistenceErrorMessage() const { return m_persistenceErrorMessage; }
    [[nodiscard]] const ProgressRefreshGate &gate() const { return m_gate; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool isReloadPending() const { return m_isReloadPending; }

    Q_INVOKABLE void reload();
    // Stores the target clamped to 1...500 and reloads; a failed save only sets the message.
    Q_INVOKABLE void updateDailyGoal(qint64 target);
    // As every progress screen, except that while the very first load runs a forced call counts as
    // unforced: it reloads then only for a recorded change or a pending reload.
    Q_INVOKABLE void refreshProgress(bool isOnScreen, bool force) override;

signals:
    void snapshotChanged();
    void analyticsChanged();
    void hasLoadedProgressChanged();
    void persistenceErrorMessageChanged();

private:
    void publish(ProgressLoad load);
    void finishBackgroundLoad(std::optional<ProgressLoad> load);

    [[nodiscard]] ProgressSnapshotRecord snapshotRecord() const { return {m_snapshot}; }
    [[nodiscard]] ProgressAnalyticsRecord analyticsRecord() const { return {m_analytics}; }
    [[nodiscard]] QString persistenceErrorMessageText() const { return m_persistenceErrorMessage.value_or(QString()); }

    LoadProgressUseCase m_loadProgress;
    std::optional<LoadProgressAnalyticsUseCase> m_loadAnalytics;
    UpdateDailyGoalUseCase m_updateDailyGoal;
    Loader m_loader;
    ProgressRefreshGate m_gate;
    bool m_isSavingOwnChange = false;
    bool m_isLoading = false;
    bool m_isReloadPending = false;

    ProgressSnapshot m_snapshot = ProgressSnapshot::empty();
    ProgressAnalytics m_analytics = ProgressAnalytics::empty();
    bool m_hasLoadedProgress = false;
    std::optional<QString> m_persistenceErrorMessage;
};

} // namespace tavrel
