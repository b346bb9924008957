/*
 * Refuses network requests with one fixed error and hands out equally inert clients when pinned.
 * The request methods share no state, so they can be called in whatever order.
 */
#include "Sync/Engine/LocalOnlyPersonalSyncClient.h"

#include "LibraryLocation/ScopeValues.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

namespace tavrel {

namespace {

SyncError localOnlyRefusal()
{
    return SyncError::decoding("the local-only sync client sends nothing");
}

} // namespace

QCoro::Task<SyncResultsV2DTO> LocalOnlyPersonalSyncClient::push(std::vector<SyncContentMutationV2>, CancellationToken)
{
    throw localOnlyRefusal();
    // This unreachable line makes the function a coroutine. The error is thus stored in the task
    // and surfaces at co_await; without it the throw would leave the call itself.
    co_return {};
}

QCoro::Task<SyncResultsV2DTO> LocalOnlyPersonalSyncClient::sendLearningEvents(LearningEventsRequestDTO, CancellationToken)
{
    throw localOnlyRefusal();
    co_return {};
}

QCoro::Task<SyncPullPageV2> LocalOnlyPersonalSyncClient::pull(QString, std::int64_t, CancellationToken)
{
    throw localOnlyRefusal();
    co_return {};
}

QCoro::Task<SyncBootstrapPageV2> LocalOnlyPersonalSyncClient::startBootstrap(CancellationToken)
{
    throw localOnlyRefusal();
    co_return {};
}

QCoro::Task<SyncBootstrapPageV2> LocalOnlyPersonalSyncClient::fetchBootstrapPage(QString, QString, CancellationToken)
{
    throw localOnlyRefusal();
    co_return {};
}

std::shared_ptr<PersonalSyncClient> LocalOnlyPersonalSyncClient::pinnedToSession(const PersonalSyncScopeEpoch &) const
{
    // Never null, because the engine's cycle reads a null pinned client as signed out.
    return std::make_shared<LocalOnlyPersonalSyncClient>();
}

} // namespace tavrel
