// The study notes' appliers: kinds "studyNote", "studyNoteBlock" and "studyNoteCardOrigin", and the
// lookups of their rows.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Notes/FractionalOrderKey.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

using namespace persistence;

namespace {

// The row of the scope under `key`, or none; a fetch that fails reads as none.
template <typename Row>
Row studyNoteApplierRow(store::ModelContext &context, typename Row::Property keyProperty, const QString &key)
{
    try {
        return fetchFirst<Row>(context, where<Row>(keyProperty, key));
    } catch (const store::ObjectStoreError &) {
        // An upsert that gets this empty row goes on to insert, and a deletion that gets it
        // removes nothing.
        return Row();
    }
}

} // namespace

// Decodes and checks the payload, encodes its columns, writes the note's row and then links
// waiting blocks. The folder is not looked up, so a note can be stored before its folder arrives.
void StoredIncomingAppliers::applyStudyNote(const RawSyncEnvelope &envelope)
{
    // Marked before the payload is checked, so a change that throws below still leaves the id in
    // the set.
    m_changedStudyNoteIDs.insert(envelope.entityID);
    if (envelope.deletedAt) {
        deleteStudyNote(envelope.entityID);
        return;
    }

    const std::optional<StudyNoteSyncPayload> payload = ContentSyncMapper::decodeStudyNote(envelope.payload);
    if (!payload)
        throw SyncError::decoding("study note payload does not read");
    // The stored row is found by the envelope's id while the new content is built from the
    // payload, so the two must name the same note.
    if (payload->id != envelope.entityID)
        throw SyncError::decoding("study note payload names another note");
    // The envelope's parent wins: with parent A and payload folder B the note goes to A, without a
    // parent it goes to B, and with neither it has no folder.
    const std::optional<QUuid> folderID = envelope.parentID ? envelope.parentID : payload->folderID;

    // Encoded first: a column that cannot be written fails the change with the stored row whole.
    StudyNote incoming = payload->makeNote();
    // Set before the columns are encoded, so that they and the row are made from the same folder.
    incoming.folderID = folderID;
    const StudyNoteMetadataColumns columns = StudyNoteMetadataColumns::encode(incoming);
    if (PersistedStudyNote note = studyNoteRow(envelope.entityID))
        updateStudyNoteRow(note, incoming, columns);
    else
        m_context.insert(makeStudyNoteRow(m_context.schema(), scope(), incoming, columns).record());

    // Blocks that arrived before their note are attached now; linked ones stay as they are.
    for (PersistedStudyNoteBlock &block : studyNoteBlockRows(envelope.entityID)) {
        if (!block.note())
            block.setNote(studyNoteRow(envelope.entityID));
    }
}

// Shared by the tombstone path and `removeLocalEntity`. Blocks are matched by their note id and
// not by their link, so orphans go too, even when the note has no row.
void StoredIncomingAppliers::deleteStudyNote(const QUuid &noteID)
{
    m_changedStudyNoteIDs.insert(noteID);
    for (const PersistedStudyNoteBlock &block : studyNoteBlockRows(noteID)) {
        // Otherwise outbox entries, issues and conflicts would remain for a block that is gone.
        discardSyncBookkeeping(QStringLiteral("studyNoteBlock"), block.id());
        m_context.remove(block.record());
    }
    if (const PersistedStudyNote note = studyNoteRow(noteID))
        m_context.remove(note.record());
}

// A block that moves from note A to note B marks both as changed: A from the stored row, B from
// the incoming change.
void StoredIncomingAppliers::applyStudyNoteBlock(const RawSyncEnvelope &envelope)
{
    // The note the block belonged to until now also changes, whatever this change is.
    if (const PersistedStudyNoteBlock existing = studyNoteBlockRow(envelope.entityID))
        m_changedStudyNoteIDs.insert(existing.noteId());
    if (envelope.deletedAt) {
        if (const PersistedStudyNoteBlock block = studyNoteBlockRow(envelope.entityID))
            m_context.remove(block.record());
        return;
    }

    const std::optional<StudyNoteBlockSyncPayload> payload = ContentSyncMapper::decodeStudyNoteBlock(envelope.payload);
    if (!payload)
        throw SyncError::decoding("study note block payload does not read");
    // Checked before anything is written, since the row is looked up and created under the
    // envelope's id.
    if (payload->id != envelope.entityID)
        throw SyncError::decoding("study note block payload names another block");
    const std::optional<StudyNoteBlock> block = payload->makeBlock();
    if (!block)
        throw SyncError::decoding("study note block has an invalid order key or another block id");

    const QUuid noteID = envelope.parentID.value_or(payload->noteID);
    m_changedStudyNoteIDs.insert(noteID);
    // Encoded before the row is touched, so a failure here leaves the stored block as it was.
    const EncodedStudyNoteBlock encoded = EncodedStudyNoteBlock::encode(block->block);
    // An invalid position is no failure: the block keeps the key it carries.
    const QString orderKey = envelope.position && FractionalOrderKey::isValid(*envelope.position)
                                 ? *envelope.position
                                 : block->orderKey.rawValue();

    const PersistedStudyNote owner = studyNoteRow(noteID);
    PersistedStudyNoteBlock row = studyNoteBlockRow(envelope.entityID);
    if (!row) {
        // The note id is stored even without an owner; `applyStudyNote` later finds the orphan by
        // it.
        row = makeStudyNoteBlockRow(m_context.schema(), scope(), envelope.entityID, noteID, orderKey, encoded,
                                    block->updatedAt);
        // A block never waits for its note: without one it is kept as an orphan.
        if (owner)
            row.setNote(owner);
        m_context.insert(row.record());
        return;
    }
    row.setNoteId(noteID);
    row.setOrderKey(orderKey);
    applyContent(row, encoded, block->updatedAt);
    // Set even when the owner is empty: a block moved to a note that has not arrived must lose its
    // old link, because `applyStudyNote` attaches just the blocks that have none.
    row.setNote(owner);
}

// An origin is identified by its card's id, so a second one for the same card updates the stored
// row. Neither the card nor a note is required to exist.
void StoredIncomingAppliers::applyStudyNoteCardOrigin(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        if (const PersistedStudyNoteCardOrigin origin = studyNoteCardOriginRow(envelope.entityID))
            m_context.remove(origin.record());
        return;
    }

    const std::optional<StudyNoteCardOriginSyncPayload> payload =
        ContentSyncMapper::decodeStudyNoteCardOrigin(envelope.payload);
    if (!payload)
        throw SyncError::decoding("card origin payload does not read");
    if (payload->cardID != envelope.entityID)
        throw SyncError::decoding("card origin payload names another card");

    const StudyNoteCardOrigin incoming = payload->makeOrigin();
    if (PersistedStudyNoteCardOrigin origin = studyNoteCardOriginRow(envelope.entityID))
        updateStudyNoteCardOriginRow(origin, incoming);
    else
        m_context.insert(makeStudyNoteCardOriginRow(m_context.schema(), scope(), incoming).record());
}

PersistedStudyNote StoredIncomingAppliers::studyNoteRow(const QUuid &noteID) const
{
    return studyNoteApplierRow<PersistedStudyNote>(m_context, PersistedStudyNote::Property::scopedKey,
                                                   ScopedKeys::scopedKey(scope(), noteID));
}

PersistedStudyNoteBlock StoredIncomingAppliers::studyNoteBlockRow(const QUuid &blockID) const
{
    return studyNoteApplierRow<PersistedStudyNoteBlock>(m_context, PersistedStudyNoteBlock::Property::scopedKey,
                                                        ScopedKeys::scopedKey(scope(), blockID));
}

// Unlike the single-row lookups, a failed fetch is thrown here. Read as "no blocks", it would let
// `deleteStudyNote` remove the note and leave its blocks behind. No order is requested.
std::vector<PersistedStudyNoteBlock> StoredIncomingAppliers::studyNoteBlockRows(const QUuid &noteID) const
{
    using Block = PersistedStudyNoteBlock;
    return fetchAll<Block>(m_context,
                           where<Block>(Block::Property::scopeId, scope()) && where<Block>(Block::Property::noteId, noteID));
}

PersistedStudyNoteCardOrigin StoredIncomingAppliers::studyNoteCardOriginRow(const QUuid &cardID) const
{
    return studyNoteApplierRow<PersistedStudyNoteCardOrigin>(
        m_context, PersistedStudyNoteCardOrigin::Property::scopedKey, ScopedKeys::scopedKey(scope(), cardID));
}

} // namespace tavrel
