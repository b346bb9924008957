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
    // An upsert without an archive instant restores an archived folder.
    if (auto row = folderRow(envelope.entityID))
        writeFolderColumns(row, folder, order);
    else
        m_context.insert(makeFolderRow(m_context.schema(), scope(), folder, order).record());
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

} // namespace tavrel
