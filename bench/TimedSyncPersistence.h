/*
 * Stands between the sync engine and its persistence, passing each call on to the status, outgoing
 * or incoming stage it wraps. Synchronous calls run inside timed(), which measures them, updates
 * the shared longest-call record and then reports to onCall. Calls that return a coroutine task
 * are passed on unmeasured. Nothing here resets the record, so it covers the wrapper's whole life
 * unless its owner clears the public fields.
 */
#pragma once

// The sync persistence the engine sees, timing every synchronous call the engine makes of it on the
// main thread: the longest, and which it was.

#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace tavrel::bench {

// One object implements all three interfaces, so calls to any stage compete for the same longest
// figure.
class TimedSyncPersistence final : public SyncStatusPersistence,
                                   public OutgoingSyncPersistence,
                                   public IncomingSyncPersistence {
public:
    // The status, outgoing and incoming stages must all be set: the methods below go through them
    // without a check.
    explicit TimedSyncPersistence(PersonalSyncStages inner) : m_inner(std::move(inner)) {}

    // Mutable because const queries such as cursor() are timed too. There is no lock, so timed
    // calls and readers of these fields must share one thread.
    mutable double longestMilliseconds = 0;
    // The call that took longestMilliseconds.
    mutable const char *longestCall = "";
    // Told of every call as it ends, with its name and milliseconds (the gap log names its steps so).
    std::function<void(const char *, double)> onCall;

    PersonalSyncScopeEpoch scopeEpoch() const override
    {
        // The lambda may capture by reference, here and below, because timed() runs it before
        // returning and never stores it.
        return timed("scopeEpoch", [&] { return m_inner.status->scopeEpoch(); });
    }
    bool awaitsOwnershipDecision() const override
    {
        return timed("awaitsOwnershipDecision", [&] { return m_inner.status->awaitsOwnershipDecision(); });
    }
    std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) override
    {
        return timed("nextContentBatch", [&] { return m_inner.outgoing->nextContentBatch(limit); });
    }
    // In steps on the main thread with turns between them: the steps are measured by the loop's gaps.
    QCoro::Task<std::vector<SyncContentMutationV2>> nextContentBatchInSteps(std::int64_t limit) override
    {
        return m_inner.outgoing->nextContentBatchInSteps(limit);
    }
    // A QCoro task starts at once and hands control back at its first suspension, so timing this
    // call would catch only the stretch up to there and pass it off as the whole.
    QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit, CancellationToken cancellation) override
    {
        return m_inner.outgoing->prepareMedia(limit, std::move(cancellation));
    }
    std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) override
    {
        return timed("nextLearningBatch", [&] { return m_inner.outgoing->nextLearningBatch(limit); });
    }
    void reconcileContentOutbox() override
    {
        timed("reconcileContentOutbox", [&] { m_inner.outgoing->reconcileContentOutbox(); });
    }
    void reconcileLearningOutbox() override
    {
        timed("reconcileLearningOutbox", [&] { m_inner.outgoing->reconcileLearningOutbox(); });
    }
    void requeueParkedContent() override { timed("requeueParkedContent", [&] { m_inner.outgoing->requeueParkedContent(); }); }
    void checkLearningClocks() override { timed("checkLearningClocks", [&] { m_inner.outgoing->checkLearningClocks(); }); }
    void applyContentResults(const std::vector<SyncResultV2DTO> &results) override
    {
        timed("applyContentResults", [&] { m_inner.outgoing->applyContentResults(results); });
    }
    // Taken by value and moved on, so the task does not depend on the caller's vector while it is
    // suspended.
    QCoro::Task<void> applyContentResultsInSteps(std::vector<SyncResultV2DTO> results) override
    {
        return m_inner.outgoing->applyContentResultsInSteps(std::move(results));
    }
    void applyLearningResults(const std::vector<SyncResultV2DTO> &results) override
    {
        timed("applyLearningResults", [&] { m_inner.outgoing->applyLearningResults(results); });
    }
    bool isBootstrapped() const override { return timed("isBootstrapped", [&] { return m_inner.incoming->isBootstrapped(); }); }
    std::optional<QString> cursor() const override { return timed("cursor", [&] { return m_inner.incoming->cursor(); }); }
    void commitBootstrapPage(const SyncBootstrapPageV2 &page) override
    {
        timed("commitBootstrapPage", [&] { m_inner.incoming->commitBootstrapPage(page); });
    }
    void commitDeltaPage(const std::vector<RawSyncEnvelope> &changes, const QString &nextCursor) override
    {
        timed("commitDeltaPage", [&] { m_inner.incoming->commitDeltaPage(changes, nextCursor); });
    }
    // Its encoding on the pool, its commit on the main thread: the commit is measured by the loop's gaps.
    QCoro::Task<void> commitDeltaPageInSteps(std::vector<RawSyncEnvelope> changes, QString nextCursor,
                                             CancellationToken cancellation) override
    {
        return m_inner.incoming->commitDeltaPageInSteps(std::move(changes), std::move(nextCursor), std::move(cancellation));
    }
    void discardBootstrapProgress() override
    {
        timed("discardBootstrapProgress", [&] { m_inner.incoming->discardBootstrapProgress(); });
    }
    void beginRewoundBootstrap(std::int64_t restoreEpoch) override
    {
        timed("beginRewoundBootstrap", [&] { m_inner.incoming->beginRewoundBootstrap(restoreEpoch); });
    }
    bool takeReStagedFlag() override { return timed("takeReStagedFlag", [&] { return m_inner.incoming->takeReStagedFlag(); }); }
    std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const override
    {
        return timed("bootstrapResumePoint", [&] { return m_inner.incoming->bootstrapResumePoint(); });
    }
    std::int64_t requeueParkedIncoming() override
    {
        return timed("requeueParkedIncoming", [&] { return m_inner.incoming->requeueParkedIncoming(); });
    }
    QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered, CancellationToken cancellation) override
    {
        return m_inner.incoming->prepareIncomingMedia(serverAnswered, std::move(cancellation));
    }
    // Each call is measured by itself: ten calls of 4 ms leave the longest at 4, not 40.
    bool applyNextIncoming() override
    {
        return timed("applyNextIncoming", [&] { return m_inner.incoming->applyNextIncoming(); });
    }
    std::int64_t applyIncomingStep() override
    {
        return timed("applyIncomingStep", [&] { return m_inner.incoming->applyIncomingStep(); });
    }
    SyncPersistenceStatus status() const override { return timed("status", [&] { return m_inner.status->status(); }); }
    std::optional<QDateTime> lastSyncedAt() const override
    {
        return timed("lastSyncedAt", [&] { return m_inner.status->lastSyncedAt(); });
    }
    void setLastSyncedAt(const QDateTime &date) override
    {
        timed("setLastSyncedAt", [&] { m_inner.status->setLastSyncedAt(date); });
    }
    void setNextAllowedAt(const std::optional<QDateTime> &date) override
    {
        timed("setNextAllowedAt", [&] { m_inner.status->setNextAllowedAt(date); });
    }
    std::optional<QDateTime> nextAllowedAt() const override
    {
        return timed("nextAllowedAt", [&] { return m_inner.status->nextAllowedAt(); });
    }

private:
    // Runs the call and hands back its result. The return type follows the callable, so void calls
    // such as reconcileContentOutbox() and calls with a value share this one path.
    template <class F>
    auto timed(const char *name, F &&call) const -> decltype(call())
    {
        QElapsedTimer timer;
        timer.start();
        // The measuring sits in a destructor so that it runs after the call on every way out: a
        // call that throws is recorded as well. It also means onCall must not throw, since an
        // exception leaving this destructor would end the program.
        struct Record {
            const QElapsedTimer &timer;
            const char *name;
            const TimedSyncPersistence &self;
            ~Record()
            {
                // Nanoseconds to fractional milliseconds: 2,500,000 becomes 2.5, so calls shorter
                // than a millisecond still count.
                const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
                // Strictly greater, so a tie keeps the earlier call: after 3, 5 and 5 ms the
                // record names the first 5 ms call.
                if (milliseconds > self.longestMilliseconds) {
                    self.longestMilliseconds = milliseconds;
                    // Only the pointer is kept, so names must outlive the call; the string
                    // literals passed above do.
                    self.longestCall = name;
                }
                // Told last, so the callback already sees a record this call has set, and its own
                // time is not in the figure. Calling an empty std::function would throw, hence the
                // test.
                if (self.onCall)
                    self.onCall(name, milliseconds);
            }
        } record{timer, name, *this};
        return call();
    }

    // No answer is cached here, so repeated queries reach the stages, and are timed, every time.
    PersonalSyncStages m_inner;
};

} // namespace tavrel::bench
