#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

void StoredIncomingAppliers::applyNote(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyStudyNote(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyStudyNoteBlock(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyStudyNoteCardOrigin(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyActivityEvent(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::deleteStudyNote(const QUuid &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::discardSyncBookkeeping(const QString &, const QUuid &)
{
    throw SyncError::decoding("not built");
}

persistence::PersistedStudyNote StoredIncomingAppliers::studyNoteRow(const QUuid &) const
{
    return {};
}

persistence::PersistedStudyNoteBlock StoredIncomingAppliers::studyNoteBlockRow(const QUuid &) const
{
    return {};
}

std::vector<persistence::PersistedStudyNoteBlock> StoredIncomingAppliers::studyNoteBlockRows(const QUuid &) const
{
    return {};
}

persistence::PersistedStudyNoteCardOrigin StoredIncomingAppliers::studyNoteCardOriginRow(const QUuid &) const
{
    return {};
}

persistence::PersistedActivityEvent StoredIncomingAppliers::activityEventRow(const QUuid &) const
{
    return {};
}

} // namespace tavrel
