// The incoming stages: apply, snapshot bootstrap, change-feed pull and its recoveries.
#include "Sync/Engine/PersonalSyncEngine.h"

#include "Foundation/Cancellation.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace tavrel {

namespace {

// The SyncError a caught failure is, or none for every other failure.
std::optional<SyncError> incomingSyncErrorOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Reports the rows applied since the last report, if any, and starts the count again.
void reportAppliedRows(PersonalSyncEngine &engine, std::int64_t &applied, const PersonalSyncScopeEpoch &epoch)
{
    if (applied > 0)
        engine.report(SyncProgressEvent::incomingBatchApplied(applied), epoch);
    applied = 0;
}

bool isExpiredSnapshot(const SyncError &error)
{
    return error.kind() == SyncError::Kind::server && error.status() == 410 &&
           error.code() == QStringLiteral("snapshot_expired");
}

} // namespace

QCoro::Task<bool> PersonalSyncEngine::applyIncoming(PersonalSyncScopeEpoch epoch)
{
    m_incomingMediaDeferral = nullptr;
    // The rows applied since the last report; whichever way the stage ends, they are reported.
    std::int64_t applied = 0;

    checkEpoch(epoch);
    for (;;) {
        // The images of the next waiting row first, for as long as the persistence wants to be asked.
        for (;;) {
            bool again = false;
            std::exception_ptr deferral;
            try {
                again = co_await m_incoming->prepareIncomingMedia(m_runner.serverAnswered(), m_cycleCancellation);
            } catch (const IncomingMediaDeferred &deferred) {
                // Without an underlying reason the deferral itself is kept, so the wait is never lost.
                deferral = deferred.underlying() ? deferred.underlying() : std::current_exception();
            }
            if (deferral) {
                checkEpoch(epoch);
                m_incomingMediaDeferral = deferral;
                reportAppliedRows(*this, applied, epoch);
                co_return true;
            }
            if (!again)
                break;
            checkEpoch(epoch);
        }

        checkEpoch(epoch);
        std::int64_t consumed = 0;
        bool rowFailed = false;
        try {
            consumed = m_incoming->applyIncomingStep();
        } catch (const OperationCancelled &) {
            // The persistence's scope guard saw the selection change under the row.
            throw ScopeEpochChanged();
        } catch (...) {
            // The persistence recorded the row's failure itself; the rows after it wait for a later run.
            rowFailed = true;
        }
        if (rowFailed || consumed <= 0) {
            reportAppliedRows(*this, applied, epoch);
            co_return !rowFailed;
        }

        applied += consumed;
        if (applied >= incomingReportBatch)
            reportAppliedRows(*this, applied, epoch);
        // A long journal never holds the main thread for more than one short step.
        co_await nextTurn(epoch);
    }
}

QCoro::Task<void> PersonalSyncEngine::bootstrap(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client)
{
    SyncBootstrapPageV2 page = co_await openSnapshot(epoch, client);
    checkEpoch(epoch);
    // One restart from a new snapshot after a rewound feed between pages; a second rewind ends the stage.
    bool restartedAfterRewind = false;
    for (;;) {
        co_await commitSnapshotPage(page, epoch);
        report(SyncProgressEvent::bootstrapPageCommitted(page.ordinalOffset + static_cast<std::int64_t>(page.changes.size()),
                                                         page.totalItems),
               epoch);
        if (!page.nextPageToken)
            co_return;

        std::function<QCoro::Task<SyncBootstrapPageV2>()> request =
            [client, snapshotID = page.snapshotID, pageToken = *page.nextPageToken, cancellation = m_cycleCancellation] {
                return client->fetchBootstrapPage(snapshotID, pageToken, cancellation);
            };
        std::optional<SyncBootstrapPageV2> next;
        std::exception_ptr failure;
        try {
            next.emplace(co_await withRetry<SyncBootstrapPageV2>(epoch, request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (next) {
            checkEpoch(epoch);
            page = std::move(*next);
            continue;
        }

        const std::optional<SyncError> error = incomingSyncErrorOf(failure);
        if (!error)
            std::rethrow_exception(failure);
        checkEpoch(epoch);
        if (error->kind() == SyncError::Kind::feedRewound && !restartedAfterRewind) {
            m_incoming->beginRewoundBootstrap(error->restoreEpoch());
            std::function<QCoro::Task<SyncBootstrapPageV2>()> restart = [client, cancellation = m_cycleCancellation] {
                return client->startBootstrap(cancellation);
            };
            SyncBootstrapPageV2 first = co_await withRetry<SyncBootstrapPageV2>(epoch, restart);
            checkEpoch(epoch);
            restartedAfterRewind = true;
            page = std::move(first);
            continue;
        }
        if (isExpiredSnapshot(*error))
            // The next bootstrap starts a new snapshot instead of resuming this one.
            m_incoming->discardBootstrapProgress();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<SyncBootstrapPageV2> PersonalSyncEngine::openSnapshot(PersonalSyncScopeEpoch epoch,
                                                                  std::shared_ptr<PersonalSyncClient> client)
{
    std::function<QCoro::Task<SyncBootstrapPageV2>()> startNew = [client, cancellation = m_cycleCancellation] {
        return client->startBootstrap(cancellation);
    };
    const std::optional<SyncBootstrapResumePoint> resumePoint = m_incoming->bootstrapResumePoint();
    if (!resumePoint) {
        SyncBootstrapPageV2 first = co_await withRetry<SyncBootstrapPageV2>(epoch, startNew);
        co_return first;
    }

    std::function<QCoro::Task<SyncBootstrapPageV2>()> resume = [client, point = *resumePoint,
                                                                cancellation = m_cycleCancellation] {
        return client->fetchBootstrapPage(point.snapshotID, point.pageToken, cancellation);
    };
    std::optional<SyncBootstrapPageV2> resumed;
    std::exception_ptr failure;
    try {
        resumed.emplace(co_await withRetry<SyncBootstrapPageV2>(epoch, resume));
    } catch (...) {
        failure = std::current_exception();
    }
    if (resumed) {
        SyncBootstrapPageV2 page = std::move(*resumed);
        co_return page;
    }

    const std::optional<SyncError> error = incomingSyncErrorOf(failure);
    if (!error)
        std::rethrow_exception(failure);
    checkEpoch(epoch);
    if (error->kind() == SyncError::Kind::feedRewound)
        m_incoming->beginRewoundBootstrap(error->restoreEpoch());
    else if (isExpiredSnapshot(*error))
        m_incoming->discardBootstrapProgress();
    else
        std::rethrow_exception(failure);
    SyncBootstrapPageV2 first = co_await withRetry<SyncBootstrapPageV2>(epoch, startNew);
    co_return first;
}

QCoro::Task<void> PersonalSyncEngine::commitSnapshotPage(SyncBootstrapPageV2 page, PersonalSyncScopeEpoch epoch)
{
    checkEpoch(epoch);
    bool journalFull = false;
    try {
        m_incoming->commitBootstrapPage(page);
    } catch (const SyncError &error) {
        if (error.kind() != SyncError::Kind::incomingJournalFull)
            throw;
        journalFull = true;
    }
    if (!journalFull)
        co_return;

    // Room is made by applying what the journal holds, once; the page is then offered again.
    const bool drained = co_await applyIncoming(epoch);
    if (!drained)
        throw SyncError::localApplicationFailed();
    if (m_incomingMediaDeferral)
        std::rethrow_exception(m_incomingMediaDeferral);
    checkEpoch(epoch);
    m_incoming->commitBootstrapPage(page);
}

QCoro::Task<bool> PersonalSyncEngine::pullChanges(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client)
{
    std::exception_ptr failure;
    try {
        co_await pullPages(epoch, client);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;

    const std::optional<SyncError> error = incomingSyncErrorOf(failure);
    if (!error)
        std::rethrow_exception(failure);
    checkEpoch(epoch);
    if (error->kind() == SyncError::Kind::feedRewound) {
        const bool applied = co_await recoverRewoundFeed(error->restoreEpoch(), epoch, client);
        co_return applied;
    }
    if (!needsCursorRecovery(*error))
        std::rethrow_exception(failure);

    // The server refused the cursor: a fresh snapshot, applied, then the feed from its cursor. A
    // second refusal there ends the stage: one recovery per run.
    m_incoming->discardBootstrapProgress();
    report(SyncProgressEvent::cursorRecoveryStarted(), epoch);
    co_await bootstrap(epoch, client);
    const bool applied = co_await applyIncoming(epoch);
    co_await pullPages(epoch, client);
    co_return applied;
}

QCoro::Task<void> PersonalSyncEngine::pullPages(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client)
{
    checkEpoch(epoch);
    const std::optional<QString> stored = m_incoming->cursor();
    if (!stored || stored->isEmpty())
        co_return;
    report(SyncProgressEvent::pullStarted(), epoch);

    QString cursor = *stored;
    for (;;) {
        std::function<QCoro::Task<SyncPullPageV2>()> request = [client, cursor, cancellation = m_cycleCancellation] {
            return client->pull(cursor, pullPageSize, cancellation);
        };
        SyncPullPageV2 page = co_await withRetry<SyncPullPageV2>(epoch, request);
        checkEpoch(epoch);
        // Asking again with the same cursor would get the same empty page for ever.
        if (page.hasMore && page.changes.empty() && page.nextCursor == cursor)
            throw SyncError::decoding("a pull page with more to come carried no changes and did not move the cursor");
        // Decoding a page and journalling it are two slices of the main thread's time, and the
        // journal encodes the page's changes off it.
        co_await nextTurn(epoch);
        cursor = page.nextCursor;
        try {
            co_await m_incoming->commitDeltaPageInSteps(std::move(page.changes), page.nextCursor, m_cycleCancellation);
        } catch (const OperationCancelled &) {
            // Nothing of the page was written: the cycle's cancellation, or the selection moved on.
            checkEpoch(epoch);
            throw ScopeEpochChanged();
        }
        if (!page.hasMore)
            co_return;
    }
}

QCoro::Task<bool> PersonalSyncEngine::recoverRewoundFeed(std::int64_t restoreEpoch, PersonalSyncScopeEpoch epoch,
                                                         std::shared_ptr<PersonalSyncClient> client)
{
    checkEpoch(epoch);
    // Forgets the snapshot progress and the cursor, records the restore epoch, re-stages local content.
    m_incoming->beginRewoundBootstrap(restoreEpoch);
    report(SyncProgressEvent::cursorRecoveryStarted(), epoch);
    // Re-staged local content reaches the server before the new snapshot is read.
    co_await prepareMedia(epoch);
    co_await pushOutgoing(epoch, client);
    co_await bootstrap(epoch, client);
    // Only clears the mark: the second push below runs in any case.
    static_cast<void>(m_incoming->takeReStagedFlag());
    const bool applied = co_await applyIncoming(epoch);
    co_await prepareMedia(epoch);
    co_await pushOutgoing(epoch, client);
    co_await pullPages(epoch, client);
    co_return applied;
}

} // namespace tavrel
