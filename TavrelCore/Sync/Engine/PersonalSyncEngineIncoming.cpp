// The incoming stages: apply, snapshot bootstrap, change-feed pull and its recoveries.
#include "Sync/Engine/PersonalSyncEngine.h"

#include "Sync/Protocol/SyncIncomingPages.h"

#include <stdexcept>

namespace tavrel {

QCoro::Task<bool> PersonalSyncEngine::applyIncoming(PersonalSyncScopeEpoch)
{
    throw std::logic_error("PersonalSyncEngine::applyIncoming is not built yet");
}

QCoro::Task<void> PersonalSyncEngine::bootstrap(PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::bootstrap is not built yet");
}

QCoro::Task<SyncBootstrapPageV2> PersonalSyncEngine::openSnapshot(PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::openSnapshot is not built yet");
}

QCoro::Task<void> PersonalSyncEngine::commitSnapshotPage(SyncBootstrapPageV2, PersonalSyncScopeEpoch)
{
    throw std::logic_error("PersonalSyncEngine::commitSnapshotPage is not built yet");
}

QCoro::Task<bool> PersonalSyncEngine::pullChanges(PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::pullChanges is not built yet");
}

QCoro::Task<void> PersonalSyncEngine::pullPages(PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::pullPages is not built yet");
}

QCoro::Task<bool> PersonalSyncEngine::recoverRewoundFeed(std::int64_t, PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::recoverRewoundFeed is not built yet");
}

} // namespace tavrel
