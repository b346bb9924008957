// The resolution steps of the conflict store: this device's change staged again, the pending change
// dropped after the cloud's version was applied, the covered card conflicts settled, and the dispatch
// of keeping both. None of them saves.
#include "Sync/Conflicts/StoredSyncConflictStore.h"

#include <stdexcept>

namespace tavrel {

void StoredSyncConflictStore::restageLocalChange(const ConflictRow &) { throw std::logic_error("not built"); }

std::int64_t StoredSyncConflictStore::nextDirtyGeneration() { throw std::logic_error("not built"); }

bool StoredSyncConflictStore::discardLocalChange(const ConflictRow &, const SyncRemoteSnapshot &)
{
    throw std::logic_error("not built");
}

void StoredSyncConflictStore::resolveCoveredConflicts(const std::vector<ConflictRow> &)
{
    throw std::logic_error("not built");
}

void StoredSyncConflictStore::saveLocalCopy(const SyncLocalMutationSnapshot &, const QString &)
{
    throw std::logic_error("not built");
}

} // namespace tavrel
