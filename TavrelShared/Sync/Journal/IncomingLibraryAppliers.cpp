#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Foundation/DecodingError.h"
#include "Library/LibraryEntities.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

using namespace persistence;

namespace {

// An existing card keeps its row when a column cannot be written: empty data reads back as none.
template <typename Encode>
QByteArray libraryApplierEncodedOrEmpty(Encode &&encode)
{
    try {
        return encode();
    } catch (const EncodingError &) {
        return {};
    }
}

} // namespace

void StoredIncomingAppliers::applyFolder(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        // The delete rule takes the linked decks and their cards; sub-folders stay where they are.
        if (const auto row = folderRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    const Folder folder = ContentSyncMapper::decodeFolder(envelope.entityID, envelope.parentID, envelope.payload);
    const std::int64_t order = orderFromPosition(envelope.position);
    auto row = folderRow(envelope.entityID);
    const bool isNew = !row;
    if (isNew) {
        const QString scopeText = scope();
        row = PersistedFolder::create(m_context.schema());
        row.setScopeId(scopeText);
        row.setScopedKey(ScopedKeys::scopedKey(scopeText, folder.id));
        row.setId(folder.id);
    }
    row.setParentId(folder.parentFolderId);
    row.setOrder(order);
    row.setName(folder.name);
    row.setSymbolName(folder.symbolName);
    row.setAccentRaw(rawValue(folder.accent));
    // An upsert without an archive instant restores an archived folder.
    row.setArchivedAt(folder.archivedAt);
    if (isNew)
        m_context.insert(row.record());
}

void StoredIncomingAppliers::applyDeck(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        // Its cards and their review states go with it; notes and memory units stay.
        if (const auto row = deckRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    const Deck deck = ContentSyncMapper::decodeDeck(envelope.entityID, envelope.parentID, envelope.payload);
    const std::int64_t order = orderFromPosition(envelope.position);
    // A folder that has not arrived yet links nothing; the deck is linked when it is applied again.
    const PersistedFolder folder = deck.folderId ? folderRow(*deck.folderId) : PersistedFolder();
    auto row = deckRow(envelope.entityID);
    const bool isNew = !row;
    if (isNew) {
        const QString scopeText = scope();
        row = PersistedDeck::create(m_context.schema());
        row.setScopeId(scopeText);
        row.setScopedKey(ScopedKeys::scopedKey(scopeText, deck.id));
        row.setId(deck.id);
    }
    row.setFolderId(deck.folderId);
    row.setOrder(order);
    row.setTitle(deck.title);
    row.setSubtitle(deck.subtitle);
    row.setSymbolName(deck.symbolName);
    row.setAccentRaw(rawValue(deck.accent));
    row.setArchivedAt(deck.archivedAt);
    // Also marks the contract version, without which the repair at open would reset the scheduler.
    writeDeckScheduler(row, deck.scheduler);
    if (isNew)
        m_context.insert(row.record());
    row.setFolder(folder);
    if (isNew) {
        // Policy events that came before their deck decide its scheduler.
        refreshDeckSchedulerPolicy(row);
        noteParentInserted();
    }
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
    const Flashcard card = ContentSyncMapper::decodeCard(envelope.entityID, *envelope.parentID, envelope.payload);
    const PersistedNote note = noteRow(card.noteID);
    if (!note)
        throw AwaitingParent();
    const std::int64_t order = orderFromPosition(envelope.position);

    auto row = flashcardRow(envelope.entityID);
    if (row) {
        row.setDeckId(*envelope.parentID);
        row.setDeck(deck);
        row.setOrder(order);
        row.setTypeRaw(rawValue(card.type));
        row.setOptionsData(libraryApplierEncodedOrEmpty([&] { return encodeCardOptions(card.options); }));
        row.setNoteId(card.noteID);
        row.setTemplateOrdinal(card.templateOrdinal);
        row.setDirectionRaw(rawValue(card.direction));
        row.setTagsData(libraryApplierEncodedOrEmpty([&] { return encodeCardTags(card.tags); }));
        row.setMemoryUnitId(card.memoryUnitID);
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

} // namespace tavrel
