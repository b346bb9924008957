/*
 * Flattens decks that hold their own cards into separate arrays joined by identifiers: notes and
 * cards carry the enclosing deck's id, a card its note's id, a memory unit its card's id.
 */
#include "LearningHistory/ReleaseDomainMigrator.h"

#include "Library/LibraryEntities.h"

namespace tavrel::ReleaseDomainMigrator {

ReleaseDomainSnapshot migrate(const QList<Deck> &decks)
{
    ReleaseDomainSnapshot snapshot;
    snapshot.schemaVersion = ReleaseDomainContract::schemaVersion;
    // Counted first so that the arrays below are sized once: two decks of 2 and 3 cards reserve 2
    // decks and 5 notes, cards and memory units.
    qsizetype cardCount = 0;
    for (const Deck &deck : decks)
        cardCount += deck.cards.size();
    snapshot.decks.reserve(static_cast<std::size_t>(decks.size()));
    snapshot.notes.reserve(static_cast<std::size_t>(cardCount));
    snapshot.cards.reserve(static_cast<std::size_t>(cardCount));
    snapshot.memoryUnits.reserve(static_cast<std::size_t>(cardCount));

    for (const Deck &deck : decks) {
        snapshot.decks.push_back(ReleaseDeck{ReleaseDomainContract::schemaVersion, deck.id, deck.title, deck.scheduler});
        for (const Flashcard &card : deck.cards) {
            // The values follow the member order of the struct. The note and deck ids share a
            // type, so swapping them would still compile. Two cards with the same noteID give two
            // notes with that id.
            snapshot.notes.push_back(
                Note{ReleaseDomainContract::schemaVersion, card.noteID, deck.id, rawValue(card.type), card.document});
            snapshot.cards.push_back(Card{ReleaseDomainContract::schemaVersion, card.id, card.noteID, deck.id,
                                          card.templateOrdinal, card.direction, card.type,
                                          std::vector<CardTag>(card.tags.cbegin(), card.tags.cend()),
                                          std::vector<AnswerOption>(card.options.cbegin(), card.options.cend())});
            snapshot.memoryUnits.push_back(MemoryUnit{ReleaseDomainContract::schemaVersion, card.memoryUnitID,
                                                      card.id, SchedulerState::legacySM2(card.reviewState)});
        }
    }
    return snapshot;
}

} // namespace tavrel::ReleaseDomainMigrator
