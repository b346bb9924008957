/*
 * Exercises the tag operations on lists of cards: selecting by tag id, searching by name, and
 * assigning, removing and renaming in place. Selection and search return matching cards in list
 * order, while the other three change the list passed to them. Assignment goes by the normalized
 * name, removal and renaming by the tag's id. A last test checks the card builder that the others
 * rely on.
 */
#include "CardContent/CardContentTestSupport.h"

#include "Library/CardTagOperations.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QUuid kTaggedDeck = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
const CardTag algebra = CardTag::make(uuid("00000000-0000-4000-8000-0000000000A1"), "Linear algebra");
const CardTag geometry = CardTag::make(uuid("00000000-0000-4000-8000-0000000000A2"), "geometry");

// The card's id is derived from n, so cards that share a list need different numbers.
Flashcard cardWith(int n, QList<CardTag> tags)
{
    return flashcardFromLegacySides(CardBlock::derivedID(QString::number(n)), kTaggedDeck, std::nullopt, 0, CardDirection::forward,
                                    std::move(tags), std::nullopt, CardType::basic, CardSide::withText("Q"), CardSide::withText("A"));
}

QList<QUuid> cardIdsOf(const QList<Flashcard> &cards)
{
    QList<QUuid> ids;
    for (const Flashcard &card : cards)
        ids.append(card.id);
    return ids;
}

} // namespace

TEST(CardTagOperations, SelectsAndSearches)
{
    const QList<Flashcard> cards = {cardWith(1, {algebra}), cardWith(2, {}), cardWith(3, {geometry, algebra}), cardWith(4, {geometry})};
    // An empty set of tag ids selects every card.
    EXPECT_EQ(CardTagOperations::cards(cards, {}), cards);
    EXPECT_EQ(cardIdsOf(CardTagOperations::cards(cards, {algebra.id})), (QList<QUuid>{cards[0].id, cards[2].id}));
    EXPECT_TRUE(CardTagOperations::cards({}, {algebra.id}).isEmpty());
    // The query is trimmed and matched without regard to case anywhere in the name, so " ALG "
    // finds "Linear algebra" on the first and third cards.
    EXPECT_EQ(cardIdsOf(CardTagOperations::search(" ALG ", cards)), (QList<QUuid>{cards[0].id, cards[2].id}));
    // A query of whitespace alone counts as empty and returns every card.
    EXPECT_EQ(CardTagOperations::search(" \n", cards), cards);
}

TEST(CardTagOperations, AssignsRemovesAndRenames)
{
    // Two tags with different ids whose names differ only in case, which separates matching by
    // name from matching by id.
    const CardTag biology = CardTag::make(uuid("00000000-0000-4000-8000-0000000000B1"), "Biology");
    const CardTag otherBiology = CardTag::make(uuid("00000000-0000-4000-8000-0000000000B2"), "biology");
    QList<Flashcard> cards = {cardWith(1, {otherBiology}), cardWith(2, {}), cardWith(3, {})};
    const QSet<QUuid> firstTwo{cards[0].id, cards[1].id};

    CardTagOperations::assign(biology, firstTwo, cards);
    // The first card already has this name under another id and keeps its own tag; the second
    // gains the new one, and the third is not in the set.
    EXPECT_EQ(cards[0].tags, QList<CardTag>{otherBiology});
    EXPECT_EQ(cards[1].tags, QList<CardTag>{biology});
    EXPECT_TRUE(cards[2].tags.isEmpty());
    // A tag with this name is not assigned: the second card still has one tag.
    CardTagOperations::assign(CardTag::make(uuid("00000000-0000-4000-8000-0000000000B3"), "a::b"), firstTwo, cards);
    EXPECT_EQ(cards[1].tags.size(), 1);

    // Removal goes by id, so the first card keeps its tag although the name matches.
    CardTagOperations::remove(biology.id, {cards[0].id, cards[1].id, cards[2].id}, cards);
    EXPECT_EQ(cards[0].tags, QList<CardTag>{otherBiology});
    EXPECT_TRUE(cards[1].tags.isEmpty());

    CardTagOperations::rename(otherBiology.id, " Chem ", cards);
    // The name is kept as typed, spaces included, while the normalized name is trimmed and
    // lower-cased. The id stays, so the tag remains the same one.
    EXPECT_EQ(cards[0].tags[0].name, " Chem ");
    EXPECT_EQ(cards[0].tags[0].normalizedName, "chem");
    EXPECT_EQ(cards[0].tags[0].id, otherBiology.id);
}

TEST(CardTagOperations, TagsDifferingOnlyInFullLetterCaseAreOneTag)
{
    // Each pair differs only in letter case under the full, context-aware lower-case mapping.
    const std::pair<const char *, const char *> pairs[] = {
        {"οδος", "ΟΔΟΣ"},
        {"λογος", " ΛΟΓΟΣ "},
        {"Η ΟΔΟΣ", "η οδος"},
        {"i\u0307stanbul", "\u0130STANBUL"},
    };
    // A capital sigma at the end of a word lower-cases to ς, elsewhere to σ, so mapping "ΟΔΟΣ"
    // letter by letter would give "οδοσ" and miss the stored "οδος". Likewise U+0130 becomes two
    // code points, i and U+0307. A mismatch would show up as a second tag on the card.
    for (const auto &[stored, added] : pairs) {
        SCOPED_TRACE(added);
        QList<Flashcard> cards = {
            cardWith(1, {CardTag::make(uuid("00000000-0000-4000-8000-0000000000C1"), QString::fromUtf8(stored))})};
        CardTagOperations::assign(CardTag::make(uuid("00000000-0000-4000-8000-0000000000C2"), QString::fromUtf8(added)),
                                  {cards[0].id}, cards);
        EXPECT_EQ(cards[0].tags.size(), 1);
        EXPECT_EQ(CardTagOperations::search(QString::fromUtf8(added), cards).size(), 1);
    }
}

TEST(LegacyFlashcard, BuildsTheDocumentFromLegacySides)
{
    const Flashcard card = cardWith(1, {});
    EXPECT_EQ(card.document.schemaVersion, 2);
    EXPECT_EQ(card.document, CardContentDocument::fromLegacySides(CardSide::withText("Q"), CardSide::withText("A")));
    // The note and the memory unit both take the card's own id here.
    EXPECT_EQ(card.noteID, card.id);
    EXPECT_EQ(card.memoryUnitID, card.id);
}
