#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

void StoredIncomingAppliers::applyFolder(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyDeck(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyCard(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

} // namespace tavrel
