/*
 * Turns network reachability, application state and a timer into sync triggers. Two observers wrap
 * Qt's notifications and pass plain callbacks to the coordinator, which filters them through its
 * two gates and calls the trigger function it was given. A coroutine loop supplies the periodic
 * trigger and is tied to the coordinator only by a weak pointer and a cancellation token. Nothing
 * is observed until start(), and make() returns a coordinator that is not yet started.
 */
#include "Sync/SyncLifecycleCoordinator.h"

#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/SyncController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkInformation>

#include <utility>

namespace tavrel {

NetworkInformationAvailabilityObserver::NetworkInformationAvailabilityObserver(QObject *parent) : QObject(parent) {}

NetworkInformationAvailabilityObserver::~NetworkInformationAvailabilityObserver() = default;

void NetworkInformationAvailabilityObserver::start(std::function<void(bool usable)> handler)
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    m_handler = std::move(handler);
    QNetworkInformation *information = QNetworkInformation::instance();
    // instance() stays null until a backend has been loaded, so it is asked again after a
    // successful load.
    if (!information && QNetworkInformation::loadDefaultBackend())
        information = QNetworkInformation::instance();
    m_information = information;
    if (!information) {
        // Nothing tells when the network comes and goes: it counts as there, once.
        report(true);
        return;
    }
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                report(reachability != QNetworkInformation::Reachability::Disconnected);
            });
    // The connection is made before this first read. Repeated usable reports, such as Site
    // followed by Online, are passed on as they come; the coordinator's gate absorbs them.
    report(information->reachability() != QNetworkInformation::Reachability::Disconnected);
}

void NetworkInformationAvailabilityObserver::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    // The pointer is weak, so an information object that Qt has already destroyed is skipped here.
    if (m_information)
        disconnect(m_information, nullptr, this, nullptr);
    m_information = nullptr;
    m_handler = nullptr;
}

void NetworkInformationAvailabilityObserver::report(bool usable)
{
    // One hand-over per report, on a later turn, none once stopped.
    QMetaObject::invokeMethod(
        this,
        [this, usable] {
            // Checked at delivery rather than when queued, so a report still waiting when stop()
            // runs is dropped. Having this observer as the context object drops the call if the
            // observer is destroyed first.
            if (m_isRunning && m_handler)
                m_handler(usable);
        },
        Qt::QueuedConnection);
}

GuiApplicationActivityObserver::GuiApplicationActivityObserver(QObject *parent) : QObject(parent) {}

GuiApplicationActivityObserver::~GuiApplicationActivityObserver() = default;

void GuiApplicationActivityObserver::start(std::function<void()> didBecomeActive, std::function<void()> willResignActive)
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    // Seeds the previous state, so an application that is already active reports its first
    // departure correctly.
    m_wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this, didBecomeActive = std::move(didBecomeActive),
             willResignActive = std::move(willResignActive)](Qt::ApplicationState state) {
                const bool isActive = state == Qt::ApplicationActive;
                // The new state is stored before either callback runs. Going Active, Inactive,
                // Hidden reports one resignation, because the second step finds wasActive already
                // false.
                const bool wasActive = std::exchange(m_wasActive, isActive);
                if (isActive && didBecomeActive)
                    didBecomeActive();
                else if (!isActive && wasActive && willResignActive)
                    willResignActive();
            });
}

void GuiApplicationActivityObserver::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    if (QCoreApplication *application = QCoreApplication::instance())
        disconnect(application, nullptr, this, nullptr);
}

SyncLifecycleCoordinator::SyncLifecycleCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_trigger(std::move(dependencies.trigger)),
      m_triggerAndWait(std::move(dependencies.triggerAndWait)), m_configuration(std::move(dependencies.configuration)),
      m_network(std::move(dependencies.network)), m_activity(std::move(dependencies.activity)),
      m_sleep(std::move(dependencies.sleep))
{
}

SyncLifecycleCoordinator::~SyncLifecycleCoordinator()
{
    // The observers go with the coordinator; the loop's sleep ends and the loop finds it gone.
    stopForegroundRefresh();
    // The observers are stopped directly instead of through stop(), which returns early when the
    // coordinator is not running.
    if (m_activity)
        m_activity->stop();
    if (m_network)
        m_network->stop();
}

namespace {

// A free coroutine with by-value parameters keeps the pointer and the reason in its own frame,
// independent of the lambda that called it. With the controller gone it finishes without doing
// anything.
QCoro::Task<void> lifecycleTriggerAndWait(QPointer<SyncController> controller, SyncTriggerReason reason)
{
    if (controller)
        co_await controller->triggerAndWait(reason);
}

} // namespace

std::unique_ptr<SyncLifecycleCoordinator> SyncLifecycleCoordinator::make(SyncController &controller,
                                                                         SyncTriggerConfiguration configuration)
{
    // Both trigger functions share this weak pointer, so the coordinator may outlive the
    // controller; its triggers then do nothing.
    const QPointer<SyncController> weak(&controller);
    Dependencies dependencies;
    dependencies.trigger = [weak](SyncTriggerReason reason) {
        if (weak)
            weak->trigger(reason);
    };
    dependencies.triggerAndWait = [weak](SyncTriggerReason reason) { return lifecycleTriggerAndWait(weak, reason); };
    dependencies.configuration = std::move(configuration);
    dependencies.network = std::make_unique<NetworkInformationAvailabilityObserver>();
    dependencies.activity = std::make_unique<GuiApplicationActivityObserver>();
    dependencies.sleep = PersonalSyncEngine::defaultSleep();
    return std::make_unique<SyncLifecycleCoordinator>(std::move(dependencies));
}

void SyncLifecycleCoordinator::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    const QPointer<SyncLifecycleCoordinator> weak(this);
    if (m_network) {
        m_network->start([weak](bool usable) {
            if (weak)
                weak->networkChanged(usable);
        });
    }
    if (m_activity) {
        m_activity->start(
            [weak] {
                if (weak)
                    weak->applicationDidBecomeActive();
            },
            [weak] {
                if (weak)
                    weak->applicationWillResignActive();
            });
    }
    if (m_configuration.usesForegroundRefresh)
        startForegroundRefresh();
}

// Because the gates survive, a restart while the network has stayed usable sends no new
// networkAvailable: the first report finds the gate still raised.
void SyncLifecycleCoordinator::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    if (m_network)
        m_network->stop();
    stopForegroundRefresh();
    if (m_activity)
        m_activity->stop();
}

void SyncLifecycleCoordinator::networkChanged(bool usable)
{
    if (!usable) {
        m_reachability.lower();
        return;
    }
    // raise() stands first so the gate moves even without a trigger function. Reports of true,
    // true, false, true trigger on the first and the fourth.
    if (m_reachability.raise() && m_trigger)
        m_trigger(SyncTriggerReason::networkAvailable);
}

void SyncLifecycleCoordinator::applicationDidBecomeActive()
{
    if (m_activation.raise() && m_trigger)
        m_trigger(SyncTriggerReason::appActivated);
    // After a resignation this begins a fresh interval. With 900 s, resigning at 800 s and
    // returning at 810 s puts the next periodic refresh at 1710 s. If the loop was never stopped,
    // its countdown goes on undisturbed.
    if (m_configuration.usesForegroundRefresh)
        startForegroundRefresh();
}

void SyncLifecycleCoordinator::applicationWillResignActive()
{
    m_activation.lower();
    // Local edits and the network still trigger while inactive; only the timer stops.
    if (m_configuration.usesForegroundRefresh)
        stopForegroundRefresh();
}

void SyncLifecycleCoordinator::startForegroundRefresh()
{
    // The stored token doubles as the marker that a loop exists, which keeps start() and a
    // following activation from running two loops.
    if (m_foregroundRefresh)
        return;
    const CancellationToken cancellation;
    m_foregroundRefresh = cancellation;
    // The loop runs on by itself; its token ends it.
    foregroundRefreshLoop(QPointer<SyncLifecycleCoordinator>(this), m_sleep, m_configuration.foregroundRefreshInterval,
                          cancellation);
}

void SyncLifecycleCoordinator::stopForegroundRefresh()
{
    if (!m_foregroundRefresh)
        return;
    // The token is copied out and the member emptied before cancelling, since cancelling may
    // resume the sleeping loop, and code run from there should already see no refresh in place.
    const CancellationToken cancellation = *m_foregroundRefresh;
    m_foregroundRefresh.reset();
    cancellation.cancel();
}

// The loop can outlive the coordinator, so it is static and takes the sleep function, interval and
// token by value; members would be gone once the coordinator is destroyed.
QCoro::Task<void> SyncLifecycleCoordinator::foregroundRefreshLoop(QPointer<SyncLifecycleCoordinator> coordinator,
                                                                  Sleep sleep, double interval,
                                                                  CancellationToken cancellation)
{
    // The first refresh comes one whole interval after the start, each later one an interval after
    // the one before.
    for (;;) {
        if (cancellation.isCancelled() || !coordinator || !sleep)
            co_return;
        bool slept = true;
        try {
            co_await sleep(interval, cancellation);
        } catch (...) {
            // Any exception from the sleep, cancellation included, ends the loop quietly instead
            // of leaving through a task nobody awaits.
            slept = false;
        }
        // Everything is checked again because the coordinator may have been destroyed, or the
        // token cancelled, during the wait.
        if (!slept || !coordinator || cancellation.isCancelled())
            co_return;
        if (coordinator->m_trigger)
            coordinator->m_trigger(SyncTriggerReason::periodicRefresh);
    }
}

} // namespace tavrel
