#pragma once

// The sync engine: runs one sync cycle at a time for the selected data scope. A cycle checks that it
// may run, pins the client to the scope's sign-in session, repairs the outboxes, uploads pending
// images, pushes local changes, downloads the library snapshot when the scope has none complete,
// applies what arrived, pulls the change feed, applies again and answers one SyncOutcome. Local
// changes are always pushed before anything is pulled. Every failure inside a cycle becomes its
// outcome; callers never see an error.
//
// Main thread only. Each stage compares the scope epoch taken at the start of the cycle with the
// current one before it starts, after every await and around every progress report, and ends the
// cycle with `offline` (nothing written) when the selection changed.
//
// Cancelling a cycle (quit, sign-out, a scope change) sets its token. The token goes with every
// request and transfer of the cycle, so the one under way is aborted at once; the stages check it at
// the same points as the epoch, and the cycle ends `offline` with nothing more written: no cooldown,
// no half-applied answer or page.

#include "Foundation/AsyncWaits.h"
#include "Foundation/Cancellation.h"
#include "LibraryLocation/ScopeValues.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Engine/PersonalSyncRequests.h"
#include "Sync/Engine/SyncTriggerVocabulary.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class PersonalSyncClient;

enum class SyncAccountState { signedOut, signedIn };

class PersonalSyncEngine {
public:
    using AccountState = std::function<SyncAccountState()>;
    using Clock = std::function<QDateTime()>;
    // Waits that many seconds (clamped at 0); fails with OperationCancelled when the token is set.
    using Sleep = std::function<QCoro::Task<void>(double seconds, CancellationToken cancellation)>;
    // A value inside the closed range [lower, upper].
    using RandomDelay = std::function<double(double lower, double upper)>;
    using ProgressHandler = std::function<void(const SyncProgressEvent &)>;

    // Changes are asked of the feed in pages of this size.
    static constexpr std::int64_t pullPageSize = 200;
    // Images are prepared in steps of this many items.
    static constexpr std::int64_t mediaPreparationStep = 50;
    // Applied incoming rows are reported in batches of this size.
    static constexpr std::int64_t incomingReportBatch = 25;
    // The cooldown after a failed cycle, and the least one after a rate limit.
    static constexpr double failureCooldownSeconds = 30.0;

    PersonalSyncEngine(PersonalSyncStages persistence, std::shared_ptr<PersonalSyncClient> client,
                       AccountState accountState, Clock now, Sleep sleep, RandomDelay randomDelay,
                       PersonalSyncBatchLimits batchLimits);
    ~PersonalSyncEngine();
    PersonalSyncEngine(const PersonalSyncEngine &) = delete;
    PersonalSyncEngine &operator=(const PersonalSyncEngine &) = delete;

    // An engine while sync is off: local-only persistence and client, always signed out. Every sync
    // answers signedOut without a progress event or a write.
    [[nodiscard]] static std::unique_ptr<PersonalSyncEngine> localOnly();
    // A QTimer wait on the current thread's event loop that ends early, failing, on cancellation.
    [[nodiscard]] static Sleep defaultSleep();
    // Uniform over the closed range, from the system's random source.
    [[nodiscard]] static RandomDelay defaultRandomDelay();

    // Starts a cycle, or joins the running one of the same scope selection; a running cycle of
    // another selection is cancelled first and its outcome goes to no one. Never fails.
    [[nodiscard]] QCoro::Task<SyncOutcome> sync();
    // Cancels the running cycle, if any: every caller waiting for it gets `offline`, on a later turn
    // of the event loop.
    void cancelCycle();
    // Cancels the running cycle when the selection it runs for is no longer the selected one.
    void cancelStaleCycle();
    // Done once no cycle runs: at once when none does, else when the running one has ended.
    [[nodiscard]] QCoro::Task<void> cycleEnded();

    // Whether a cycle may run now: signed in, no pending ownership decision, no cooldown later than now.
    [[nodiscard]] SyncRunPermission runPermission() const;
    // The persistence's counters; throws when they cannot be read.
    [[nodiscard]] SyncPersistenceStatus status() const;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const;
    [[nodiscard]] bool isCycleRunning() const;

    // Read and replaced by the controller before each cycle; called on the main thread.
    [[nodiscard]] const ProgressHandler &onProgress() const { return m_onProgress; }
    void setOnProgress(ProgressHandler handler) { m_onProgress = std::move(handler); }

    // The stages. A cycle runs them in its fixed order; they are public so that each can be driven on
    // its own. Each throws ScopeEpochChanged when the selection is no longer `epoch`.

    // Media: asks the persistence to prepare images in steps of 50, reporting the running total.
    [[nodiscard]] QCoro::Task<void> prepareMedia(PersonalSyncScopeEpoch epoch);
    // Push: the content outbox in bounded requests, then, once it is empty, the learning outbox.
    [[nodiscard]] QCoro::Task<void> pushOutgoing(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client);
    // Apply: journalled changes one at a time, each after its images; false when a row failed to apply.
    [[nodiscard]] QCoro::Task<bool> applyIncoming(PersonalSyncScopeEpoch epoch);
    // Snapshot: page by page into the journal, resuming an interrupted snapshot.
    [[nodiscard]] QCoro::Task<void> bootstrap(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client);
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> openSnapshot(PersonalSyncScopeEpoch epoch,
                                                                std::shared_ptr<PersonalSyncClient> client);
    [[nodiscard]] QCoro::Task<void> commitSnapshotPage(SyncBootstrapPageV2 page, PersonalSyncScopeEpoch epoch);
    // Feed: pages from the stored cursor, with recovery from a refused cursor or a rewound feed. True
    // without recovery; after one, the answer of the apply stage it ran.
    [[nodiscard]] QCoro::Task<bool> pullChanges(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client);
    [[nodiscard]] QCoro::Task<void> pullPages(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client);
    [[nodiscard]] QCoro::Task<bool> recoverRewoundFeed(std::int64_t restoreEpoch, PersonalSyncScopeEpoch epoch,
                                                       std::shared_ptr<PersonalSyncClient> client);

    // Sends `event` to onProgress; throws as checkEpoch does before the call and after it.
    void report(const SyncProgressEvent &event, const PersonalSyncScopeEpoch &epoch);
    // Throws ScopeEpochChanged when the selection is no longer `epoch`, OperationCancelled when the
    // running cycle was cancelled.
    void checkEpoch(const PersonalSyncScopeEpoch &epoch) const;
    // Hands the event loop a turn, so that the steps around it never hold the main thread together;
    // then throws ScopeEpochChanged when the selection is no longer `epoch`.
    [[nodiscard]] QCoro::Task<void> nextTurn(PersonalSyncScopeEpoch epoch);

    // One request through the retry loop, with the running cycle's cancellation: cancelling the cycle
    // ends a wait between tries at once and drops the answer of a request still under way, which
    // then fails with OperationCancelled (never retried). The operation is kept alive until its
    // request ends, answered or not.
    template <typename T>
    [[nodiscard]] QCoro::Task<T> withRetry(PersonalSyncScopeEpoch epoch, std::function<QCoro::Task<T>()> operation)
    {
        const CancellationToken cancellation = m_cycleCancellation;
        std::function<QCoro::Task<T>()> cancellable = [operation = std::move(operation), cancellation]() {
            return unlessCancelled<T>(operation, cancellation);
        };
        return m_runner.withRetry<T>(std::move(epoch), std::move(cancellable), cancellation);
    }
    [[nodiscard]] PersonalSyncRequestRunner &requests() { return m_runner; }
    // The running cycle's token, which the stages hand to every request and transfer they make.
    [[nodiscard]] const CancellationToken &cycleCancellation() const { return m_cycleCancellation; }
    [[nodiscard]] const PersonalSyncBatchLimits &batchLimits() const { return m_limits; }

    // Why incoming images could not be prepared in this cycle; emptied at the start of each cycle and
    // of each apply stage.
    [[nodiscard]] const std::exception_ptr &incomingMediaDeferral() const { return m_incomingMediaDeferral; }

private:
    struct InFlightCycle;

    [[nodiscard]] QCoro::Task<SyncOutcome> runCycle(PersonalSyncScopeEpoch epoch);
    [[nodiscard]] QCoro::Task<SyncOutcome> cycleBody(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client);
    // The outcome a failure of the cycle body ends the cycle with, and the cooldown or recovery it writes.
    [[nodiscard]] SyncOutcome outcomeOfFailure(const std::exception_ptr &failure, const PersonalSyncScopeEpoch &epoch,
                                               bool localIncomingFailure);

    std::shared_ptr<SyncStatusPersistence> m_status;
    std::shared_ptr<OutgoingSyncPersistence> m_outgoing;
    std::shared_ptr<IncomingSyncPersistence> m_incoming;
    std::shared_ptr<PersonalSyncClient> m_client;
    AccountState m_accountState;
    Clock m_now;
    PersonalSyncBatchLimits m_limits;
    PersonalSyncRequestRunner m_runner;
    std::shared_ptr<InFlightCycle> m_inFlight;
    // Set when the running cycle is cancelled; ends its sleeps and drops its requests' answers.
    CancellationToken m_cycleCancellation;
    std::exception_ptr m_incomingMediaDeferral;
    ProgressHandler m_onProgress;
};

} // namespace tavrel
