#pragma once

// The application's one entry to sync. It takes trigger reasons from the relay, the lifecycle
// coordinator and the start-up task, drops the reasons it is not enabled for, hands the rest to its
// trigger policy, runs the engine's cycles when the policy asks for one, and publishes the sync status
// that the screens show: the phase of the running cycle stage by stage, the phase of each cycle's
// outcome, and between cycles the phase derived from the run permission and the store's counters.
// Main thread only; it lives as long as the opened library.

#include "Foundation/Cancellation.h"
#include "Sync/Engine/SyncTriggerPolicy.h"
#include "Sync/Engine/SyncTriggerVocabulary.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/SyncTriggerLog.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tavrel {

class PersonalSyncEngine;
class SyncTriggerRelay;

// The timing the controller hands its policy.
struct SyncPolicyTiming {
    double debounceInterval = SyncTriggerPolicy::defaultDebounceInterval;
    std::function<QDateTime()> now;
    // Waits that many seconds (clamped at 0); fails when the token is cancelled.
    std::function<QCoro::Task<void>(double seconds, CancellationToken cancellation)> sleep;

    // 0.75 s, the system clock and a real timer.
    [[nodiscard]] static SyncPolicyTiming standard();
};

// A compact state for a one-line status, with its label.
class CloudSyncUIState {
public:
    enum class Case { needsAttention, off, syncing, upToDate, paused, scopeSelectionRequired };

    [[nodiscard]] static CloudSyncUIState needsAttention(std::int64_t conflicts) { return {Case::needsAttention, conflicts}; }
    [[nodiscard]] static CloudSyncUIState of(Case stateCase) { return {stateCase, 0}; }
    // By the status's phase; an idle status shows as paused (there is no idle state here).
    [[nodiscard]] static CloudSyncUIState fromStatus(const CloudSyncStatus &status);

    [[nodiscard]] Case stateCase() const noexcept { return m_case; }
    // needsAttention only; 0 for the others.
    [[nodiscard]] std::int64_t conflicts() const noexcept { return m_conflicts; }
    // "Off", "Syncing…", "Up to date", "Paused", "Action required", "Needs attention".
    [[nodiscard]] QString label() const;

    friend bool operator==(const CloudSyncUIState &, const CloudSyncUIState &) = default;

private:
    CloudSyncUIState(Case stateCase, std::int64_t conflicts) : m_case(stateCase), m_conflicts(conflicts) {}

    Case m_case;
    std::int64_t m_conflicts;
};

class SyncController : public QObject {
    Q_OBJECT
    // What the screens show; notified only when it changes.
    Q_PROPERTY(tavrel::CloudSyncStatus status READ status NOTIFY statusChanged)

public:
    // The controller of the desktop: standard timing, every reason enabled. `onIncomingApplied` runs
    // after each applied batch of incoming changes.
    SyncController(std::shared_ptr<PersonalSyncEngine> engine, std::function<void()> onIncomingApplied,
                   QObject *parent = nullptr);
    SyncController(std::shared_ptr<PersonalSyncEngine> engine, std::function<void()> onIncomingApplied,
                   SyncPolicyTiming timing, std::set<SyncTriggerReason> enabledReasons, QObject *parent = nullptr);
    ~SyncController() override;
    SyncController(const SyncController &) = delete;
    SyncController &operator=(const SyncController &) = delete;

    [[nodiscard]] const CloudSyncStatus &status() const { return m_status; }

    // Every automatic trigger: a reason not enabled is ignored; the rest go to the policy, and all
    // triggers of one main-loop turn schedule one status refresh on a later turn.
    void trigger(SyncTriggerReason reason);
    // The same request, done once the policy has answered it; no refresh is scheduled.
    [[nodiscard]] QCoro::Task<void> triggerAndWait(SyncTriggerReason reason);
    // One manual cycle (never filtered), done once it has been answered; the outcome shows in the status.
    [[nodiscard]] QCoro::Task<void> syncNowAndWait();
    // The same, started without waiting: what a button press does.
    Q_INVOKABLE void syncNow();
    // Re-reads the counters and republishes: a syncing phase stays while its cycle runs, any other
    // phase is derived anew. Counters that cannot be read leave the status as it was.
    Q_INVOKABLE void refreshStatus();
    // The relay's sink becomes this controller (held weakly); the reasons it kept are handed over.
    void attach(SyncTriggerRelay &relay);
    // Sync ends for this run (the application quits): waiting debounces and resumes are dropped,
    // later triggers and a trailing cycle run nothing, and the running cycle is cancelled, its request
    // aborted. Done once that cycle has ended; the controller may go meanwhile.
    [[nodiscard]] QCoro::Task<void> stop();
    [[nodiscard]] bool isStopped() const { return m_stopped; }

    [[nodiscard]] CloudSyncUIState uiState() const { return CloudSyncUIState::fromStatus(m_status); }
    [[nodiscard]] const std::optional<QDateTime> &lastSuccessfulSyncAt() const { return m_status.lastSuccessfulSyncAt; }
    [[nodiscard]] std::int64_t outgoingPending() const { return m_status.outgoingPending; }
    [[nodiscard]] std::int64_t conflicts() const { return m_status.conflicts; }
    [[nodiscard]] const SyncTriggerLog &triggerLog() const { return m_triggerLog; }
    [[nodiscard]] const std::set<SyncTriggerReason> &enabledReasons() const { return m_enabledReasons; }
    [[nodiscard]] PersonalSyncEngine &engine() const { return *m_engine; }
    // Whether a status refresh waits for a later turn of the main loop.
    [[nodiscard]] bool isCountersRefreshScheduled() const { return m_countersRefreshScheduled; }
    // The policy, built on first use.
    [[nodiscard]] SyncTriggerPolicy &policy();

    // The phase a cycle's outcome leaves.
    [[nodiscard]] static CloudSyncPhase phaseForOutcome(const SyncOutcome &outcome);
    // The phase between cycles: the refused permission's, then the counters', first match wins; a
    // current pause for the network or for sign-in stays until a cycle replaces it.
    [[nodiscard]] static CloudSyncPhase derivePhase(const SyncRunPermission &permission,
                                                    const SyncPersistenceStatus &counters, const CloudSyncPhase &current);
    // The stage a cycle starts in, from the counters before it.
    [[nodiscard]] static SyncStage initialStage(const SyncPersistenceStatus &counters);

signals:
    void statusChanged();

private:
    [[nodiscard]] std::shared_ptr<SyncTriggerPolicy> sharedPolicy();
    static QCoro::Task<SyncOutcome> runEngineCycle(QPointer<SyncController> controller);
    void handleProgress(const SyncProgressEvent &event);
    void observe(const SyncTriggerEvent &event);
    void applyOutcome(const SyncOutcome &outcome);
    // The store's counters; none when they cannot be read (the last ones read then stand).
    [[nodiscard]] std::optional<SyncPersistenceStatus> readCounters() const;
    // The status of `phase` with the store's counters, or the last ones read when they fail.
    void publish();
    void publish(const SyncPersistenceStatus &counters);

    std::shared_ptr<PersonalSyncEngine> m_engine;
    SyncPolicyTiming m_timing;
    std::set<SyncTriggerReason> m_enabledReasons;
    SyncTriggerLog m_triggerLog;
    std::function<void()> m_onIncomingApplied;
    CloudSyncStatus m_status = CloudSyncStatus::off();
    CloudSyncPhase m_phase = CloudSyncPhase::off();
    SyncPersistenceStatus m_counters;
    bool m_countersRefreshScheduled = false;
    bool m_stopped = false;
    std::shared_ptr<SyncTriggerPolicy> m_policy;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::CloudSyncStatus)
