/*
 * Hashes the release records and gives them their JSON coding. Hashes build upwards: a snapshot
 * runs one seed through its decks, notes, cards and memory units, using each record's own qHash. A
 * field added to a record changes its hash only once it is listed here as well.
 */
#include "LearningHistory/ReleaseDomain.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"
#include "Study/ContractCoding.h"

#include <QHashFunctions>

namespace tavrel {

std::size_t qHash(const ReleaseDeck &deck, std::size_t seed) noexcept
{
    return qHashMulti(seed, deck.schemaVersion, deck.id, deck.title, deck.scheduler);
}

std::size_t qHash(const Note &note, std::size_t seed) noexcept
{
    return qHashMulti(seed, note.schemaVersion, note.id, note.deckID, note.noteType, note.document);
}

std::size_t qHash(const Card &card, std::size_t seed) noexcept
{
    // Both lengths go in before the elements: two tags and one option mix in 2 and 1, one tag and
    // two options 1 and 2, so where the tags end counts.
    seed = qHashMulti(seed, card.schemaVersion, card.id, card.noteID, card.deckID, card.templateOrdinal,
                      static_cast<int>(card.direction), static_cast<int>(card.cardType), card.tags.size(),
                      card.options.size());
    seed = qHashRange(card.tags.cbegin(), card.tags.cend(), seed);
    return qHashRange(card.options.cbegin(), card.options.cend(), seed);
}

std::size_t qHash(const MemoryUnit &unit, std::size_t seed) noexcept
{
    return qHashMulti(seed, unit.schemaVersion, unit.id, unit.cardID, unit.state);
}

std::size_t qHash(const ReleaseDomainSnapshot &snapshot, std::size_t seed) noexcept
{
    // The lengths go in too, so that moving an element from one list to the next changes the hash.
    seed = qHashMulti(seed, snapshot.schemaVersion, snapshot.decks.size(), snapshot.notes.size(),
                      snapshot.cards.size(), snapshot.memoryUnits.size());
    // Each list starts from the seed the one before left, so the order of elements within a list
    // affects the result.
    seed = qHashRange(snapshot.decks.cbegin(), snapshot.decks.cend(), seed);
    seed = qHashRange(snapshot.notes.cbegin(), snapshot.notes.cend(), seed);
    seed = qHashRange(snapshot.cards.cbegin(), snapshot.cards.cend(), seed);
    return qHashRange(snapshot.memoryUnits.cbegin(), snapshot.memoryUnits.cend(), seed);
}

TAVREL_CODED_RECORD_JSON(ReleaseDeck, "deck")
TAVREL_CODED_RECORD_JSON(Note, "note")
TAVREL_CODED_RECORD_JSON(Card, "card")
TAVREL_CODED_RECORD_JSON(MemoryUnit, "memoryUnit")
TAVREL_CODED_RECORD_JSON(ReleaseDomainSnapshot, "snapshot")

} // namespace tavrel
