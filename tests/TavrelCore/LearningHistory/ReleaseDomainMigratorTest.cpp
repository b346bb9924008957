/*
 * Checks that migrating a list of decks flattens them into one snapshot of parallel lists: decks,
 * notes, cards and memory units. The tests build decks in memory with the shared fixtures, pass
 * them to migrate and compare the result entry by entry. Each card yields one note, one card and
 * one memory unit at the same index, which is why the checks can go by position.
 */
#include "Library/LibraryFixtures.h"

#include "LearningHistory/ReleaseDomainMigrator.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QUuid migratorID(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}

ReviewState migratorReviewedState()
{
    // The dates agree with the interval: 1 February plus 9 days is 10 February, both at 08:00 UTC.
    ReviewState state = ReviewState::newState();
    state.repetitions = 4;
    state.intervalDays = 9;
    state.easeFactor = 2.2;
    state.lapses = 1;
    state.lastReviewedAt = instant("2026-02-01T08:00:00.000Z");
    state.dueDate = instant("2026-02-10T08:00:00.000Z");
    return state;
}

} // namespace

TEST(ReleaseDomainMigrator, EmptyLibraryAndEmptyDeck)
{
    const ReleaseDomainSnapshot empty = ReleaseDomainMigrator::migrate({});
    EXPECT_EQ(empty, ReleaseDomainSnapshot{});
    // The comparison with a default snapshot cannot pin the version, because both sides would
    // change together, so the number is checked by itself.
    EXPECT_EQ(empty.schemaVersion, 1);

    const Deck bare = deck(QStringLiteral("Empty"));
    const ReleaseDomainSnapshot one = ReleaseDomainMigrator::migrate({bare});
    // This must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(one.decks.size(), 1u);
    EXPECT_EQ(one.decks.front(), (ReleaseDeck{1, bare.id, QStringLiteral("Empty"), SchedulerDescriptor::fsrs6()}));
    EXPECT_TRUE(one.notes.empty());
    EXPECT_TRUE(one.cards.empty());
    EXPECT_TRUE(one.memoryUnits.empty());
}

TEST(ReleaseDomainMigrator, CardsBecomeAlignedNotesCardsAndSM2Units)
{
    Flashcard first = basicCard({}, migratorReviewedState());
    first.noteID = migratorID("10000000-0000-4000-8000-000000000000");
    first.memoryUnitID = migratorID("20000000-0000-4000-8000-000000000000");
    first.templateOrdinal = 1;
    first.direction = CardDirection::reverse;
    first.type = CardType::basicReverse;
    // The tags are given as b, then a, so a migration that sorted them would fail the card
    // comparison below.
    first.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("b")),
                  CardTag::make(QUuid::createUuid(), QStringLiteral("a"))};
    // The stored scheduler state disagrees with the review state: the review state wins.
    first.schedulerState = SchedulerState::legacySM2(ReviewState::newState());
    first.schedulerState->scheduler = SchedulerDescriptor::fsrs6();
    Flashcard second = card({}, CardType::cloze, {"{{c1::x}}"}, {}); // never reviewed
    second.noteID = first.noteID; // shares its note with the first card

    Deck fsrsDeck = deck(QStringLiteral("FSRS"), std::nullopt, {first, second});
    // The change is made on the deck's own copy of the card after the deck is built, so nothing
    // later puts the right id back.
    fsrsDeck.cards[1].deckId = QUuid::createUuid(); // a stray deck id on the card itself
    Deck sm2Deck = deck(QStringLiteral("SM2"), std::nullopt, {basicCard({})});
    sm2Deck.scheduler = SchedulerDescriptor::sm2v1();

    const ReleaseDomainSnapshot snapshot = ReleaseDomainMigrator::migrate({fsrsDeck, sm2Deck});
    ASSERT_EQ(snapshot.decks.size(), 2u);
    EXPECT_EQ(snapshot.decks[0].scheduler, SchedulerDescriptor::fsrs6()); // the deck keeps its descriptor
    EXPECT_EQ(snapshot.decks[1].scheduler, SchedulerDescriptor::sm2v1());
    // Two cards in the first deck and one in the second give three notes, although the first two
    // cards share a note identity.
    ASSERT_EQ(snapshot.notes.size(), 3u);
    ASSERT_EQ(snapshot.cards.size(), 3u);
    ASSERT_EQ(snapshot.memoryUnits.size(), 3u);

    // Notes are never merged: two with the same identity, each with its own card's document.
    EXPECT_EQ(snapshot.notes[0].id, first.noteID);
    EXPECT_EQ(snapshot.notes[1].id, first.noteID);
    EXPECT_EQ(snapshot.notes[0].document, first.document);
    EXPECT_EQ(snapshot.notes[1].document, second.document);
    EXPECT_EQ(snapshot.notes[0].noteType, "basicReverse");
    EXPECT_EQ(snapshot.notes[1].noteType, "cloze");
    EXPECT_EQ(snapshot.notes[1].deckID, fsrsDeck.id);
    EXPECT_EQ(snapshot.notes[2].deckID, sm2Deck.id);

    EXPECT_EQ(snapshot.cards[0], (Card{1, first.id, first.noteID, fsrsDeck.id, 1, CardDirection::reverse,
                                       CardType::basicReverse, {first.tags[0], first.tags[1]}}));
    EXPECT_EQ(snapshot.cards[1].deckID, fsrsDeck.id); // the enclosing deck, not the card's own field
    EXPECT_EQ(snapshot.cards[1].id, fsrsDeck.cards[1].id);

    const MemoryUnit &unit = snapshot.memoryUnits[0];
    EXPECT_EQ(unit.id, first.memoryUnitID);
    EXPECT_EQ(unit.cardID, first.id);
    EXPECT_EQ(unit.state.scheduler, SchedulerDescriptor::sm2v1());
    EXPECT_EQ(unit.state.dueAt, first.reviewState.dueDate);
    EXPECT_EQ(unit.state.lastReviewedAt, first.reviewState.lastReviewedAt);
    // Payload numbers are typed: the three counts must be integers and the ease a number, as
    // JSONValue tells the two kinds apart. The 4 repetitions also show that the zeroed stored
    // state was not used.
    EXPECT_EQ(unit.state.payload, JSONValue::object({{"repetitions", JSONValue::integer(4)},
                                                     {"intervalDays", JSONValue::integer(9)},
                                                     {"easeFactor", JSONValue::number(2.2)},
                                                     {"lapses", JSONValue::integer(1)}}));
    EXPECT_FALSE(unit.state.unrecognized.has_value());

    // A never-reviewed card: no dates on its state.
    EXPECT_FALSE(snapshot.memoryUnits[1].state.dueAt.has_value());
    EXPECT_FALSE(snapshot.memoryUnits[1].state.lastReviewedAt.has_value());
    // The pairing by index continues across the deck boundary: the third unit belongs to the
    // second deck's only card.
    EXPECT_EQ(snapshot.memoryUnits[2].cardID, snapshot.cards[2].id);
}
