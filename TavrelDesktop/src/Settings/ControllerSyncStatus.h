#pragma once

// The settings panel's sync status over the application's sync controller: the published status in
// the presenter's words, its relative dates read against the clock at each read, and Sync Now as
// the controller's manual cycle.

#include "Settings/AccountServices.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

namespace tavrel {

class SyncController;
struct CloudSyncStatus;

class ControllerSyncStatus final : public SyncStatusSource {
    Q_OBJECT

public:
    // The controller outlives this adapter; `now` is the system clock unless given.
    explicit ControllerSyncStatus(SyncController &controller, std::function<QDateTime()> now = {},
                                  QObject *parent = nullptr);

    [[nodiscard]] bool isSyncing() const override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QString detail() const override;
    [[nodiscard]] QString lastSyncText() const override;
    [[nodiscard]] int outgoingPending() const override;
    [[nodiscard]] int incomingPending() const override;
    [[nodiscard]] int attentionCount() const override;
    [[nodiscard]] bool isBootstrapping() const override;
    [[nodiscard]] double bootstrapFraction() const override;
    [[nodiscard]] QString bootstrapPercentText() const override;
    void refreshStatus() override;
    void syncNow() override;

private:
    [[nodiscard]] CloudSyncStatus status() const;

    QPointer<SyncController> m_controller;
    std::function<QDateTime()> m_now;
};

} // namespace tavrel
