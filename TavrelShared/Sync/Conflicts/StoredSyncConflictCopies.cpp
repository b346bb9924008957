// Keeping both: this device's side of a conflict saved as a new item of its kind, staged as an upsert,
// or kept in a recovery copy row for the kinds without a copy of their own. Nothing here saves.
#include "Sync/Conflicts/StoredSyncConflictStore.h"

#include <stdexcept>

namespace tavrel {

void StoredSyncConflictStore::copyFolder(const SyncLocalMutationSnapshot &) { throw std::logic_error("not built"); }

void StoredSyncConflictStore::copyDeck(const SyncLocalMutationSnapshot &) { throw std::logic_error("not built"); }

void StoredSyncConflictStore::copyNote(const SyncLocalMutationSnapshot &) { throw std::logic_error("not built"); }

void StoredSyncConflictStore::copyCard(const SyncLocalMutationSnapshot &) { throw std::logic_error("not built"); }

void StoredSyncConflictStore::copyStudyNote(const SyncLocalMutationSnapshot &) { throw std::logic_error("not built"); }

void StoredSyncConflictStore::copyStudyNoteBlock(const SyncLocalMutationSnapshot &)
{
    throw std::logic_error("not built");
}

void StoredSyncConflictStore::copyCalendarItem(const SyncLocalMutationSnapshot &, const QString &)
{
    throw std::logic_error("not built");
}

void StoredSyncConflictStore::keepRecoveryCopy(const SyncLocalMutationSnapshot &, const QString &)
{
    throw std::logic_error("not built");
}

void StoredSyncConflictStore::copyCardRow(const persistence::PersistedFlashcard &, const QUuid &,
                                          const CardContentDocument &, const QUuid &)
{
    throw std::logic_error("not built");
}

void StoredSyncConflictStore::insertCopiedStudyNoteBlock(const StudyNoteBlock &, const QUuid &, const QString &)
{
    throw std::logic_error("not built");
}

} // namespace tavrel
