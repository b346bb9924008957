/*
 * Answers the bootstrap flag, the cursor and the resume point by asking m_localOnly on each call,
 * so these three reads keep no copy of that state.
 */
#include "Sync/Outbox/StoredPersonalSyncPersistence.h"

namespace tavrel {

bool StoredPersonalSyncPersistence::isBootstrapped() const
{
    return m_localOnly.isBootstrapped();
}

std::optional<QString> StoredPersonalSyncPersistence::cursor() const
{
    return m_localOnly.cursor();
}

void StoredPersonalSyncPersistence::commitDeltaPage(const std::vector<RawSyncEnvelope> &, const QString &) {}

std::optional<SyncBootstrapResumePoint> StoredPersonalSyncPersistence::bootstrapResumePoint() const
{
    return m_localOnly.bootstrapResumePoint();
}

} // namespace tavrel
