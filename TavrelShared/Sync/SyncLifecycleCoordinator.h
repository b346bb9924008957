#pragma once

// The sync triggers that come from the application's life rather than from its data: appActivated
// when the application becomes active again, networkAvailable when the network comes back, and
// periodicRefresh every foreground interval while the application is active. Rising-edge gates keep
// a state that merely persists from triggering twice. Every reason goes to the sync controller; the
// coordinator holds no sync logic. Main thread only.

#include "Foundation/Cancellation.h"
#include "Sync/Engine/SyncTriggerVocabulary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkInformation;

namespace tavrel {

class SyncController;

struct SyncTriggerConfiguration {
    // Seconds between two periodic refreshes while the application is active.
    double foregroundRefreshInterval = 900;
    bool usesForegroundRefresh = true;
    // A scheduled background refresh's earliest interval and task name; the desktop schedules none.
    double backgroundRefreshEarliestInterval = 1800;
    QString backgroundRefreshIdentifier = QStringLiteral("rir.quelto.app.sync.refresh");

    [[nodiscard]] static SyncTriggerConfiguration standard() { return {}; }

    friend bool operator==(const SyncTriggerConfiguration &, const SyncTriggerConfiguration &) = default;
};

struct RisingEdgeGate {
    bool isRaised = false;

    // True only when the gate was lowered: a rising edge.
    bool raise()
    {
        const bool rose = !isRaised;
        isRaised = true;
        return rose;
    }
    void lower() { isRaised = false; }
};

// Reports whether the network path is usable, on the main thread, on a later turn than the change.
class NetworkAvailabilityObserving {
public:
    virtual ~NetworkAvailabilityObserving() = default;
    virtual void start(std::function<void(bool usable)> handler) = 0;
    virtual void stop() = 0;
};

// Over the platform's network information: the current state at start, then every change. Without
// a backend that loads, the network counts as usable, once, at start. Usable is anything but
// disconnected: an unknown state must not keep sync from trying.
class NetworkInformationAvailabilityObserver final : public QObject, public NetworkAvailabilityObserving {
    Q_OBJECT

public:
    explicit NetworkInformationAvailabilityObserver(QObject *parent = nullptr);
    ~NetworkInformationAvailabilityObserver() override;

    void start(std::function<void(bool usable)> handler) override;
    void stop() override;

private:
    void report(bool usable);

    bool m_isRunning = false;
    std::function<void(bool)> m_handler;
    QPointer<QNetworkInformation> m_information;
};

// Reports the application becoming active and resigning active, inside the platform's notice.
class ApplicationActivityObserving {
public:
    virtual ~ApplicationActivityObserving() = default;
    virtual void start(std::function<void()> didBecomeActive, std::function<void()> willResignActive) = 0;
    virtual void stop() = 0;
};

// Over the GUI application's state: becoming active, and leaving the active state. Without a GUI
// application it reports nothing.
class GuiApplicationActivityObserver final : public QObject, public ApplicationActivityObserving {
    Q_OBJECT

public:
    explicit GuiApplicationActivityObserver(QObject *parent = nullptr);
    ~GuiApplicationActivityObserver() override;

    void start(std::function<void()> didBecomeActive, std::function<void()> willResignActive) override;
    void stop() override;

private:
    bool m_isRunning = false;
    bool m_wasActive = false;
};

class SyncLifecycleCoordinator : public QObject {
    Q_OBJECT

public:
    using Sleep = std::function<QCoro::Task<void>(double seconds, CancellationToken cancellation)>;

    struct Dependencies {
        std::function<void(SyncTriggerReason)> trigger;
        // Kept for callers that wait for the policy's answer; the desktop calls none.
        std::function<QCoro::Task<void>(SyncTriggerReason)> triggerAndWait;
        SyncTriggerConfiguration configuration;
        std::unique_ptr<NetworkAvailabilityObserving> network;
        std::unique_ptr<ApplicationActivityObserving> activity;
        // Waits that many seconds (clamped at 0) and fails when the token is cancelled.
        Sleep sleep;
    };

    explicit SyncLifecycleCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~SyncLifecycleCoordinator() override;

    // The coordinator over the controller (held weakly) with the platform's observers and a real timer.
    [[nodiscard]] static std::unique_ptr<SyncLifecycleCoordinator> make(SyncController &controller,
                                                                        SyncTriggerConfiguration configuration);

    // Begins observing and starts the refresh loop; a second call does nothing.
    void start();
    // Ends observing and the loop; the gates keep their state. Nothing when not running.
    void stop();

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool isForegroundRefreshRunning() const { return m_foregroundRefresh.has_value(); }
    [[nodiscard]] const SyncTriggerConfiguration &configuration() const { return m_configuration; }
    [[nodiscard]] const RisingEdgeGate &activation() const { return m_activation; }
    [[nodiscard]] const RisingEdgeGate &reachability() const { return m_reachability; }
    [[nodiscard]] const std::function<QCoro::Task<void>(SyncTriggerReason)> &triggerAndWait() const
    {
        return m_triggerAndWait;
    }

    // What the observers report.
    void networkChanged(bool usable);
    void applicationDidBecomeActive();
    void applicationWillResignActive();

private:
    void startForegroundRefresh();
    void stopForegroundRefresh();
    static QCoro::Task<void> foregroundRefreshLoop(QPointer<SyncLifecycleCoordinator> coordinator, Sleep sleep,
                                                   double interval, CancellationToken cancellation);

    std::function<void(SyncTriggerReason)> m_trigger;
    std::function<QCoro::Task<void>(SyncTriggerReason)> m_triggerAndWait;
    SyncTriggerConfiguration m_configuration;
    std::unique_ptr<NetworkAvailabilityObserving> m_network;
    std::unique_ptr<ApplicationActivityObserving> m_activity;
    Sleep m_sleep;
    // Raised at first: the first activation after start triggers nothing unless a resignation came
    // between (the start-up task sends the first appActivated itself).
    RisingEdgeGate m_activation{true};
    // Lowered at first: the first usable report triggers networkAvailable.
    RisingEdgeGate m_reachability{false};
    std::optional<CancellationToken> m_foregroundRefresh;
    bool m_isRunning = false;
};

} // namespace tavrel
