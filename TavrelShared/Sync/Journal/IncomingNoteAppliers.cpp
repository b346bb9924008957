/*
 * Applies the incoming changes of notes, study notes with their blocks, card origins and activity
 * events to the rows of the current scope. Each applier handles a deletion first and returns;
 * otherwise it decodes the payload, refuses one it cannot use with a decoding error, and updates
 * the stored row or inserts a new one. A card note must find its deck, while a study note block
 * may come before its note and is linked when the note is applied. The study notes touched on the
 * way collect in one shared set. No method here saves.
 */
#include "Sync/Journal/StoredIncomingAppliers.h"

#include "CardContent/CardContentDocument.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/LibraryRecords.h"
#include "Notes/FractionalOrderKey.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

#include <nlohmann/json.hpp>

namespace tavrel {

using namespace persistence;

namespace {

// The row of the scope under `key`, or none; a fetch that fails reads as none.
template <typename Row>
Row noteApplierRowByKey(store::ModelContext &context, typename Row::Property keyProperty, const QString &key)
{
    try {
        return fetchFirst<Row>(context, where<Row>(keyProperty, key));
    } catch (const store::ObjectStoreError &) {
        // An empty row tests false, so callers handle a failed fetch and a missing row through the
        // same branch.
        return Row();
    }
}

// Every row matching the predicate; a fetch that fails reads as none, so each kind of bookkeeping
// is forgotten on its own.
template <typename Row>
void noteApplierRemoveAll(store::ModelContext &context, typename Row::Property property, const QString &value)
{
    std::vector<Row> rows;
    try {
        // The rows are collected before the first removal, so the context is not changed while the
        // fetch is still reading.
        rows = fetchAll<Row>(context, where<Row>(property, value));
    } catch (const store::ObjectStoreError &) {
        return;
    }
    for (const Row &row : rows)
        context.remove(row.record());
}

// The card note's document: the payload's "document" member written by the sync coder and read back
// as the release contract reads a document.
CardContentDocument noteApplierDocument(const std::optional<JSONValue> &payload)
{
    // Covers a missing payload as well as one that is an array, a string or a number.
    if (!payload || !payload->objectValue())
        throw SyncError::decoding("note payload is not an object");
    const JSONValue *document = payload->member(QStringLiteral("document"));
    if (!document)
        throw SyncError::decoding("note payload has no document");
    try {
        // The document passes through JSON text because the two sides use different coders: the
        // sync encoder writes the text and the release contract decoder parses it.
        const std::string text = SyncJSON::encoder().encode(document->toJSON());
        return ReleaseContractJSON::makeDecoder().decode<CardContentDocument>(text);
    } catch (const Error &failure) {
        // A contract failure leaves as a sync decoding error that keeps the original message, so a
        // caller has one error type to handle for unreadable payloads.
        throw SyncError::decoding(std::string("note document does not read: ") + failure.what());
    }
}

} // namespace

// A deletion takes the note's cards and their review states with it. Any other change needs a
// readable document and a stored deck before the note's row is updated or inserted.
void StoredIncomingAppliers::applyNote(const RawSyncEnvelope &envelope)
{
    const QString scopeID = scope();
    if (envelope.deletedAt) {
        using Card = PersistedFlashcard;
        // Fetched whole before anything goes: a failing fetch deletes nothing.
        const std::vector<Card> cards = fetchAll<Card>(
            m_context, where<Card>(Card::Property::scopeId, scopeID) && where<Card>(Card::Property::noteId, envelope.entityID));
        for (const Card &card : cards) {
            // The memory unit and the review state are reached through the card's row, so both are
            // dealt with before that row is removed.
            if (const std::optional<QUuid> unit = card.memoryUnitId())
                retireMemoryUnit(*unit, card.id());
            if (const PersistedReviewState state = card.reviewState())
                m_context.remove(state.record());
            m_context.remove(card.record());
        }
        // The cards were matched by their note id, so they go even when the note itself has no row
        // here. Deleting a note that is not stored is no failure.
        if (const PersistedNote note = noteRow(envelope.entityID))
            m_context.remove(note.record());
        return;
    }

    // Decoded before the deck is looked up: an unreadable note fails at once instead of waiting
    // for a parent that could not help it.
    const CardContentDocument document = noteApplierDocument(envelope.payload);
    if (!envelope.parentID)
        throw SyncError::decoding("note without a deck");
    const QUuid deckID = *envelope.parentID;
    // Thrown before any row is touched, so the same change can be applied again in full once its
    // deck is stored.
    if (!deckRow(deckID))
        throw AwaitingParent();

    // Encoded before any row is touched: a document that cannot be written leaves the stored one.
    const QByteArray documentData = encodeNoteDocument(document, CardDirection::forward);
    if (PersistedNote note = noteRow(envelope.entityID)) {
        updateNote(note, deckID, documentData);
        return;
    }
    m_context.insert(initNote(m_context.schema(), scopeID, envelope.entityID, deckID, documentData).record());
    // Reached only for a new row: an update returns above, since it adds no parent that was absent
    // before.
    noteParentInserted();
}

// Stores a study note under its folder, then links the blocks that are already here. The folder is
// not looked up, so a note never waits for it.
void StoredIncomingAppliers::applyStudyNote(const RawSyncEnvelope &envelope)
{
    // Recorded ahead of decoding, so the id is in the set even when the change fails further down.
    m_changedStudyNoteIDs.insert(envelope.entityID);
    if (envelope.deletedAt) {
        deleteStudyNote(envelope.entityID);
        return;
    }

    const std::optional<StudyNoteSyncPayload> payload = ContentSyncMapper::decodeStudyNote(envelope.payload);
    if (!payload)
        throw SyncError::decoding("study note payload does not read");
    // The row is looked up by the envelope's id but filled from the payload, so differing ids
    // would write one note's content over another.
    if (payload->id != envelope.entityID)
        throw SyncError::decoding("study note payload names another note");
    // The envelope's parent wins. With parent A and payload folder B the note goes to A; without a
    // parent it goes to B; with neither it has no folder.
    const std::optional<QUuid> folderID = envelope.parentID ? envelope.parentID : payload->folderID;

    // Encoded first: a column that cannot be written fails the change with the stored row whole.
    StudyNote incoming = payload->makeNote();
    incoming.folderID = folderID;
    const StudyNoteMetadataColumns columns = StudyNoteMetadataColumns::encode(incoming);
    if (PersistedStudyNote note = studyNoteRow(envelope.entityID))
        updateStudyNoteRow(note, incoming, columns);
    else
        m_context.insert(makeStudyNoteRow(m_context.schema(), scope(), incoming, columns).record());

    // Blocks that arrived before their note are attached now; linked ones stay as they are.
    for (PersistedStudyNoteBlock &block : studyNoteBlockRows(envelope.entityID)) {
        // The note is fetched by its key because the insert above keeps no handle to the new row.
        if (!block.note())
            block.setNote(studyNoteRow(envelope.entityID));
    }
}

// Removes the note and its blocks. The blocks are found by note id rather than by link, so orphans
// go too, and they go even when the note has no row.
void StoredIncomingAppliers::deleteStudyNote(const QUuid &noteID)
{
    m_changedStudyNoteIDs.insert(noteID);
    for (const PersistedStudyNoteBlock &block : studyNoteBlockRows(noteID)) {
        // The block's pending upload, issues and conflicts would otherwise outlive it. The note's
        // own bookkeeping is not touched here.
        discardSyncBookkeeping(QStringLiteral("studyNoteBlock"), block.id());
        m_context.remove(block.record());
    }
    if (const PersistedStudyNote note = studyNoteRow(noteID))
        m_context.remove(note.record());
}

// Stores, moves or deletes one block. It records each note whose content changes: a block moving
// from note A to note B puts both in the set, A from the stored row and B from the incoming
// change.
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
    if (payload->id != envelope.entityID)
        throw SyncError::decoding("study note block payload names another block");
    // A payload can decode and still give no block, which is why this is checked apart from the
    // decoding above.
    const std::optional<StudyNoteBlock> block = payload->makeBlock();
    if (!block)
        throw SyncError::decoding("study note block has an invalid order key or another block id");

    const QUuid noteID = envelope.parentID.value_or(payload->noteID);
    m_changedStudyNoteIDs.insert(noteID);
    // Encoded while the stored row is still untouched, so a block that cannot be encoded leaves
    // the old content in place.
    const EncodedStudyNoteBlock encoded = EncodedStudyNoteBlock::encode(block->block);
    // An invalid position is no failure: the block keeps the key it carries.
    const QString orderKey = envelope.position && FractionalOrderKey::isValid(*envelope.position)
                                 ? *envelope.position
                                 : block->orderKey.rawValue();

    // May be empty when the note has not arrived. The note id is stored on the block either way,
    // and applyStudyNote later finds the block by it.
    const PersistedStudyNote owner = studyNoteRow(noteID);
    PersistedStudyNoteBlock row = studyNoteBlockRow(envelope.entityID);
    if (!row) {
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
    // Set even when the owner is empty: a block moved to a note that is not here must lose its
    // link to the old one, or applyStudyNote would take it as linked and skip it.
    row.setNote(owner);
}

// The entity id of an origin is its card's id, so a second origin for the same card updates the
// first. The card itself is not looked up, so an origin never waits for it.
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

// Keyed by the event's id, so an event delivered twice overwrites its own row instead of being
// counted as another.
void StoredIncomingAppliers::applyActivityEvent(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        if (const PersistedActivityEvent row = activityEventRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }

    const std::optional<ActivityEventSyncPayload> payload = ContentSyncMapper::decodeActivityEvent(envelope.payload);
    if (!payload)
        throw SyncError::decoding("activity payload does not read");
    if (payload->id != envelope.entityID)
        throw SyncError::decoding("activity payload names another event");
    // A kind text this version does not know is kept as a review entry.
    const ActivityEvent event = payload->makeEvent();
    if (PersistedActivityEvent row = activityEventRow(envelope.entityID)) {
        updateActivityEvent(row, event);
        return;
    }
    m_context.insert(initActivityEvent(m_context.schema(), event, scope()).record());
}

// Forgets the outbox entries, issues and conflicts of one entity, which share the same key form.
// Known revisions are not included; a caller that wants them gone removes them separately.
void StoredIncomingAppliers::discardSyncBookkeeping(const QString &kind, const QUuid &entityID)
{
    // The one key builder of the bookkeeping rows: "settings" rows are only ever written under the
    // fixed settings entity, so a key made any other way would miss them and forget nothing.
    const QString key = ScopedKeys::scopedEntityKey(scope(), kind, entityID);
    noteApplierRemoveAll<PersistedContentOutboxEntry>(m_context, PersistedContentOutboxEntry::Property::scopedEntityKey,
                                                      key);
    noteApplierRemoveAll<PersistedSyncIssue>(m_context, PersistedSyncIssue::Property::scopedEntityKey, key);
    noteApplierRemoveAll<PersistedSyncConflict>(m_context, PersistedSyncConflict::Property::scopedEntityKey, key);
}

// The scope is part of the key, so a note with the same id in another scope is not found.
PersistedStudyNote StoredIncomingAppliers::studyNoteRow(const QUuid &noteID) const
{
    return noteApplierRowByKey<PersistedStudyNote>(m_context, PersistedStudyNote::Property::scopedKey,
                                                   ScopedKeys::scopedKey(scope(), noteID));
}

PersistedStudyNoteBlock StoredIncomingAppliers::studyNoteBlockRow(const QUuid &blockID) const
{
    return noteApplierRowByKey<PersistedStudyNoteBlock>(m_context, PersistedStudyNoteBlock::Property::scopedKey,
                                                        ScopedKeys::scopedKey(scope(), blockID));
}

// Unlike the single-row lookups, a failed fetch throws here, so deleteStudyNote stops before
// removing anything instead of taking the note for one without blocks.
std::vector<PersistedStudyNoteBlock> StoredIncomingAppliers::studyNoteBlockRows(const QUuid &noteID) const
{
    using Block = PersistedStudyNoteBlock;
    return fetchAll<Block>(m_context,
                           where<Block>(Block::Property::scopeId, scope()) && where<Block>(Block::Property::noteId, noteID));
}

// Takes the card's id, as an origin has no id of its own in the key.
PersistedStudyNoteCardOrigin StoredIncomingAppliers::studyNoteCardOriginRow(const QUuid &cardID) const
{
    return noteApplierRowByKey<PersistedStudyNoteCardOrigin>(
        m_context, PersistedStudyNoteCardOrigin::Property::scopedKey, ScopedKeys::scopedKey(scope(), cardID));
}

PersistedActivityEvent StoredIncomingAppliers::activityEventRow(const QUuid &eventID) const
{
    return noteApplierRowByKey<PersistedActivityEvent>(m_context, PersistedActivityEvent::Property::scopedKey,
                                                       ScopedKeys::scopedKey(scope(), eventID));
}

} // namespace tavrel
