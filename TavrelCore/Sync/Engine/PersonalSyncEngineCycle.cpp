// Single flight, one cycle and its failure mapping.
#include "Sync/Engine/PersonalSyncEngine.h"

#include "Accounts/AuthModel.h"
#include "Foundation/AsyncWaits.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Protocol/PersonalSyncClient.h"

#include <QUuid>

#include <algorithm>
#include <optional>

namespace tavrel {

// The one running cycle: who started it, for which selection, the token that cuts it short and the
// outcome every caller waiting for it reads.
struct PersonalSyncEngine::InFlightCycle {
    // Tells this cycle from a later one, so that a waiter that resumes late does not clear its
    // successor's record.
    QUuid id;
    PersonalSyncScopeEpoch epoch;
    CancellationToken cancellation;
    SharedOutcome<SyncOutcome> outcome;
};

bool PersonalSyncEngine::isCycleRunning() const
{
    return m_inFlight != nullptr;
}

// Keeps at most one cycle in m_inFlight. A caller joins it, waits for a stale one to end, or
// starts a new one and later clears the record.
QCoro::Task<SyncOutcome> PersonalSyncEngine::sync()
{
    for (;;) {
        const PersonalSyncScopeEpoch epoch = m_status->scopeEpoch();
        if (m_inFlight && m_inFlight->epoch == epoch) {
            // Joined: the cycle's creator clears the record, never a joiner.
            const SharedOutcome<SyncOutcome> joined = m_inFlight->outcome;
            co_return co_await joined.wait();
        }
        if (m_inFlight) {
            // A cycle for a selection that is gone: cut it short, let it end, drop what it answers.
            const std::shared_ptr<InFlightCycle> stale = m_inFlight;
            stale->cancellation.cancel();
            const SharedOutcome<SyncOutcome> dropped = stale->outcome;
            (void)co_await dropped.wait();
            // Several callers may wait for the same stale cycle. The first to resume may already
            // have put a new cycle here, which the id comparison leaves in place.
            if (m_inFlight && m_inFlight->id == stale->id)
                m_inFlight.reset();
            // Starts over rather than going on with the old epoch: during the wait the selection
            // may have changed again, or another caller may have started a cycle to join.
            continue;
        }

        auto cycle = std::make_shared<InFlightCycle>();
        cycle->id = QUuid::createUuid();
        cycle->epoch = epoch;
        // The token and the record are in place before the work starts, so the stages see this
        // cycle's token, and a progress handler that calls sync() joins this cycle instead of
        // starting a second.
        m_cycleCancellation = cycle->cancellation;
        m_inFlight = cycle;
        {
            // Runs on by itself; every caller, this one included, waits on the outcome.
            std::function<QCoro::Task<SyncOutcome>()> work = [this, epoch] { return runCycle(epoch); };
            QCoro::Task<void> running = settleWhenDone<SyncOutcome>(std::move(work), cycle->outcome);
        }
        const SharedOutcome<SyncOutcome> outcome = cycle->outcome;
        SyncOutcome answer = co_await outcome.wait();
        if (m_inFlight && m_inFlight->id == cycle->id)
            m_inFlight.reset();
        co_return answer;
    }
}

// Only sets the token. The record stays until the cycle has settled, so isCycleRunning() remains
// true and a sync() for the same selection still joins it.
void PersonalSyncEngine::cancelCycle()
{
    if (m_inFlight)
        m_inFlight->cancellation.cancel();
}

void PersonalSyncEngine::cancelStaleCycle()
{
    if (m_inFlight && !(m_inFlight->epoch == m_status->scopeEpoch()))
        m_inFlight->cancellation.cancel();
}

QCoro::Task<void> PersonalSyncEngine::cycleEnded()
{
    if (!m_inFlight)
        co_return;
    // Copied because m_inFlight may be cleared or replaced during the wait.
    const SharedOutcome<SyncOutcome> outcome = m_inFlight->outcome;
    (void)co_await outcome.wait();
}

// Passes the gates in order: selection, permission, session. A cycle stopped at one of them
// answers without a progress event.
QCoro::Task<SyncOutcome> PersonalSyncEngine::runCycle(PersonalSyncScopeEpoch epoch)
{
    if (m_status->scopeEpoch() != epoch)
        co_return SyncOutcome::offline();
    const SyncRunPermission permission = runPermission();
    if (!permission.isAllowed())
        co_return *permission.outcome();
    const std::shared_ptr<PersonalSyncClient> pinned = m_client->pinnedToSession(epoch);
    if (!pinned)
        co_return SyncOutcome::signedOut();
    try {
        report(SyncProgressEvent::cycleStarted(), epoch);
    } catch (...) {
        // Covers a changed selection, a cancellation and a handler that throws; nothing has been
        // written yet.
        co_return SyncOutcome::offline();
    }
    // The runner and the deferral outlive a cycle, so what the previous one left in them is
    // cleared here.
    m_runner.resetServerAnswered();
    m_incomingMediaDeferral = nullptr;

    const SyncOutcome outcome = co_await cycleBody(epoch, pinned);
    // Calls the handler directly because report() would throw for a cancelled cycle, whose
    // listener still needs the finish event. A listener now on another selection is told nothing.
    if (m_status->scopeEpoch() == epoch) {
        try {
            m_onProgress(SyncProgressEvent::cycleFinished(outcome));
        } catch (...) {
            // The outcome stands whatever its listener does with it.
        }
    }
    co_return outcome;
}

namespace {

// The outcome a completed cycle answers from the persistence's counters, most urgent first.
SyncOutcome completedCycleOutcome(const SyncPersistenceStatus &status)
{
    if (status.blockedIncoming > 0)
        return SyncOutcome::protocolUpgradeRequired();
    if (status.incomingApplyFailures > 0)
        return SyncOutcome::localApplicationFailed();
    // With 2 conflicts and 5 pending changes the answer is attention(2); the pending ones go
    // unmentioned.
    if (status.conflicts > 0)
        return SyncOutcome::attention(status.conflicts);
    if (status.rejectedItems > 0)
        return SyncOutcome::rejected(status.rejectedItems);
    if (status.outgoingPending > 0)
        return SyncOutcome::pending(status.outgoingPending);
    return SyncOutcome::synced();
}

} // namespace

QCoro::Task<SyncOutcome> PersonalSyncEngine::cycleBody(PersonalSyncScopeEpoch epoch,
                                                       std::shared_ptr<PersonalSyncClient> client)
{
    // Once true it stays true. Rows that fail to apply do not stop the cycle from pulling, but
    // they decide its outcome at the end.
    bool localIncomingFailure = false;
    std::exception_ptr failure;
    try {
        try {
            m_outgoing->reconcileContentOutbox();
            m_outgoing->requeueParkedContent();
        } catch (...) {
            // Whatever the outbox repair throws is turned into one kind, which ends the cycle
            // without a cooldown.
            throw SyncError::localApplicationFailed();
        }
        co_await prepareMedia(epoch);
        co_await pushOutgoing(epoch, client);
        checkEpoch(epoch);
        try {
            (void)m_incoming->requeueParkedIncoming();
        } catch (...) {
            localIncomingFailure = true;
        }

        if (!m_incoming->isBootstrapped()) {
            co_await bootstrap(epoch, client);
            if (m_incoming->takeReStagedFlag()) {
                // The rewound bootstrap staged local content again: apply what arrived first, then
                // send the re-staged content before anything is pulled.
                const bool applied = co_await applyIncoming(epoch);
                localIncomingFailure = localIncomingFailure || !applied;
                co_await prepareMedia(epoch);
                co_await pushOutgoing(epoch, client);
            }
        }
        // Applies what the journal already holds before the feed adds to it; the call after
        // pullChanges() takes up what the feed brought.
        const bool appliedBefore = co_await applyIncoming(epoch);
        localIncomingFailure = localIncomingFailure || !appliedBefore;
        const bool pulled = co_await pullChanges(epoch, client);
        localIncomingFailure = localIncomingFailure || !pulled;
        const bool appliedAfter = co_await applyIncoming(epoch);
        localIncomingFailure = localIncomingFailure || !appliedAfter;
        checkEpoch(epoch);

        // A local failure outranks a media deferral, and both leave lastSyncedAt as it was.
        if (localIncomingFailure)
            co_return SyncOutcome::localApplicationFailed();
        // Goes through the handler below, so the stored error chooses the outcome and the cooldown
        // just as a thrown one would.
        if (m_incomingMediaDeferral)
            std::rethrow_exception(m_incomingMediaDeferral);
        m_status->setLastSyncedAt(m_now());
        checkEpoch(epoch);
        m_status->setNextAllowedAt(std::nullopt);
        if (m_status->scopeEpoch() != epoch)
            co_return SyncOutcome::offline();
        // Counters that cannot be read are a local failure, never a clean cycle.
        std::optional<SyncPersistenceStatus> counters;
        try {
            counters = m_status->status();
        } catch (...) {
        }
        if (!counters)
            co_return SyncOutcome::localApplicationFailed();
        co_return completedCycleOutcome(*counters);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return outcomeOfFailure(failure, epoch, localIncomingFailure);
}

SyncOutcome PersonalSyncEngine::outcomeOfFailure(const std::exception_ptr &failure, const PersonalSyncScopeEpoch &epoch,
                                                 bool localIncomingFailure)
{
    // Checked before writing, so that a failure of the old selection does not put a cooldown on
    // the new one.
    const auto stillSelected = [this, &epoch] { return m_status->scopeEpoch() == epoch; };
    const auto coolDown = [this] {
        m_status->setNextAllowedAt(m_now().addSecs(static_cast<qint64>(failureCooldownSeconds)));
    };
    // A cancelled cycle writes nothing more, whatever failure the cancellation surfaced as.
    if (m_cycleCancellation.isCancelled())
        return SyncOutcome::offline();
    try {
        std::rethrow_exception(failure);
    } catch (const ScopeEpochChanged &) {
        return SyncOutcome::offline();
    } catch (const OperationCancelled &) {
        return SyncOutcome::offline();
    } catch (const AuthError &error) {
        // An expired session sets no cooldown, so the time gate does not hold back a cycle after a
        // new sign-in.
        if (error.kind() == AuthError::Kind::sessionExpired)
            return stillSelected() ? SyncOutcome::sessionExpired() : SyncOutcome::offline();
        if (stillSelected())
            coolDown();
        return SyncOutcome::offline();
    } catch (const SyncError &error) {
        if (!stillSelected())
            return SyncOutcome::offline();
        if (needsCursorRecovery(error)) {
            // Drops the snapshot progress and sets no cooldown, so the next cycle can start right
            // away.
            m_incoming->discardBootstrapProgress();
            return SyncOutcome::offline();
        }
        switch (error.kind()) {
        case SyncError::Kind::rateLimited: {
            const QDateTime least = m_now().addSecs(static_cast<qint64>(failureCooldownSeconds));
            // The server's time counts only when it is later than the 30-second minimum. At
            // 12:00:00, a retry time of 12:00:10 gives 12:00:30, while 12:02:00 is kept.
            const QDateTime until = error.retryAfter() ? std::max(*error.retryAfter(), least) : least;
            m_status->setNextAllowedAt(until);
            return SyncOutcome::cooldown(until);
        }
        case SyncError::Kind::feedRewound:
            // Records the rewind for a later cycle to bootstrap from; this one ends here, with the
            // usual cooldown.
            m_incoming->beginRewoundBootstrap(error.restoreEpoch());
            coolDown();
            return SyncOutcome::offline();
        case SyncError::Kind::incomingJournalFull:
            // If this cycle already had a local failure, the full journal is put down to that;
            // otherwise the answer is that an upgrade is required.
            return localIncomingFailure ? SyncOutcome::localApplicationFailed()
                                        : SyncOutcome::protocolUpgradeRequired();
        case SyncError::Kind::localApplicationFailed: return SyncOutcome::localApplicationFailed();
        case SyncError::Kind::server:
        case SyncError::Kind::mediaUnavailable:
        case SyncError::Kind::decoding: coolDown(); return SyncOutcome::offline();
        }
        // Reached only by a kind that has no case above, and handled like a server failure.
        coolDown();
        return SyncOutcome::offline();
    } catch (...) {
        // Transport and platform failures, and the error behind an incoming media deferral.
        if (stillSelected())
            coolDown();
        return SyncOutcome::offline();
    }
}

} // namespace tavrel
