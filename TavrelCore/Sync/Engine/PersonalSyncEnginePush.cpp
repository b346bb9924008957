// The media and push stages.
#include "Sync/Engine/PersonalSyncEngine.h"

#include <stdexcept>

namespace tavrel {

QCoro::Task<void> PersonalSyncEngine::prepareMedia(PersonalSyncScopeEpoch)
{
    throw std::logic_error("PersonalSyncEngine::prepareMedia is not built yet");
}

QCoro::Task<void> PersonalSyncEngine::pushOutgoing(PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::pushOutgoing is not built yet");
}

} // namespace tavrel
