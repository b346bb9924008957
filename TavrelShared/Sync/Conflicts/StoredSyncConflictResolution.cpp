// The four steps a resolution runs on the library and the sync bookkeeping: this device's change
// staged again on the server's revision, this device's pending change dropped once the cloud's
// version is applied (with the pending deletions below an item the cloud brings back), the card
// conflicts a note's deletion covers settled with it, and this device's version kept as a copy.
// None of them saves: the resolve transaction saves once or rolls everything back.
#include "Sync/Conflicts/StoredSyncConflictStore.h"

#include "Foundation/DecodingError.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel {

using namespace persistence;

namespace {

using ConflictStepOutbox = PersistedContentOutboxEntry;

} // namespace

std::optional<SyncLocalMutationSnapshot> StoredSyncConflictStore::storedLocalSide(const ConflictRow &row)
{
    return storedLocalSide(row.localMutationData());
}

std::optional<SyncRemoteSnapshot> StoredSyncConflictStore::storedRemoteSide(const ConflictRow &row)
{
    return storedRemoteSide(row.serverSnapshotData());
}

std::optional<SyncLocalMutationSnapshot> StoredSyncConflictStore::storedLocalSide(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty())
        return std::nullopt;
    try {
        return decodeLocalMutationSnapshot(*data);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<SyncRemoteSnapshot> StoredSyncConflictStore::storedRemoteSide(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty())
        return std::nullopt;
    try {
        return decodeRemoteSnapshot(*data);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> StoredSyncConflictStore::storedPayloadData(const std::optional<JSONValue> &payload)
{
    if (!payload)
        return std::nullopt;
    try {
        return QByteArray::fromStdString(SyncJSON::encoder().encode(payload->toJSON()));
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

void StoredSyncConflictStore::restageLocalChange(const ConflictRow &row)
{
    const std::optional<SyncLocalMutationSnapshot> local = storedLocalSide(row);
    if (!local)
        throw SyncConflictError::localSnapshotUnavailable();
    // The conflict's own kind and entity, not those inside this device's side.
    const QString kind = row.kind();
    const QUuid entityID = syncEntityId(kind, row.entityId());
    const std::int64_t serverRevision = row.serverRevision();

    std::int64_t baseRevision = 0;
    if (serverRevision > 0) {
        // Never lowers a higher known revision: the push is based on the revision the user saw.
        m_journal.recordIncomingKnownRevision(kind, entityID, serverRevision);
        baseRevision = serverRevision;
    } else {
        baseRevision = m_journal.knownServerRevision(kind, entityID).value_or(0);
    }
    const std::optional<QByteArray> payloadData = storedPayloadData(local->payload);
    const QDateTime now = m_now();

    if (auto outbox = m_journal.outboxRow(kind, entityID)) {
        // Out of its terminal state ("conflict"), so the next push sends it again; its generation and
        // its pushed mutation stay as they are.
        store::RecordWriteGroup write(outbox.record());
        outbox.setBaseRevision(baseRevision);
        outbox.setClientMutationId(QUuid::createUuid());
        outbox.setOp(local->op);
        outbox.setParentId(local->parentID);
        outbox.setPosition(local->position);
        outbox.setPayloadData(payloadData);
        outbox.setUpdatedAt(now);
        outbox.setDeferredForMedia(false);
        outbox.setTerminalCode(std::nullopt);
        write.write();
    } else {
        const QString scope = selectedScope();
        auto inserted = ConflictStepOutbox::create(m_context.schema());
        inserted.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, kind, entityID));
        inserted.setScopeId(scope);
        inserted.setClientMutationId(QUuid::createUuid());
        inserted.setKind(kind);
        inserted.setEntityId(entityID);
        inserted.setOp(local->op);
        inserted.setParentId(local->parentID);
        inserted.setPosition(local->position);
        inserted.setUpdatedAt(now);
        inserted.setPayloadData(payloadData);
        inserted.setDeferredForMedia(false);
        inserted.setDirtyGeneration(nextDirtyGeneration());
        inserted.setTerminalCode(std::nullopt);
        inserted.setBaseRevision(baseRevision);
        inserted.setPushedMutationId(std::nullopt);
        inserted.setPushedMutationData(std::nullopt);
        m_context.insert(inserted.record());
    }
    m_journal.clearConflict(kind, row.entityId());
}

std::int64_t StoredSyncConflictStore::nextDirtyGeneration()
{
    try {
        auto state = scopeRow<PersistedSyncState>(m_context, selectedScope());
        if (!state)
            return 0;
        const std::int64_t generation = state.dirtyGeneration() + 1;
        state.setDirtyGeneration(generation);
        return generation;
    } catch (const store::ObjectStoreError &) {
        return 0;
    }
}

bool StoredSyncConflictStore::discardLocalChange(const ConflictRow &row, const SyncRemoteSnapshot &remote)
{
    const QString kind = row.kind();
    const QUuid entityID = row.entityId();
    const auto outbox = m_journal.outboxRow(kind, entityID);
    bool wasDeletion = false;
    if (outbox && outbox.op() == u"delete") {
        wasDeletion = true;
    } else {
        const auto local = storedLocalSide(row);
        wasDeletion = local && local->isDeletion();
    }
    // This device's pending change of the entity goes in every case.
    if (outbox)
        m_context.remove(outbox.record());
    if (!wasDeletion || remote.isTombstone())
        return false;
    // The cloud's live version came back over a local deletion: the deletions staged below it go too,
    // and a fresh library download brings back what they had removed here.
    return m_journal.resolution().discardDescendantDeletions(kind, entityID);
}

void StoredSyncConflictStore::resolveCoveredConflicts(const std::vector<ConflictRow> &rows)
{
    for (const ConflictRow &row : rows) {
        const std::optional<SyncRemoteSnapshot> remote = storedRemoteSide(row);
        if (!remote)
            throw SyncConflictError::remoteSnapshotUnavailable();
        m_journal.resolution().applyRemoteSnapshot(*remote);
        (void)discardLocalChange(row, *remote);
        m_journal.clearConflict(row.kind(), row.entityId());
    }
}

void StoredSyncConflictStore::saveLocalCopy(const SyncLocalMutationSnapshot &local, const QString &kind,
                                            bool cloudDeletes)
{
    // A deletion leaves nothing to keep: the resolution is the cloud's version alone.
    if (local.op == u"delete")
        return;
    if (kind == u"folder")
        copyFolder(local);
    else if (kind == u"deck") {
        const QUuid copy = copyDeck(local);
        if (cloudDeletes)
            moveDeckCardsToCopy(local.entityID, copy);
    }
    else if (kind == u"note")
        copyNote(local);
    else if (kind == u"card")
        copyCard(local);
    else if (kind == u"calendarEvent" || kind == u"classSchedule" || kind == u"classScheduleException")
        copyCalendarItem(local, kind);
    else if (kind == u"studyNote")
        copyStudyNote(local);
    else if (kind == u"studyNoteBlock")
        copyStudyNoteBlock(local);
    else if (kind == u"settings" || kind == u"deckInstallation" || kind == u"studyNoteCardOrigin"
             || kind == u"activityEvent")
        keepRecoveryCopy(local, kind);
    else
        throw SyncConflictError::copyUnsupported(kind);
}

} // namespace tavrel
