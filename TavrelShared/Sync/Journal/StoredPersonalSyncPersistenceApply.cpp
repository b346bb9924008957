/*
 * Answers both incoming calls with nothing to do: zero requeued, none applied.
 */
#include "Sync/Outbox/StoredPersonalSyncPersistence.h"

namespace tavrel {

std::int64_t StoredPersonalSyncPersistence::requeueParkedIncoming()
{
    return 0;
}

bool StoredPersonalSyncPersistence::applyNextIncoming()
{
    return false;
}

} // namespace tavrel
