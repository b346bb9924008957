/*
 * Turns trigger reasons into sync cycles and publishes how sync stands as one CloudSyncStatus. A
 * trigger goes to the policy, which is given the engine's permission check and runEngineCycle to
 * call; progress events and the final outcome come back through handleProgress and applyOutcome.
 * Those set m_phase first and then call publish, which joins the phase with freshly read counters
 * and signals only a real change. The cycle and the policy's callbacks hold the controller through
 * a QPointer and the engine through a shared pointer, so the controller may go while a cycle is
 * still running.
 */
#include "Sync/SyncController.h"

#include "Foundation/TextEnum.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/SyncTriggerRelay.h"

#include <QtGlobal>

#include <exception>
#include <utility>

namespace tavrel {

SyncPolicyTiming SyncPolicyTiming::standard()
{
    SyncPolicyTiming timing;
    timing.now = [] { return QDateTime::currentDateTimeUtc(); };
    timing.sleep = PersonalSyncEngine::defaultSleep();
    return timing;
}

CloudSyncUIState CloudSyncUIState::fromStatus(const CloudSyncStatus &status)
{
    switch (status.phase.phaseCase()) {
    case CloudSyncPhase::Case::syncing: return of(Case::syncing);
    case CloudSyncPhase::Case::paused: return of(Case::paused);
    case CloudSyncPhase::Case::actionRequired:
        if (status.phase.actionReason() == SyncActionReason::scopeSelectionRequired)
            return of(Case::scopeSelectionRequired);
        // The conflict count is passed for the other action reasons too, so rejected items without
        // any conflict show as needsAttention(0).
        return needsAttention(status.conflicts);
    case CloudSyncPhase::Case::off: return of(Case::off);
    case CloudSyncPhase::Case::idle: return of(Case::paused);
    case CloudSyncPhase::Case::upToDate: return of(Case::upToDate);
    }
    return of(Case::off);
}

QString CloudSyncUIState::label() const
{
    switch (m_case) {
    case Case::off: return QStringLiteral("Off");
    case Case::syncing: return QStringLiteral("Syncing\u2026");
    case Case::upToDate: return QStringLiteral("Up to date");
    case Case::paused: return QStringLiteral("Paused");
    case Case::scopeSelectionRequired: return QStringLiteral("Action required");
    case Case::needsAttention: return QStringLiteral("Needs attention");
    }
    return {};
}

SyncController::SyncController(std::shared_ptr<PersonalSyncEngine> engine, std::function<void()> onIncomingApplied,
                               QObject *parent)
    : SyncController(std::move(engine), std::move(onIncomingApplied), SyncPolicyTiming::standard(),
                     std::set<SyncTriggerReason>(allCases<SyncTriggerReason>().begin(),
                                                 allCases<SyncTriggerReason>().end()),
                     parent)
{
}

// The timing argument is already moved from when the log is built, so the log takes its clock from
// m_timing; that member must stay declared before m_triggerLog.
SyncController::SyncController(std::shared_ptr<PersonalSyncEngine> engine, std::function<void()> onIncomingApplied,
                               SyncPolicyTiming timing, std::set<SyncTriggerReason> enabledReasons, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_timing(std::move(timing)),
      m_enabledReasons(std::move(enabledReasons)), m_triggerLog(m_timing.now), m_onIncomingApplied(std::move(onIncomingApplied))
{
}

SyncController::~SyncController()
{
    // A waiting debounce or cooldown resume would only find the controller gone; a running cycle
    // keeps the engine and ends on its own.
    if (m_policy)
        m_policy->cancelPending();
}

SyncTriggerPolicy &SyncController::policy()
{
    return *sharedPolicy();
}

// Built on first use and then kept. The callbacks take the engine by value and the controller
// weakly, so none of them depends on this still existing when the policy calls it.
std::shared_ptr<SyncTriggerPolicy> SyncController::sharedPolicy()
{
    if (m_policy)
        return m_policy;
    const QPointer<SyncController> weak(this);
    SyncTriggerPolicy::Dependencies dependencies;
    dependencies.permission = [engine = m_engine] { return engine->runPermission(); };
    dependencies.runCycle = [weak] { return runEngineCycle(weak); };
    dependencies.debounceInterval = m_timing.debounceInterval;
    dependencies.now = m_timing.now;
    dependencies.sleep = m_timing.sleep;
    dependencies.observer = [weak](const SyncTriggerEvent &event) {
        if (weak)
            weak->observe(event);
    };
    m_policy = SyncTriggerPolicy::make(std::move(dependencies));
    return m_policy;
}

void SyncController::trigger(SyncTriggerReason reason)
{
    if (m_stopped || !m_enabledReasons.contains(reason))
        return;
    policy().handle(SyncTriggerSource::lifecycle(reason));
    // Three triggers in one turn reach the policy three times but queue one refresh. The queued
    // call is bound to this object, so Qt drops it if the controller is destroyed first.
    if (m_countersRefreshScheduled)
        return;
    m_countersRefreshScheduled = true;
    // A later turn, so that every trigger of this one costs a single read of the counters.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a trigger raised by a statusChanged handler can queue
            // a new one.
            m_countersRefreshScheduled = false;
            refreshStatus();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> SyncController::triggerAndWait(SyncTriggerReason reason)
{
    if (m_stopped || !m_enabledReasons.contains(reason))
        co_return;
    // The policy outlives this controller while its chain runs; nothing of `this` is read after the wait.
    const std::shared_ptr<SyncTriggerPolicy> held = sharedPolicy();
    const SyncTriggerSource source = SyncTriggerSource::lifecycle(reason);
    co_await held->handleAndWait(source);
}

QCoro::Task<void> SyncController::syncNowAndWait()
{
    const std::shared_ptr<SyncTriggerPolicy> held = sharedPolicy();
    co_await held->syncNow();
}

void SyncController::syncNow()
{
    // Not awaited: the published status tells how the cycle went.
    QCoro::connect(syncNowAndWait(), this, [] {});
}

// An empty result means the read failed, not that nothing is waiting. Callers then fall back to
// the last counters or leave the published status as it is.
std::optional<SyncPersistenceStatus> SyncController::readCounters() const
{
    try {
        return m_engine->status();
    } catch (const std::exception &error) {
        qWarning("sync counters could not be read: %s", error.what());
        return std::nullopt;
    }
}

void SyncController::refreshStatus()
{
    const std::optional<SyncPersistenceStatus> counters = readCounters();
    if (!counters)
        return;
    // A running cycle owns the phase: deriving it here from the counters would replace the syncing
    // stage midway.
    if (!m_phase.isSyncing())
        m_phase = derivePhase(m_engine->runPermission(), *counters, m_phase);
    publish(*counters);
}

QCoro::Task<void> SyncController::stop()
{
    // Set first: from here trigger returns at once, and a cycle the policy still starts ends as
    // offline in runEngineCycle without calling the engine's sync.
    m_stopped = true;
    if (m_policy)
        m_policy->cancelPending();
    // Kept by this call: the cycle is waited for even when the controller goes meanwhile.
    const std::shared_ptr<PersonalSyncEngine> engine = m_engine;
    engine->cancelCycle();
    co_await engine->cycleEnded();
}

void SyncController::attach(SyncTriggerRelay &relay)
{
    relay.attach([weak = QPointer<SyncController>(this)](SyncTriggerReason reason) {
        if (weak)
            weak->trigger(reason);
    });
}

// Picks the stage to show until the engine reports one. The order matters: a scope not yet
// bootstrapped shows bootstrapping even with 4 outgoing items, while a bootstrapped one with 3
// outgoing and 2 incoming shows pushing.
SyncStage SyncController::initialStage(const SyncPersistenceStatus &counters)
{
    if (!counters.isBootstrapped)
        return SyncStage::bootstrapping(0, std::nullopt);
    if (counters.outgoingPending > 0)
        return SyncStage::pushing();
    if (counters.incomingPending > 0)
        return SyncStage::applyingIncoming();
    return SyncStage::pulling();
}

// Static, with the controller passed weakly, so the coroutine has no this to touch after a wait;
// the pointer is tested again before it is used there.
QCoro::Task<SyncOutcome> SyncController::runEngineCycle(QPointer<SyncController> controller)
{
    if (!controller)
        co_return SyncOutcome::signedOut();
    // A cycle the policy still had queued when sync stopped: it is cut short before it starts.
    if (controller->m_stopped)
        co_return SyncOutcome::offline();
    // Kept by this cycle: the engine finishes even when the controller goes meanwhile.
    const std::shared_ptr<PersonalSyncEngine> engine = controller->m_engine;
    engine->setOnProgress([controller](const SyncProgressEvent &event) {
        if (controller)
            controller->handleProgress(event);
    });
    // The syncing phase is published before the engine starts, so the interface shows it at once.
    // If the counters cannot be read, the last known ones choose the stage.
    controller->m_phase =
        CloudSyncPhase::syncing(initialStage(controller->readCounters().value_or(controller->m_counters)));
    controller->publish();

    std::optional<SyncOutcome> outcome;
    try {
        QCoro::Task<SyncOutcome> cycle = engine->sync();
        outcome = co_await cycle;
    } catch (const std::exception &error) {
        // The engine answers every failure as an outcome; should one still escape, the status must not
        // stay on syncing, so it shows as a network pause and the next trigger tries again.
        qWarning("sync cycle failed: %s", error.what());
        outcome = SyncOutcome::offline();
    }
    // Detaches the progress callback, so later events cannot overwrite the phase that applyOutcome
    // is about to set.
    engine->setOnProgress([](const SyncProgressEvent &) {});
    if (controller) {
        // A cycle cut short by a sign-out (a session the backend would no longer renew, say) shows
        // what the sign-out left, sync off, and not the network pause its cut reads as.
        const std::optional<SyncOutcome> refused = engine->runPermission().outcome();
        // Only a signed-out refusal replaces the shown outcome; any other leaves the cycle's own
        // in place. The policy receives the cycle's outcome in both cases.
        controller->applyOutcome(refused && *refused == SyncOutcome::signedOut() ? *refused : *outcome);
    }
    co_return *outcome;
}

void SyncController::handleProgress(const SyncProgressEvent &event)
{
    switch (event.eventCase()) {
    case SyncProgressEvent::Case::incomingBatchApplied:
        if (m_onIncomingApplied)
            m_onIncomingApplied();
        break;
    case SyncProgressEvent::Case::cycleFinished:
        return; // the cycle's outcome is applied once the cycle answers
    default:
        break;
    }
    // The start event keeps the stage runEngineCycle chose; others replace it when they carry one.
    // The publish below runs either way, so the counters follow the batches.
    if (event.eventCase() != SyncProgressEvent::Case::cycleStarted) {
        if (const std::optional<SyncStage> stage = event.stage())
            m_phase = CloudSyncPhase::syncing(*stage);
    }
    publish();
}

void SyncController::observe(const SyncTriggerEvent &event)
{
    m_triggerLog.record(event);
    // A refused trigger shows its reason at once.
    const auto *observed = std::get_if<SyncTriggerObserved>(&event);
    if (!observed || observed->decision.kind != SyncTriggerDecision::Kind::skipped)
        return;
    // Applied only when the skip came with a refusing permission; a trigger skipped for another
    // cause leaves the phase alone.
    if (const std::optional<SyncOutcome> outcome = observed->decision.permission.outcome())
        applyOutcome(*outcome);
}

// Maps a finished or refused run to a phase without looking at the counters, unlike derivePhase. A
// pending outcome becomes idle, which CloudSyncUIState labels as Paused.
CloudSyncPhase SyncController::phaseForOutcome(const SyncOutcome &outcome)
{
    using C = SyncOutcome::Case;
    switch (outcome.outcomeCase()) {
    case C::cooldown: return CloudSyncPhase::paused(SyncPauseReason::cooldown(outcome.until()));
    case C::pending: return CloudSyncPhase::idle();
    case C::attention: return CloudSyncPhase::actionRequired(SyncActionReason::conflicts);
    case C::rejected: return CloudSyncPhase::actionRequired(SyncActionReason::rejectedItems);
    case C::signedOut: return CloudSyncPhase::off();
    case C::protocolUpgradeRequired: return CloudSyncPhase::actionRequired(SyncActionReason::protocolUpgradeRequired);
    case C::localApplicationFailed: return CloudSyncPhase::actionRequired(SyncActionReason::localDataRepairRequired);
    case C::offline: return CloudSyncPhase::paused(SyncPauseReason::offline());
    case C::synced: return CloudSyncPhase::upToDate();
    case C::sessionExpired: return CloudSyncPhase::paused(SyncPauseReason::authenticationRequired());
    case C::scopeSelectionRequired: return CloudSyncPhase::actionRequired(SyncActionReason::scopeSelectionRequired);
    }
    return CloudSyncPhase::off();
}

// The first matching check wins, so the order is the priority: with 1 blocked envelope and 5
// conflicts the phase asks for a protocol upgrade, and the conflicts surface once the blocked and
// failed counts are zero.
CloudSyncPhase SyncController::derivePhase(const SyncRunPermission &permission, const SyncPersistenceStatus &counters,
                                           const CloudSyncPhase &current)
{
    if (const std::optional<SyncOutcome> refused = permission.outcome())
        return phaseForOutcome(*refused);
    if (counters.blockedIncoming > 0)
        return CloudSyncPhase::actionRequired(SyncActionReason::protocolUpgradeRequired);
    if (counters.incomingApplyFailures > 0)
        return CloudSyncPhase::actionRequired(SyncActionReason::localDataRepairRequired);
    if (counters.conflicts > 0)
        return CloudSyncPhase::actionRequired(SyncActionReason::conflicts);
    if (counters.rejectedItems > 0)
        return CloudSyncPhase::actionRequired(SyncActionReason::rejectedItems);
    // The counters cannot show a lost network or an expired session, so such a pause is kept when
    // no check above matches. A cooldown pause is not: once the permission no longer refuses, the
    // counters decide.
    if (const SyncPauseReason *pause = current.pauseReason()) {
        if (pause->pauseCase() == SyncPauseReason::Case::offline ||
            pause->pauseCase() == SyncPauseReason::Case::authenticationRequired)
            return current;
    }
    if (counters.outgoingPending + counters.incomingPending > 0)
        return CloudSyncPhase::idle();
    // Nothing waiting does not yet mean up to date: a scope without a last sync date stays idle.
    if (!counters.lastSyncedAt)
        return CloudSyncPhase::idle();
    return CloudSyncPhase::upToDate();
}

void SyncController::applyOutcome(const SyncOutcome &outcome)
{
    m_phase = phaseForOutcome(outcome);
    publish();
}

void SyncController::publish()
{
    // A failed read reuses the last counters, so a new phase still gets published.
    publish(readCounters().value_or(m_counters));
}

void SyncController::publish(const SyncPersistenceStatus &counters)
{
    m_counters = counters;
    CloudSyncStatus next;
    next.phase = m_phase;
    next.outgoingPending = counters.outgoingPending;
    next.incomingPending = counters.incomingPending;
    next.blockedIncoming = counters.blockedIncoming;
    next.conflicts = counters.conflicts;
    next.rejectedItems = counters.rejectedItems;
    next.incomingApplyFailures = counters.incomingApplyFailures;
    next.lastSuccessfulSyncAt = counters.lastSyncedAt;
    if (next == m_status)
        return;
    m_status = std::move(next);
    emit statusChanged();
}

} // namespace tavrel
