/*
 * Refuses every local removal with a SyncError decoding, whatever kind or identifier is given.
 */
#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

void StoredIncomingAppliers::removeLocalEntity(const QString &, const QUuid &)
{
    throw SyncError::decoding("not built");
}

} // namespace tavrel
