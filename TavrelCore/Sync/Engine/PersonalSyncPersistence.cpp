/*
 * Gives the stepwise persistence calls their one-step defaults and the local-only twin its
 * answers. The defaults forward to the plain virtual calls, so a store that overrides just those
 * still serves the engine's awaited stages. The twin's empty answers end the push and apply loops
 * on their first pass.
 */
#include "Sync/Engine/PersonalSyncPersistence.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace tavrel {

namespace {

// The twin's asynchronous answers still come back through the event loop, as real ones would.
QCoro::Task<void> localOnlyNextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QCoro::Task<std::vector<SyncContentMutationV2>> OutgoingSyncPersistence::nextContentBatchInSteps(std::int64_t limit)
{
    co_return nextContentBatch(limit);
}

QCoro::Task<void> OutgoingSyncPersistence::applyContentResultsInSteps(std::vector<SyncResultV2DTO> results)
{
    applyContentResults(results);
    // Makes the body a coroutine, so a throw from applyContentResults reaches the caller through
    // the awaited task.
    co_return;
}

QCoro::Task<void> IncomingSyncPersistence::commitDeltaPageInSteps(std::vector<RawSyncEnvelope> changes, QString nextCursor,
                                                                  CancellationToken cancellation)
{
    // Checked before the write, with no suspension in between, so a cancelled call leaves journal
    // and cursor untouched.
    cancellation.throwIfCancelled();
    commitDeltaPage(changes, nextCursor);
    co_return;
}

std::vector<SyncContentMutationV2> LocalOnlyPersonalSyncPersistence::nextContentBatch(std::int64_t)
{
    return {};
}

QCoro::Task<std::int64_t> LocalOnlyPersonalSyncPersistence::prepareMedia(std::int64_t, CancellationToken)
{
    co_await localOnlyNextTurn();
    // Zero ends the engine's prepareMedia loop before it reports any progress.
    co_return 0;
}

std::vector<LearningEventEnvelope> LocalOnlyPersonalSyncPersistence::nextLearningBatch(std::int64_t)
{
    return {};
}

std::optional<SyncBootstrapResumePoint> LocalOnlyPersonalSyncPersistence::bootstrapResumePoint() const
{
    return std::nullopt;
}

QCoro::Task<bool> LocalOnlyPersonalSyncPersistence::prepareIncomingMedia(bool, CancellationToken)
{
    co_await localOnlyNextTurn();
    // False lets applyIncoming go on to applyIncomingStep, which consumes 0 here and ends the
    // stage as a success.
    co_return false;
}

SyncPersistenceStatus LocalOnlyPersonalSyncPersistence::status() const
{
    SyncPersistenceStatus status;
    status.isBootstrapped = true;
    return status;
}

} // namespace tavrel
