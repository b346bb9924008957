/*
 * Supplies the request forms without a token: each hands its arguments to the virtual overload of
 * the same name, adding a fresh CancellationToken. They are not virtual, so an implementation
 * overrides only the forms that take a token.
 */
#include "Sync/Protocol/PersonalSyncClient.h"

#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

namespace tavrel {

QCoro::Task<SyncResultsV2DTO> PersonalSyncClient::push(std::vector<SyncContentMutationV2> mutations)
{
    // This is no coroutine itself; it returns the overload's own task, as the forms below do.
    return push(std::move(mutations), CancellationToken());
}

QCoro::Task<SyncResultsV2DTO> PersonalSyncClient::sendLearningEvents(LearningEventsRequestDTO request)
{
    return sendLearningEvents(std::move(request), CancellationToken());
}

QCoro::Task<SyncPullPageV2> PersonalSyncClient::pull(QString cursor, std::int64_t limit)
{
    return pull(std::move(cursor), limit, CancellationToken());
}

QCoro::Task<SyncBootstrapPageV2> PersonalSyncClient::startBootstrap()
{
    return startBootstrap(CancellationToken());
}

QCoro::Task<SyncBootstrapPageV2> PersonalSyncClient::fetchBootstrapPage(QString snapshotID, QString pageToken)
{
    return fetchBootstrapPage(std::move(snapshotID), std::move(pageToken), CancellationToken());
}

} // namespace tavrel
