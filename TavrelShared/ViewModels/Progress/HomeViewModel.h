#pragma once

// The home dashboard's figures: the home snapshot rebuilt on request, after a new daily goal, and after
// every change of progress data while the dashboard is on screen (a change while it is off screen is
// only remembered, and reloads it when it shows again).

#include "Progress/HomeSnapshot.h"
#include "Progress/StudyActivity.h"
#include "ViewModels/Progress/ProgressRecords.h"
#include "ViewModels/Progress/ProgressRefreshing.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class ProgressRefreshNotifier;

class HomeViewModel : public QObject, public ProgressRefreshing {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(tavrel::HomeSnapshotRecord snapshot READ snapshotRecord NOTIFY snapshotChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessageText NOTIFY persistenceErrorMessageChanged)

public:
    // Loads nothing: the owner calls reload() when the dashboard first needs its figures. Without a
    // notifier only visibility reports and reload() refresh it.
    HomeViewModel(LoadHomeUseCase loadHome, UpdateDailyGoalUseCase updateDailyGoal,
                  std::shared_ptr<DateProvider> dateProvider, ProgressRefreshNotifier *notifier = nullptr,
                  QObject *parent = nullptr);

    [[nodiscard]] const HomeSnapshot &snapshot() const { return m_snapshot; }
    [[nodiscard]] const std::optional<QString> &persistenceErrorMessage() const { return m_persistenceErrorMessage; }
    [[nodiscard]] const ProgressRefreshGate &gate() const { return m_gate; }
    // The moment on the clock the figures are read with, for figures the screen derives itself.
    [[nodiscard]] QDateTime now() const;

    Q_INVOKABLE void reload();
    // Stores the target clamped to 1...500 and reloads; a failed save keeps the snapshot and says so.
    Q_INVOKABLE void updateDailyGoal(qint64 target);
    Q_INVOKABLE void refreshProgress(bool isOnScreen, bool force) override;

signals:
    void snapshotChanged();
    void persistenceErrorMessageChanged();

private:
    [[nodiscard]] HomeSnapshotRecord snapshotRecord() const { return {m_snapshot}; }
    [[nodiscard]] QString persistenceErrorMessageText() const { return m_persistenceErrorMessage.value_or(QString()); }

    LoadHomeUseCase m_loadHome;
    UpdateDailyGoalUseCase m_updateDailyGoal;
    std::shared_ptr<DateProvider> m_dateProvider;
    ProgressRefreshGate m_gate;
    bool m_isSavingOwnChange = false;

    HomeSnapshot m_snapshot;
    std::optional<QString> m_persistenceErrorMessage;
};

} // namespace tavrel
