/*
 * Refuses learning events, memory unit refolds and retirements, and scheduler policy refreshes
 * with a SyncError decoding, before touching any row. The exception also leaves applyDeck and
 * applyCard when they reach one of these calls. The lookup of a retired unit returns a
 * default-constructed row for every identifier.
 */
#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

void StoredIncomingAppliers::applyLearningEvent(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::refoldMemoryUnit(const QUuid &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::refreshDeckSchedulerPolicy(persistence::PersistedDeck &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::retireMemoryUnit(const QUuid &, const QUuid &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::retireCardMemoryUnit(const persistence::PersistedFlashcard &)
{
    throw SyncError::decoding("not built");
}

persistence::PersistedRetiredMemoryUnit StoredIncomingAppliers::retiredMemoryUnitRow(const QUuid &) const
{
    return {};
}

} // namespace tavrel
