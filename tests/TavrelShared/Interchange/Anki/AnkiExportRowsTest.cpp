// The rows of an exported Anki collection: deck paths and their ids (parents first, shared paths
// once), note and card ids and queue positions, the sort text and checksum, guids, and the media list.

#include "Interchange/Anki/AnkiExportRows.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// A folder without a parent is a top-level one. Tests may name a parent that comes later in the
// list.
InterchangeFolder ankiRowsFolder(const QString &id, const QString &name, std::optional<QString> parent = std::nullopt)
{
    return InterchangeFolder{id, std::move(parent), name, {}, {}};
}

// Each card's id is the deck's id and its index, as in "c0", and the same text is its front, so a
// row can be traced back to its card. A count of 0 gives a deck without cards.
InterchangeDeck ankiRowsDeck(const QString &id, const QString &title, std::optional<QString> folder, int cardCount)
{
    InterchangeDeck deck{id, std::move(folder), title, {}, {}, {}, {}};
    for (int index = 0; index < cardCount; ++index) {
        InterchangeCard card;
        card.id = id + QString::number(index);
        card.front.blocks = {InterchangeContentBlock::text(card.id)};
        deck.cards.append(card);
    }
    return deck;
}

} // namespace

TEST(AnkiExportRows, NestedFoldersBecomeParentDecksBeforeTheirChildren)
{
    // The child folder is listed before its parent, so the order of the rows can't come from the
    // order of the input. Decks c and c2 share a folder and a title, and "nowhere" is no folder in
    // the list.
    const QList<InterchangeFolder> folders{ankiRowsFolder("b", "B", "a"), ankiRowsFolder("a", "A")};
    const QList<InterchangeDeck> decks{ankiRowsDeck("c", "C", "b", 1), ankiRowsDeck("c2", "C", "b", 1),
                                       ankiRowsDeck("d", "D", "a", 0), ankiRowsDeck("e", "E", "nowhere", 1),
                                       ankiRowsDeck("f", "X::Y", std::nullopt, 1)};
    const AnkiExportRows rows = buildAnkiExportRows(folders, decks, {});
    // Ids are given out as paths first appear. Deck c alone creates A, A::B and A::B::C, c2
    // creates none, and D then needs only its own row because A already exists.
    EXPECT_EQ(rows.decks, (QList<AnkiDeckRow>{{ankiFirstDeckID, "A"},
                                              {ankiFirstDeckID + 1, "A::B"},
                                              {ankiFirstDeckID + 2, "A::B::C"},
                                              {ankiFirstDeckID + 3, "A::D"},
                                              {ankiFirstDeckID + 4, "E"},
                                              {ankiFirstDeckID + 5, "X"},
                                              {ankiFirstDeckID + 6, "X::Y"}}))
        << "a deck without cards still has its row; an unknown folder leaves a top-level deck";
    // Decks c, c2, e and f hold one card each and d none. The check is an ASSERT because the lines
    // below read cards by index.
    ASSERT_EQ(rows.cards.size(), 4);
    EXPECT_EQ(rows.cards[0].deckId, ankiFirstDeckID + 2);
    EXPECT_EQ(rows.cards[1].deckId, ankiFirstDeckID + 2) << "a second deck of the same path shares its Anki deck";
    EXPECT_EQ(rows.cards[2].deckId, ankiFirstDeckID + 4);
    EXPECT_EQ(rows.cards[3].deckId, ankiFirstDeckID + 6) << "\"::\" in a title nests";
}

TEST(AnkiExportRows, DeckPathsTakeTheFirstFolderOfAnIdAndAtMost64Folders)
{
    // The chain goes from F0 at the top to F69, each folder inside the one before it.
    QList<InterchangeFolder> chain;
    for (int level = 0; level < 70; ++level)
        chain.append(ankiRowsFolder(QString::number(level), "F" + QString::number(level),
                                    level == 0 ? std::nullopt : std::optional<QString>(QString::number(level - 1))));
    // The walk starts at the deck's folder, F69, and goes up through 64 folders, which ends at F6.
    // With the deck's own name that makes 65 parts.
    const QString path = ankiDeckPath(ankiRowsDeck("d", "Deck", "69", 0), chain);
    const QStringList names = path.split("::");
    ASSERT_EQ(names.size(), 65);
    EXPECT_EQ(names.first(), "F6") << "the 64 folders nearest the deck";
    EXPECT_EQ(names.last(), "Deck");

    // a and b are each other's parent. The second folder with id "a" has no parent, so if it were
    // the one used, the path would be just "Second A::D" instead of 65 parts.
    const QList<InterchangeFolder> looping{ankiRowsFolder("a", "A", "b"), ankiRowsFolder("b", "B", "a"),
                                           ankiRowsFolder("a", "Second A")};
    EXPECT_EQ(ankiDeckPath(ankiRowsDeck("d", "D", "a", 0), looping).split("::").size(), 65)
        << "a loop ends at the limit";
    EXPECT_TRUE(ankiDeckPath(ankiRowsDeck("d", "D", "a", 0), looping).endsWith("B::A::D"));
    // An empty title in an unknown folder gives an empty path, with no "::" and no substitute
    // name.
    EXPECT_EQ(ankiDeckPath(ankiRowsDeck("d", "", "missing", 0), looping), "");
}

TEST(AnkiExportRows, NotesAndCardsCountUpAcrossDecks)
{
    // The deck in the middle is empty: it must take a deck id but use up no note id, card id or
    // position.
    const QList<InterchangeDeck> decks{ankiRowsDeck("a", "A", std::nullopt, 2), ankiRowsDeck("b", "B", std::nullopt, 0),
                                       ankiRowsDeck("c", "C", std::nullopt, 3)};
    const AnkiExportRows rows = buildAnkiExportRows({}, decks, {});
    ASSERT_EQ(rows.notes.size(), 5);
    ASSERT_EQ(rows.cards.size(), 5);
    // The third deck's cards have the first deck id plus 2, since the empty deck took plus 1.
    const QList<std::int64_t> deckOfCard{ankiFirstDeckID, ankiFirstDeckID, ankiFirstDeckID + 2, ankiFirstDeckID + 2,
                                         ankiFirstDeckID + 2};
    const QStringList fronts{"a0", "a1", "c0", "c1", "c2"};
    QSet<QString> guids;
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(rows.notes[k].id, ankiFirstNoteID + k);
        EXPECT_EQ(rows.notes[k].fields, (std::array<QString, 2>{fronts[k], ""}));
        EXPECT_EQ(rows.notes[k].sortField, fronts[k]);
        // The last number starts at 1 and runs on across decks, so the first card of deck c has 3
        // and not 1.
        EXPECT_EQ(rows.cards[k], (AnkiExportCard{ankiFirstCardID + k, ankiFirstNoteID + k, deckOfCard[k], 0, k + 1}));
        guids.insert(rows.notes[k].guid);
    }
    EXPECT_EQ(guids.size(), 5);
}

TEST(AnkiExportRows, GuidsAreShortRandomLettersAndDigits)
{
    QSet<QString> seen;
    for (int index = 0; index < 200; ++index) {
        const QString guid = makeAnkiGuid();
        EXPECT_FALSE(guid.isEmpty());
        EXPECT_LE(guid.size(), 14);
        // isLetterOrNumber also accepts letters outside ASCII, so the code unit's limit of 128 is
        // needed to rule those out.
        for (const QChar character : guid)
            EXPECT_TRUE(character.isLetterOrNumber() && character.unicode() < 128) << guid.toStdString();
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(AnkiExportRows, SortTextAndChecksumReadTheFieldsPlainText)
{
    // The checksum is the first four bytes of the text's SHA-1 read as an unsigned number: for
    // "abc" they are a9993e36, which is 2845392438. That exceeds the signed 32-bit range.
    EXPECT_EQ(ankiFieldChecksum(u"abc"), 2845392438);
    EXPECT_EQ(ankiFieldChecksum(u"<div><b>abc</b></div>\n "), 2845392438) << "the checksum is of the sort text";
    EXPECT_EQ(ankiFieldChecksum(u""), 0xda39a3ee);

    // A br tag or the end of a div, p or li becomes a line feed, other tags vanish, and the result
    // is trimmed at both ends. Entities are decoded after the tags are removed, so "&lt;b&gt;"
    // leaves a visible "<b>" instead of being stripped. "<>" is no tag, and a "<" that is never
    // closed stays. In "<<b>>" the tag runs from the first "<" to the first ">", which leaves one
    // ">".
    const std::vector<std::pair<QString, QString>> cases{
        {"<b>word</b><BR>Tom &amp; Jerry ", "word\nTom & Jerry"},
        {"<div>a</div><div>b</div>", "a\nb"},
        {"a<br/>b<Br />c</P>d</LI>e", "a\nb\nc\nd\ne"},
        {"1 <> 2 < 3", "1 <> 2 < 3"},
        {"a <b c>d</b", "a d</b"},
        {"x<a\nhref='y'>z</a>", "xz"},
        {"<<b>>", ">"},
        {"&lt;b&gt; &#x41;&nbsp;", "<b> A"},
        {"  <div> </div>\n", ""},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(ankiSortFieldText(html), text) << html.toStdString();
}

TEST(AnkiExportRows, EveryAssetBecomesAMediaEntryNamedInCardImages)
{
    // The first and third assets share an id but differ in name and data, so dropping or merging
    // either one would show in the media list.
    const QList<InterchangeAsset> assets{{"id-1", "one.png", "image/png", "1"},
                                         {"id-2", "two.png", "image/png", "2"},
                                         {"id-1", "again.png", "image/png", "3"}};
    EXPECT_EQ(buildAnkiExportRows({}, {}, assets),
              (AnkiExportRows{{}, {}, {}, {{"one.png", "1"}, {"two.png", "2"}, {"again.png", "3"}}}))
        << "no decks: media only";

    InterchangeDeck deck = ankiRowsDeck("d", "D", std::nullopt, 1);
    // These images replace the text that ankiRowsDeck put on the card, so the front has no plain
    // text left.
    deck.cards[0].front.blocks = {InterchangeContentBlock::image("id-1"), InterchangeContentBlock::image("id-2")};
    const AnkiExportRows rows = buildAnkiExportRows({}, {deck}, assets);
    ASSERT_EQ(rows.notes.size(), 1);
    // Both assets with id-1 are in the media list, but an image can point to one name only, and
    // the map keeps the last, "again.png".
    EXPECT_EQ(rows.notes[0].fields[0], R"(<img src="again.png"><img src="two.png">)")
        << "a later asset of one id names it";
    // Tags leave no text behind, so a front made of images alone has an empty sort text; the file
    // names don't take its place.
    EXPECT_EQ(rows.notes[0].sortField, "");
}
