// Single flight, one cycle and its failure mapping.
#include "Sync/Engine/PersonalSyncEngine.h"

#include <stdexcept>

namespace tavrel {

struct PersonalSyncEngine::InFlightCycle {};

bool PersonalSyncEngine::isCycleRunning() const
{
    return m_inFlight != nullptr;
}

QCoro::Task<SyncOutcome> PersonalSyncEngine::sync()
{
    throw std::logic_error("PersonalSyncEngine::sync is not built yet");
}

QCoro::Task<SyncOutcome> PersonalSyncEngine::runCycle(PersonalSyncScopeEpoch)
{
    throw std::logic_error("PersonalSyncEngine::runCycle is not built yet");
}

QCoro::Task<SyncOutcome> PersonalSyncEngine::cycleBody(PersonalSyncScopeEpoch, std::shared_ptr<PersonalSyncClient>)
{
    throw std::logic_error("PersonalSyncEngine::cycleBody is not built yet");
}

} // namespace tavrel
