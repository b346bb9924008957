/*
 * Checks how decks and folders compute their figures, how a card fills in identities and edits its
 * tags, and how answer options travel through JSON. A deck reports stored counts when it has them
 * and otherwise classifies its loaded cards at a given instant; the first two tests take one route
 * each, and the folder test sums decks of both kinds. The shared values are constant, so no test
 * depends on another having run.
 */
#include "LibraryFixtures.h"

#include "Foundation/DecodingError.h"
#include "Foundation/QtJson.h"
#include "Library/LibraryEntities.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavrel;
using namespace tavrel::testing;

namespace {
const QDateTime kEntitiesNow = instant("2026-03-01T12:00:00Z");
// In order: total, due, mastered, learning. The values all differ, so a figure read from the wrong
// field shows up. Due overlaps the other groups and is not a share of its own.
const DeckStats kSummaryStats{10, 4, 3, 2};

// Gives a deck with counts but no card list, so any figure read from it has to come from the stats
// argument.
Deck summaryDeck(DeckStats stats)
{
    return Deck::summary(QUuid::createUuid(), std::nullopt, "Summary", "", "book", DeckAccent::red,
                         SchedulerDescriptor::fsrs6(), std::nullopt, stats);
}
} // namespace

TEST(DeckFigures, PrecomputedStatsAlwaysWin)
{
    const Deck summary = summaryDeck(kSummaryStats);
    EXPECT_TRUE(summary.cards.isEmpty());
    // An empty list does not mean the same everywhere: the deck named "Empty" below has no cards
    // either, yet counts as loaded because it carries no stored counts.
    EXPECT_FALSE(summary.hasLoadedCards());
    EXPECT_EQ(summary.cardCount(), 10);
    EXPECT_EQ(summary.dueCount(kEntitiesNow), 4);
    // Stored counts hold no due dates, so moving the instant five years on cannot change the 4.
    EXPECT_EQ(summary.dueCount(kEntitiesNow.addYears(5)), 4);
    EXPECT_EQ(summary.dueCount(), 4);
    EXPECT_DOUBLE_EQ(summary.progress(), 0.3);
    EXPECT_EQ(summary.stats(), kSummaryStats);

    // Cards and counts together: only the counts are read.
    Deck both = deck("Both", std::nullopt, {basicCard({}), basicCard({}, reviewed(30, kEntitiesNow.addDays(3)))});
    // Counting the list instead would give 2 cards, 0 due and a progress of 1/2, since interval 30
    // is mastered. The stored values differ on all three, so they reveal which source was read.
    both.precomputedStats = DeckStats{7, 1, 0, 0};
    EXPECT_EQ(both.cardCount(), 7);
    EXPECT_EQ(both.dueCount(kEntitiesNow), 1);
    EXPECT_EQ(both.progress(), 0.0);
    EXPECT_EQ(both.stats(kEntitiesNow), (DeckStats{7, 1, 0, 0}));

    // A total of 0 must yield 0.0 rather than the NaN of a floating 0/0, for stored counts here
    // and for a loaded deck below.
    EXPECT_EQ(summaryDeck(DeckStats::empty()).progress(), 0.0);
    const Deck empty = deck("Empty");
    EXPECT_EQ(empty.stats(kEntitiesNow), DeckStats::empty());
    EXPECT_EQ(empty.progress(), 0.0);
    EXPECT_TRUE(empty.hasLoadedCards());
}

TEST(DeckFigures, CountsCardsByTheClassification)
{
    struct Row {
        const char *name;
        ReviewState state;
        bool due, mastered, learning;
    };
    // Has an interval past the mastery limit but no review. Without a review a card stays new,
    // whatever its interval or due date say.
    ReviewState neverReviewedLongInterval;
    neverReviewedLongInterval.intervalDays = 30;
    neverReviewedLongInterval.dueDate = kEntitiesNow.addDays(1);
    ReviewState neverReviewedPastDue;
    neverReviewedPastDue.dueDate = kEntitiesNow.addDays(-1);
    // The helper takes a due date, so it is cleared afterwards to get a reviewed card without one.
    // Such a card counts as due.
    ReviewState reviewedUndated = reviewed(3, kEntitiesNow);
    reviewedUndated.dueDate.reset();
    // Due is decided apart from mastered and learning: it includes the exact instant and ends one
    // second later. Mastery starts at 21 days, so 20 is still learning. Rows with no flag set are
    // the new cards.
    const Row rows[] = {
        {"new, no due date", ReviewState{}, false, false, false},
        {"new, due date passed", neverReviewedPastDue, false, false, false},
        {"reviewed, no due date", reviewedUndated, true, false, true},
        {"due exactly now", reviewed(3, kEntitiesNow), true, false, true},
        {"due a second later", reviewed(3, kEntitiesNow.addSecs(1)), false, false, true},
        {"interval 21", reviewed(21, kEntitiesNow.addDays(1)), false, true, false},
        {"interval 20", reviewed(20, kEntitiesNow.addDays(1)), false, false, true},
        {"interval 30, never reviewed", neverReviewedLongInterval, false, false, false},
    };
    QList<Flashcard> cards;
    DeckStats expected;
    // Each row is checked as a deck of one and added to a running sum, which must equal the count
    // over one deck of all eight cards. The literal totals afterwards catch an error that both
    // routes share.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Deck single = deck("One", std::nullopt, {basicCard({}, row.state)});
        const DeckStats stats = single.stats(kEntitiesNow);
        EXPECT_EQ(stats, (DeckStats{1, row.due, row.mastered, row.learning}));
        EXPECT_EQ(single.dueCount(kEntitiesNow), row.due ? 1 : 0);
        cards.append(basicCard({}, row.state));
        expected = expected + stats;
    }
    const Deck all = deck("All", std::nullopt, cards);
    EXPECT_EQ(all.stats(kEntitiesNow), expected);
    EXPECT_EQ(expected, (DeckStats{8, 2, 1, 4}));
    EXPECT_DOUBLE_EQ(all.progress(), 1.0 / 8.0);
}

TEST(DeckFigures, StatsArithmetic)
{
    // New is total minus mastered minus learning: 10 - 3 - 2 = 5, with due at 4 or at 0. In the
    // third case 3 - 3 - 2 would be -2, and the result stops at 0.
    EXPECT_EQ((DeckStats{10, 4, 3, 2}).newCount(), 5);
    EXPECT_EQ((DeckStats{10, 0, 3, 2}).newCount(), 5);
    EXPECT_EQ((DeckStats{3, 0, 3, 2}).newCount(), 0);
    EXPECT_EQ((DeckStats{10, 4, 3, 2}) + (DeckStats{5, 1, 0, 5}), (DeckStats{15, 5, 3, 7}));
}

TEST(FolderFigures, WeighDecksBySize)
{
    // The folder's due count is asked for without an instant, so these due dates lie 80 years
    // ahead to keep the expected 0 independent of when the test runs.
    QList<Flashcard> masteredCards;
    for (int i = 0; i < 10; ++i)
        masteredCards.append(basicCard({}, reviewed(30, kEntitiesNow.addYears(80))));
    QList<Flashcard> newCards;
    for (int i = 0; i < 90; ++i)
        newCards.append(basicCard({}));
    Folder f = folder("Science");
    f.decks = {deck("Small", f.id, masteredCards), deck("Large", f.id, newCards)};
    EXPECT_EQ(f.deckCount(), 2);
    EXPECT_EQ(f.cardCount(), 100);
    EXPECT_EQ(f.dueCount(), 0); // new cards are not due
    // Cards are pooled before dividing: 10 mastered of 100 is 0.1. Averaging the two decks' own
    // progress, 1.0 and 0.0, would give 0.5.
    EXPECT_DOUBLE_EQ(f.progress(), 0.1);

    // Stored counts mix with counted cards: 100 + 10 cards, 0 + 4 due and 10 + 3 mastered, hence
    // 13/110.
    f.decks.append(summaryDeck(kSummaryStats));
    EXPECT_EQ(f.cardCount(), 110);
    EXPECT_EQ(f.dueCount(), 4);
    EXPECT_DOUBLE_EQ(f.progress(), 13.0 / 110.0);

    const Folder empty = folder("Empty");
    EXPECT_EQ(empty.deckCount(), 0);
    EXPECT_EQ(empty.cardCount(), 0);
    EXPECT_EQ(empty.dueCount(), 0);
    EXPECT_EQ(empty.progress(), 0.0);
    EXPECT_TRUE(empty.isRoot());
    EXPECT_FALSE(folder("Child", empty.id).isRoot());
}

// Without a note or memory unit id, both fall back to the card's own id. Ids that are passed in
// are kept, and the two differ here so that swapping them would fail.
TEST(Flashcard, IdentitiesDefaultToTheCardsOwn)
{
    const QUuid id = QUuid::createUuid();
    const Flashcard c = Flashcard::make(id, QUuid::createUuid(), std::nullopt, 0, CardDirection::forward, {},
                                        std::nullopt, CardType::basic, {});
    EXPECT_EQ(c.noteID, id);
    EXPECT_EQ(c.memoryUnitID, id);
    EXPECT_FALSE(c.schedulerState);
    const QUuid note = QUuid::createUuid();
    const QUuid unit = QUuid::createUuid();
    const Flashcard given = Flashcard::make(id, QUuid::createUuid(), note, 1, CardDirection::reverse, {}, unit,
                                            CardType::basicReverse, {});
    EXPECT_EQ(given.noteID, note);
    EXPECT_EQ(given.memoryUnitID, unit);
}

TEST(Flashcard, AddAndRemoveTags)
{
    Flashcard c = basicCard(QUuid::createUuid());
    const CardTag biology = CardTag::make(QUuid::createUuid(), "Biology");
    c.addTag(biology);
    // The stored name becomes "bio:cell", which is why the later tag of that name is a duplicate.
    // A blank name adds nothing, so six calls leave two tags.
    c.addTag(CardTag::make(QUuid::createUuid(), "bio::cell"));
    c.addTag(CardTag::make(QUuid::createUuid(), "  "));
    c.addTag(CardTag::make(QUuid::createUuid(), " BIOLOGY"));                  // same normalised name
    // The explicit key decides here: neither the different name "x" nor the new id makes this a
    // separate tag.
    c.addTag(CardTag::make(QUuid::createUuid(), "x", QStringLiteral("biology"))); // same key, another id
    c.addTag(CardTag::make(QUuid::createUuid(), "bio:cell"));
    ASSERT_EQ(c.tags.size(), 2);
    EXPECT_EQ(c.tags[0], biology);
    EXPECT_EQ(c.tags[1].name, "bio:cell");

    // Two tags sharing one identity both go.
    const QUuid shared = QUuid::createUuid();
    // Appended straight to the list, bypassing addTag, to set up a shared id. Removal must not
    // stop at the first match.
    c.tags.append(CardTag::make(shared, "one"));
    c.tags.append(CardTag::make(shared, "two"));
    c.removeTag(shared);
    EXPECT_EQ(c.tags.size(), 2);
    c.removeTag(QUuid::createUuid());
    EXPECT_EQ(c.tags.size(), 2);
    c.removeTag(biology.id);
    ASSERT_EQ(c.tags.size(), 1);
    EXPECT_EQ(c.tags[0].name, "bio:cell");
}

// A reverse card stores its document with the sides already swapped. noteDocument() returns a copy
// with them swapped back and the schema version kept, leaving the card itself as it was; a forward
// card's document comes back equal.
TEST(Flashcard, NoteDocumentRestoresTheNotesOrder)
{
    Flashcard reverse = card(QUuid::createUuid(), CardType::basicReverse, {"dog"}, {"Hund"});
    reverse.direction = CardDirection::reverse;
    reverse.document.schemaVersion = 7;
    const CardContentDocument note = reverse.noteDocument();
    EXPECT_EQ(note.front.previewText(), "Hund");
    EXPECT_EQ(note.back.previewText(), "dog");
    EXPECT_EQ(note.schemaVersion, 7);
    EXPECT_EQ(reverse.document.front.previewText(), "dog");

    const Flashcard forward = card(QUuid::createUuid(), CardType::basic, {"dog"}, {"Hund"});
    EXPECT_EQ(forward.noteDocument(), forward.document);
}

TEST(AnswerOption, JsonForm)
{
    const AnswerOption option{QUuid::createUuid(), "Paris", true};
    const nlohmann::json encoded = option;
    EXPECT_EQ(encoded.size(), 3u);
    EXPECT_EQ(encoded["text"], "Paris");
    EXPECT_EQ(encoded["isCorrect"], true);
    // 36 characters is a UUID with hyphens but without the braces that QUuid::toString() adds by
    // default, which would make 38.
    EXPECT_EQ(encoded["id"].get<std::string>().size(), 36u);
    auto withExtra = encoded;
    withExtra["note"] = "ignored";
    EXPECT_EQ(withExtra.get<AnswerOption>(), option);

    // Every key is required, and a missing one must surface as DecodingError rather than as the
    // JSON library's own exception. Erasing works on a copy so each pass lacks just one key.
    for (const char *key : {"id", "text", "isCorrect"}) {
        SCOPED_TRACE(key);
        auto missing = encoded;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<AnswerOption>(), DecodingError);
    }
    auto wrongType = encoded;
    wrongType["isCorrect"] = "yes";
    EXPECT_THROW((void)wrongType.get<AnswerOption>(), DecodingError);
}

TEST(LibraryEntities, EqualityAndHashingCoverNestedValues)
{
    Deck a = deck("A", std::nullopt, {basicCard({})});
    Deck b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Changes a field two levels below the deck, so equality or a hash that stopped at the deck's
    // own fields would miss it.
    b.cards[0].reviewState.lapses = 1;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    Folder f = folder("F");
    Folder g = f;
    g.decks.append(a);
    EXPECT_NE(f, g);
}
