// The library tree's appliers: kinds "folder", "deck", "note" (a card's note) and "card", and the
// lookups of their rows.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/DecodingError.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/LibraryEntities.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PendingImports.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel {

using namespace persistence;

namespace {

// A lookup that cannot read answers "none": the callers treat a missing row and a failed fetch alike.
template <typename Row>
Row libraryApplierLookup(store::ModelContext &context, store::Predicate predicate)
{
    try {
        return fetchFirst<Row>(context, std::move(predicate));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// The card note's document: the payload's "document" member written by the sync coder and read back
// as the release contract reads a document.
CardContentDocument libraryApplierNoteDocument(const std::optional<JSONValue> &payload)
{
    if (!payload || !payload->objectValue())
        throw SyncError::decoding("note payload is not an object");
    const JSONValue *document = payload->member(QStringLiteral("document"));
    if (!document)
        throw SyncError::decoding("note payload has no document");
    try {
        const std::string text = SyncJSON::encoder().encode(document->toJSON());
        return ReleaseContractJSON::makeDecoder().decode<CardContentDocument>(text);
    } catch (const Error &failure) {
        throw SyncError::decoding(std::string("note document does not read: ") + failure.what());
    }
}

// A multiple-choice card always has options of its own; its payload without "options" comes from a
// device that does not send them (a version before they travelled), and reading it as "none" would
// leave the stored card without answers. Every other card sends none: its options go.
bool libraryApplierKeepsStoredOptions(const Flashcard &incoming, const std::optional<JSONValue> &payload)
{
    const JSONValue *sent = payload ? payload->member(QStringLiteral("options")) : nullptr;
    return incoming.type == CardType::multipleChoice && incoming.options.isEmpty() && (!sent || sent->isNull());
}

// An archive date received that reads as an unpublished import's mark is taken a second later: kept,
// it would hide the item from the archive list and the next open would remove it.
std::optional<QDateTime> receivedArchiveDate(const std::optional<QDateTime> &archivedAt)
{
    if (isPendingImportMark(archivedAt))
        return archivedAt->addSecs(1);
    return archivedAt;
}

} // namespace

void StoredIncomingAppliers::applyFolder(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        // Only the folder goes; its decks and sub-folders stay where they are (see releaseFolder).
        if (const auto row = folderRow(envelope.entityID)) {
            releaseFolder(row);
            m_context.remove(row.record());
        }
        return;
    }
    Folder folder = ContentSyncMapper::decodeFolder(envelope.entityID, envelope.parentID, envelope.payload);
    folder.archivedAt = receivedArchiveDate(folder.archivedAt);
    const std::int64_t order = orderFromPosition(envelope.position);
    // An upsert without an archive instant restores an archived folder.
    if (auto row = folderRow(envelope.entityID))
        writeFolderColumns(row, folder, order);
    else
        m_context.insert(makeFolderRow(m_context.schema(), scope(), folder, order).record());
}

void StoredIncomingAppliers::releaseFolder(const PersistedFolder &folder)
{
    // Each deck is a synced item of its own, removed by its own deletion, which a device deleting a
    // folder sends for every deck in it. Taking the linked decks with the folder would also take a
    // deck this device has edited since (a conflict whose library side would be gone) and one whose
    // deletion the cloud refused, which no later change would bring back. A deck left naming a
    // folder that is gone is listed among the unfiled decks.
    for (auto deck : folder.decks())
        deck.setFolder(PersistedFolder());
}

void StoredIncomingAppliers::applyDeck(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        // Its cards and their review states go with it; notes and memory units stay.
        if (const auto row = deckRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    Deck deck = ContentSyncMapper::decodeDeck(envelope.entityID, envelope.parentID, envelope.payload);
    deck.archivedAt = receivedArchiveDate(deck.archivedAt);
    const std::int64_t order = orderFromPosition(envelope.position);
    // A folder that has not arrived yet links nothing; the deck is linked when it is applied again.
    const PersistedFolder folder = deck.folderId ? folderRow(*deck.folderId) : PersistedFolder();
    auto row = deckRow(envelope.entityID);
    const bool isNew = !row;
    // The columns include the contract version, without which the repair at open would reset the
    // scheduler.
    if (isNew) {
        row = makeDeckRow(m_context.schema(), scope(), deck, order);
        m_context.insert(row.record());
    } else {
        writeDeckColumns(row, deck, order);
    }
    row.setFolder(folder);
    if (isNew) {
        // Policy events that came before their deck decide its scheduler.
        refreshDeckSchedulerPolicy(row);
        noteParentInserted();
    }
}

void StoredIncomingAppliers::applyNote(const RawSyncEnvelope &envelope)
{
    const QString scopeID = scope();
    if (envelope.deletedAt) {
        using Card = PersistedFlashcard;
        // Fetched whole before anything goes: a failing fetch deletes nothing.
        const std::vector<Card> cards = fetchAll<Card>(
            m_context, where<Card>(Card::Property::scopeId, scopeID) && where<Card>(Card::Property::noteId, envelope.entityID));
        for (const Card &card : cards) {
            if (const std::optional<QUuid> unit = card.memoryUnitId())
                retireMemoryUnit(*unit, card.id());
            if (const PersistedReviewState state = card.reviewState())
                m_context.remove(state.record());
            m_context.remove(card.record());
        }
        if (const PersistedNote note = noteRow(envelope.entityID))
            m_context.remove(note.record());
        return;
    }

    const CardContentDocument document = libraryApplierNoteDocument(envelope.payload);
    if (!envelope.parentID)
        throw SyncError::decoding("note without a deck");
    const QUuid deckID = *envelope.parentID;
    if (!deckRow(deckID))
        throw AwaitingParent();

    // Encoded before any row is touched: a document that cannot be written leaves the stored one.
    const QByteArray documentData = encodeNoteDocument(document, CardDirection::forward);
    if (PersistedNote note = noteRow(envelope.entityID)) {
        updateNote(note, deckID, documentData);
        return;
    }
    m_context.insert(initNote(m_context.schema(), scopeID, envelope.entityID, deckID, documentData).record());
    noteParentInserted();
}

void StoredIncomingAppliers::applyCard(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        // The review state goes with it; the note and the memory unit stay.
        if (const auto row = flashcardRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    if (!envelope.parentID)
        throw SyncError::decoding("a card without its deck");
    const PersistedDeck deck = deckRow(*envelope.parentID);
    if (!deck)
        throw AwaitingParent();
    Flashcard card = ContentSyncMapper::decodeCard(envelope.entityID, *envelope.parentID, envelope.payload);
    const PersistedNote note = noteRow(card.noteID);
    if (!note)
        throw AwaitingParent();
    const std::int64_t order = orderFromPosition(envelope.position);

    auto row = flashcardRow(envelope.entityID);
    if (row) {
        if (libraryApplierKeepsStoredOptions(card, envelope.payload))
            card.options = readCardOptions(row.optionsData());
        // The payload carries no learning: the row's is written back, as a local edit of the card
        // would write it. A column that cannot be encoded fails the change with the row whole.
        updateFlashcard(row, withStoredLearningState(card, row));
        row.setDeckId(*envelope.parentID);
        row.setDeck(deck);
        row.setOrder(order);
    } else {
        const QString scopeText = scope();
        row = initFlashcard(m_context.schema(), card, order, scopeText);
        auto state = initReviewState(m_context.schema(), card.reviewState, scopeText);
        row.setReviewState(state);
        // Linking the stored deck inserts the card, and its review state with it.
        row.setDeck(deck);
        m_context.insert(row.record());
    }
    row.setNote(note);

    if (const auto memoryUnitID = row.memoryUnitId()) {
        // Applied again, the unit is live: its history belongs to this card once more.
        if (const auto retired = retiredMemoryUnitRow(*memoryUnitID))
            m_context.remove(retired.record());
        refoldMemoryUnit(*memoryUnitID);
    }
}

PersistedFolder StoredIncomingAppliers::folderRow(const QUuid &folderID) const
{
    using Row = PersistedFolder;
    return libraryApplierLookup<Row>(m_context,
                               where<Row>(Row::Property::scopeId, scope()) && where<Row>(Row::Property::id, folderID));
}

PersistedDeck StoredIncomingAppliers::deckRow(const QUuid &deckID) const
{
    using Row = PersistedDeck;
    return libraryApplierLookup<Row>(m_context,
                               where<Row>(Row::Property::scopeId, scope()) && where<Row>(Row::Property::id, deckID));
}

PersistedNote StoredIncomingAppliers::noteRow(const QUuid &noteID) const
{
    using Row = PersistedNote;
    return libraryApplierLookup<Row>(m_context,
                                     where<Row>(Row::Property::scopedKey, ScopedKeys::scopedKey(scope(), noteID)));
}

PersistedFlashcard StoredIncomingAppliers::flashcardRow(const QUuid &cardID) const
{
    using Row = PersistedFlashcard;
    return libraryApplierLookup<Row>(m_context,
                               where<Row>(Row::Property::scopeId, scope()) && where<Row>(Row::Property::id, cardID));
}

PersistedFlashcard StoredIncomingAppliers::memoryUnitCardRow(const QUuid &memoryUnitID) const
{
    using Row = PersistedFlashcard;
    return libraryApplierLookup<Row>(m_context, where<Row>(Row::Property::scopeId, scope())
                                              && where<Row>(Row::Property::memoryUnitId, memoryUnitID));
}

} // namespace tavrel
