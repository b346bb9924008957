// CSV and TSV card lists: the row syntax both ways, the cell markers, which header names are read
// from where, the packages files and archives read into, the exported bytes and entry names, round
// trips of every card kind, and Python's csv module reading what we write.

#include "Interchange/Csv/CSVCardList.h"

#include "Foundation/Uuid.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"
#include "InterchangeBlockFixtures.h"
#include "ThrownError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel;

namespace {

using CSVBlock = InterchangeContentBlock;

InterchangeError csvReadFailure(const std::function<void()> &action)
{
    return tavrel::testing::errorThrownBy<InterchangeError>(action, InterchangeError::unknownFormat());
}

// Each card gets the same id, even within one deck. The export has no column for it and the reader
// makes new ids, so the tests do not compare it.
InterchangeCard csvTestCard(InterchangeCardKind kind, QList<CSVBlock> front, QList<CSVBlock> back,
                            QList<InterchangeAnswerOption> options = {}, QStringList tags = {})
{
    InterchangeCard card;
    card.id = QStringLiteral("card");
    card.kind = kind;
    card.front.blocks = std::move(front);
    card.back.blocks = std::move(back);
    card.options = std::move(options);
    card.tags = std::move(tags);
    return card;
}

// A side's blocks as "kind:value" lines, for readable comparisons.
std::string csvSideText(const InterchangeCardSide &side)
{
    QStringList lines;
    for (const CSVBlock &block : side.blocks)
        lines.append(rawValue(block.kind) + u':' + block.value);
    return lines.join(u'\n').toStdString();
}

// The side with each run of text blocks made one text of their lines.
InterchangeCardSide csvJoiningTexts(const InterchangeCardSide &side)
{
    // This is what writing and reading a cell does to a side: texts in a row are written with a
    // line feed between them and come back as one. Texts a and b, a formula and text c give one
    // text of the lines a and b, then the formula, then c. Looking at the last joined block lets a
    // run of three or more collapse too.
    InterchangeCardSide joined;
    for (const CSVBlock &block : side.blocks) {
        if (block.kind == CSVBlock::Kind::text && !joined.blocks.isEmpty() &&
            joined.blocks.last().kind == CSVBlock::Kind::text)
            joined.blocks.last().value += u'\n' + block.value;
        else
            joined.blocks.append(block);
    }
    return joined;
}

InterchangeDeck csvTestDeck(QString id, QString title, std::optional<QString> folderID,
                            QList<InterchangeCard> cards = {})
{
    InterchangeDeck deck;
    deck.id = std::move(id);
    deck.title = std::move(title);
    deck.folderID = std::move(folderID);
    deck.cards = std::move(cards);
    return deck;
}

// The symbol and colour are the ones the reader gives to the folders it builds, so tests can
// compare whole folders.
InterchangeFolder csvTestFolder(QString id, std::optional<QString> parentID, QString name)
{
    return InterchangeFolder{std::move(id), std::move(parentID), std::move(name), QStringLiteral("folder.fill"),
                             QStringLiteral("blue")};
}

QStringList csvDeckTitles(const InterchangePackage &package)
{
    QStringList titles;
    for (const InterchangeDeck &deck : package.decks)
        titles.append(deck.title);
    return titles;
}

QStringList csvFrontTexts(const InterchangeDeck &deck)
{
    QStringList texts;
    for (const InterchangeCard &card : deck.cards)
        texts.append(renderCSVCellContent(card.front.blocks));
    return texts;
}

// Reads the names through the archive view because readZipArchive returns a hash, which has no
// order; the naming test compares the names in the order of the decks.
QStringList csvEntryNames(const QByteArray &archive)
{
    QStringList names;
    const ZipArchiveView view = ZipArchiveView::open(archive);
    for (const ZipArchiveView::Entry &entry : view.entries())
        names.append(entry.path);
    return names;
}

} // namespace

TEST(CSVRows, ParsesQuotesLineEndsAndShortRows)
{
    struct Case {
        const char16_t *text;
        QList<CSVRow> rows;
    };
    // In the second case each doubled quote inside the quoted stretch gives one quote, so four
    // give two. A blank line is a row of one empty cell, while the line end after the last row
    // adds none. A quote that never closes takes in the rest of the text, line breaks included.
    // Line ends inside quotes are kept as they are, CR LF too.
    const QList<Case> cases{
        {u"a,\"b,c\"\nd", {{"a", "b,c"}, {"d"}}},
        {u"\"a\"\"\"\"b\"", {{"a\"\"b"}}},
        // Quotes anywhere in a cell start a quoted stretch; the comma between them does not split.
        {u"ab\"c,d\"e", {{"abc,de"}}},
        {u"a\r\nb\rc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {u"a,b\n", {{"a", "b"}}},
        {u"a\n\nb\n,,\n", {{"a"}, {""}, {"b"}, {"", "", ""}}},
        {u"\"x\r\ny\",\"\"", {{"x\r\ny", ""}}},
        {u"a,\"b\nc", {{"a", "b\nc"}}},
        {u"", {}},
        {u",", {{"", ""}}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseCSVRows(text, u','), c.rows) << text.toStdString();
    }
    EXPECT_EQ(parseCSVRows(u"a\tb,c\t\"d\te\"", u'\t'), (QList<CSVRow>{{"a", "b,c", "d\te"}}));
}

TEST(CSVRows, QuotesOnlyCellsThatNeedItAndReadsThemBack)
{
    const QList<CSVRow> rows{{"plain", "a,b", "say \"hi\"", "line\nbreak", "cr\rhere", " spaced ", ""},
                             {"", "\"", "\r\n"}};
    const QString text = renderCSVRows(rows, u',');
    // A separator, a quote, CR or LF makes a cell need quotes; outer spaces do not, as the parser
    // keeps them. A cell of one quote becomes four: the opening one, the doubled one and the
    // closing one. Rows are joined by a line feed, with none after the last.
    EXPECT_EQ(text, QStringLiteral("plain,\"a,b\",\"say \"\"hi\"\"\",\"line\nbreak\",\"cr\rhere\", spaced ,\n"
                                   ",\"\"\"\",\"\r\n\""));
    EXPECT_EQ(parseCSVRows(text, u','), rows);
    EXPECT_EQ(renderCSVRows({{"a\tb", "c,d"}}, u'\t'), QStringLiteral("\"a\tb\"\tc,d"));
}

TEST(CSVCellContent, ReadsFormulaAndImageMarkersAndLeavesOthersAsText)
{
    struct Case {
        const char16_t *text;
        QList<CSVBlock> blocks;
    };
    // A marker ends at the first closing bracket, with no nesting: in the fifth case the formula
    // is everything up to there, and the second bracket is left as text. An opening bracket
    // without a known name after it is text too, and the search goes on right behind it, which
    // finds the formula in the sixth case. An empty image id still gives a block, an empty cell
    // none.
    const QList<Case> cases{
        {u"⟦tex:x^2⟧ and ⟦img:abc⟧", {CSVBlock::formula("x^2"), CSVBlock::text(" and "), CSVBlock::image("abc")}},
        {u"a⟦b:c⟧d", {CSVBlock::text(QStringLiteral(u"a⟦b:c⟧d"))}},
        {u"⟦tex:x^2", {CSVBlock::text(QStringLiteral(u"⟦tex:x^2"))}},
        {u"⟦img:⟧", {CSVBlock::image("")}},
        {u"⟦tex:⟦img:a⟧⟧", {CSVBlock::formula(QStringLiteral(u"⟦img:a")), CSVBlock::text(QStringLiteral(u"⟧"))}},
        {u"⟦⟦tex:y⟧", {CSVBlock::text(QStringLiteral(u"⟦")), CSVBlock::formula("y")}},
        {u"", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseCSVCellContent(text), c.blocks) << text.toStdString();
    }
    const QList<CSVBlock> blocks{CSVBlock::text("a "), CSVBlock::formula("\\frac{1}{2}"), CSVBlock::image("f00d"),
                                 CSVBlock::text("!")};
    // Only two texts in a row get a line feed between them. A formula or an image is set off by
    // its own brackets, so nothing is put around it and these blocks read back equal.
    EXPECT_EQ(renderCSVCellContent(blocks), QStringLiteral(u"a ⟦tex:\\frac{1}{2}⟧⟦img:f00d⟧!"));
    EXPECT_EQ(parseCSVCellContent(renderCSVCellContent(blocks)), blocks);
    // Two paragraphs in a row do not run together.
    EXPECT_EQ(renderCSVCellContent({CSVBlock::text("Hello"), CSVBlock::text("World"), CSVBlock::formula("x"),
                                    CSVBlock::text("!")}),
              QStringLiteral(u"Hello\nWorld⟦tex:x⟧!"));
}

TEST(CSVCellContent, MarkersThatNeverCloseStayTextInOnePass)
{
    // Each unclosed marker would search the rest of the text for its bracket again.
    QString text;
    // This makes 600,000 characters. A search to the end from each of the 100,000 markers would
    // look at about 30 billion characters in all.
    for (int i = 0; i < 100'000; ++i)
        text += QStringLiteral(u"⟦tex:a");
    const QList<CSVBlock> blocks = parseCSVCellContent(text);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.first().value, text);
}

TEST(CSVColumns, ReadsNamesInAnyCaseAndFallsBackOnlyToFreeStandardPositions)
{
    using Map = QHash<QString, qsizetype>;
    struct Case {
        CSVRow header;
        Map expected; // the seven standard names only
    };
    // A name found in the header wins, and of two equal names the last: front is 2 in the fifth
    // case. A standard name not found falls back to its standard position if no recognised column
    // stands there. In the second case options, correct and tags go to 4, 5 and 6, beyond the two
    // header cells. The earlier of two equal names still holds its position, so type has none in
    // the fifth case. Spaces and tabs around a name are ignored, but a line feed is not, so the
    // last header has no known name.
    const QList<Case> cases{
        {{"deck_path", "type", "front", "back", "options", "correct", "tags"},
         {{"deck_path", 0}, {"type", 1}, {"front", 2}, {"back", 3}, {"options", 4}, {"correct", 5}, {"tags", 6}}},
        // Positions 0 and 1 hold named columns, so the deck path and type are not read from them.
        {{"front", "back"}, {{"front", 0}, {"back", 1}, {"options", 4}, {"correct", 5}, {"tags", 6}}},
        {{" Front\t", "\tBACK ", "Tags"}, {{"front", 0}, {"back", 1}, {"tags", 2}, {"options", 4}, {"correct", 5}}},
        // Unknown names do not hold a position.
        {{"id", "kind", "front"},
         {{"deck_path", 0}, {"type", 1}, {"front", 2}, {"back", 3}, {"options", 4}, {"correct", 5}, {"tags", 6}}},
        {{"back", "front", "front"}, {{"back", 0}, {"front", 2}, {"options", 4}, {"correct", 5}, {"tags", 6}}},
        {{"front\n"},
         {{"deck_path", 0}, {"type", 1}, {"front", 2}, {"back", 3}, {"options", 4}, {"correct", 5}, {"tags", 6}}},
    };
    for (const Case &c : cases) {
        const Map columns = csvColumnMap(c.header);
        Map standard;
        for (const QString &name : csvColumnNames()) {
            // The test for contains comes first because value gives 0 for a missing name, which
            // would look like the first column.
            if (columns.contains(name))
                standard.insert(name, columns.value(name));
        }
        EXPECT_EQ(standard, c.expected) << c.header.join(u'|').toStdString();
    }
}

TEST(CSVCard, ReadsKindOptionsCorrectFlagsAndTags)
{
    const QHash<QString, qsizetype> columns = csvColumnMap(CSVRow(csvColumnNames().cbegin(), csvColumnNames().cend()));
    struct Case {
        CSVRow row;
        InterchangeCardKind kind;
        QStringList options;
        QList<bool> correct;
        QStringList tags;
    };
    // The correct cell is compared with each option's text. Empty in the first case, it matches
    // the empty option in the middle; x in the second case matches both options x. Without options
    // it makes none, as typedAnswer shows. Type names keep their case, unlike header names, so
    // Cloze is unknown and gives a basic card. Cells missing at the end of a row count as empty.
    const QList<Case> cases{
        {{"D", "multipleChoice", "q", "", QStringLiteral(u"a⟦;⟧⟦;⟧b"), ""},
         InterchangeCardKind::multipleChoice,
         {"a", "", "b"},
         {false, true, false},
         {}},
        {{"D", "cloze", "", "", QStringLiteral(u"x⟦;⟧y⟦;⟧x"), "x", "  one  two "},
         InterchangeCardKind::cloze,
         {"x", "y", "x"},
         {true, false, true},
         {"one", "two"}},
        {{"D", "Cloze"}, InterchangeCardKind::basic, {}, {}, {}},
        {{"D", "typedAnswer", "", "", "", "x"}, InterchangeCardKind::typedAnswer, {}, {}, {}},
        {{"D", "image"}, InterchangeCardKind::image, {}, {}, {}},
        {{"D", "basicReverse"}, InterchangeCardKind::basicReverse, {}, {}, {}},
        {{}, InterchangeCardKind::basic, {}, {}, {}},
    };
    for (const Case &c : cases) {
        const InterchangeCard card = csvCard(c.row, columns);
        const std::string label = c.row.join(u'|').toStdString();
        EXPECT_EQ(card.kind, c.kind) << label;
        QStringList texts;
        QList<bool> correct;
        for (const InterchangeAnswerOption &option : card.options) {
            texts.append(option.text);
            correct.append(option.isCorrect);
            // The format carries no ids, so each option and card gets a new one, and only its form
            // can be checked.
            EXPECT_TRUE(isCanonicalUuidText(option.id) && option.id == option.id.toUpper()) << label;
        }
        EXPECT_EQ(texts, c.options) << label;
        EXPECT_EQ(correct, c.correct) << label;
        EXPECT_EQ(card.tags, c.tags) << label;
        EXPECT_TRUE(isCanonicalUuidText(card.id) && card.id == card.id.toUpper()) << label;
        EXPECT_FALSE(card.document.has_value());
        EXPECT_TRUE(card.attachments.isEmpty());
    }
}

TEST(CSVRead, AHeaderOfFrontAndBackGivesOneImportedDeckOfBasicCards)
{
    // front and back hold positions 0 and 1, where the deck path and type would be looked for.
    // Neither is read, so the rows fall to the default deck and kind.
    const InterchangePackage package = readCSVPackage("front,back\nq1,a1\nq2,a2\n");
    ASSERT_EQ(package.decks.size(), 1);
    const InterchangeDeck &deck = package.decks.first();
    EXPECT_EQ(deck.title, QStringLiteral("Imported Deck"));
    EXPECT_EQ(deck.id, QStringLiteral("Imported Deck"));
    EXPECT_FALSE(deck.folderID.has_value());
    EXPECT_EQ(csvFrontTexts(deck), (QStringList{"q1", "q2"}));
    ASSERT_EQ(deck.cards.size(), 2);
    EXPECT_EQ(deck.cards[0].kind, InterchangeCardKind::basic);
    EXPECT_EQ(deck.cards[0].back.blocks, QList<CSVBlock>{CSVBlock::text("a1")});
    EXPECT_TRUE(package.folders.isEmpty());
    EXPECT_TRUE(package.assets.isEmpty());
}

TEST(CSVRead, DropsALeadingByteOrderMarkSoTheFirstNameIsRecognised)
{
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, here the d, e and c of deck_path.
    const InterchangePackage bare = readCSVPackage("\xEF\xBB\xBF"
                                                   "deck_path,front,type\nBio,cell,cloze\n");
    ASSERT_EQ(bare.decks.size(), 1);
    EXPECT_EQ(bare.decks[0].title, QStringLiteral("Bio"));
    EXPECT_EQ(bare.decks[0].cards[0].kind, InterchangeCardKind::cloze);

    // With the mark kept, the first name would be unknown, position 0 would be read as the deck
    // path and the deck would be titled q.
    const QByteArray archive = makeZipArchive({{"deck.csv", "\xEF\xBB\xBF"
                                                            "front,back\nq,a"}});
    EXPECT_EQ(csvDeckTitles(readCSVPackage(archive)), QStringList{"Imported Deck"});

    // Only the one mark a file starts with goes; a second one is content.
    const InterchangePackage twice = readCSVPackage("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                    "front\nq");
    EXPECT_EQ(csvDeckTitles(twice), QStringList{"q"}) << "an unrecognised name leaves the deck path at position 0";
}

TEST(CSVRead, BuildsTheFolderTreeFromDeckPathsAndKeepsRowOrder)
{
    // Decks stand in the order of their first row, and later rows with the same path join them: 1,
    // 4 and 6 go to C. An empty path means the default deck, and rows with only empty cells are
    // skipped. The closing separator in row 5 adds an empty last component, so that deck has an
    // empty title and lies in a folder A::B::C. The rows also mix LF, CR LF and CR as line ends.
    const QByteArray csv = "deck_path,type,front\n"
                           "A::B::C,basic,1\n"
                           ",basic,2\n"
                           "A::D,basic,3\n"
                           "\n"
                           ",,,,,,\n"
                           "A::B::C,basic,4\r\n"
                           "A::B::C::,basic,5\r"
                           "A::B::C,basic,6";
    const InterchangePackage package = readCSVPackage(csv);
    EXPECT_EQ(csvDeckTitles(package), (QStringList{"C", "Imported Deck", "D", ""}));
    ASSERT_EQ(package.decks.size(), 4);
    EXPECT_EQ(csvFrontTexts(package.decks[0]), (QStringList{"1", "4", "6"}));
    EXPECT_EQ(package.decks[0].id, QStringLiteral("A::B::C"));
    EXPECT_EQ(package.decks[0].folderID, QStringLiteral("A::B"));
    EXPECT_EQ(package.decks[0].symbolName, QStringLiteral("square.stack.3d.up.fill"));
    EXPECT_EQ(package.decks[0].accent, QStringLiteral("blue"));
    EXPECT_EQ(package.decks[2].folderID, QStringLiteral("A"));
    EXPECT_EQ(package.decks[3].id, QStringLiteral("A::B::C::"));
    EXPECT_EQ(package.decks[3].folderID, QStringLiteral("A::B::C"));
    EXPECT_EQ(package.folders, (QList<InterchangeFolder>{csvTestFolder("A", std::nullopt, "A"),
                                                         csvTestFolder("A::B", QStringLiteral("A"), "B"),
                                                         csvTestFolder("A::B::C", QStringLiteral("A::B"), "C")}));
}

TEST(CSVRead, FolderIDsAreWholePathPrefixesAlsoAfterAnEmptyFirstComponent)
{
    // The second path has three parts: an empty one, x and y. Its folder x gets the id ::x, while
    // the x of the first row is a top-level folder, so the two stay apart. An empty folder id is a
    // real parent and not the same as none. The empty folder is listed before x although its row
    // comes second, so folders do not follow the row order.
    const InterchangePackage package = readCSVPackage("deck_path\nx::z\n::x::y");
    EXPECT_EQ(package.folders,
              (QList<InterchangeFolder>{csvTestFolder("", std::nullopt, ""), csvTestFolder("x", std::nullopt, "x"),
                                        csvTestFolder("::x", QStringLiteral(""), "x")}));
    ASSERT_EQ(package.decks.size(), 2);
    EXPECT_EQ(package.decks[0].folderID, QStringLiteral("x"));
    EXPECT_EQ(package.decks[1].folderID, QStringLiteral("::x"));
    EXPECT_EQ(csvDeckPath(package.decks[1], package.folders), QStringLiteral("::x::y"));
}

TEST(CSVRead, ReadsArchiveEntriesInNameOrderEachSplitByItsExtension)
{
    // Read in name order, a.tsv comes before b.csv, so its card is first in deck D although the
    // archive lists it second. The first row of b.csv is dropped as a header though it names no
    // known column. Entries are skipped when they lie under __MACOSX, hold resource data or have
    // another extension; the case of the extension does not matter. The empty file adds nothing
    // here. The explicit length of 18 keeps the zero bytes, at which a plain literal would end.
    const QByteArray archive = makeZipArchive({
        {"b.csv", "dropped header\nD,basic,from b"},
        {"a.tsv", "deck_path\ttype\tfront\nD\tbasic\tfrom a, with a comma"},
        {"__MACOSX/._a.csv", "deck_path\nMac"},
        {"__MACOSX/b.csv", "deck_path\nMac"},
        {"sub/._c.csv", QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00\nMac,basic", 18)},
        {"notes.txt", "deck_path\nText"},
        {"sub/C.CSV", "header\nE,basic,from c"},
        {"empty.csv", ""},
    });
    const InterchangePackage package = readCSVPackage(archive, QStringLiteral("zip"));
    EXPECT_EQ(csvDeckTitles(package), (QStringList{"D", "E"}));
    ASSERT_EQ(package.decks.size(), 2);
    EXPECT_EQ(csvFrontTexts(package.decks[0]), (QStringList{"from a, with a comma", "from b"}));
    EXPECT_EQ(csvFrontTexts(package.decks[1]), QStringList{"from c"});
}

TEST(CSVRead, ABareFileSplitsAtTabsOnlyForTheTSVExtension)
{
    const QByteArray text = "front\tback\nq,1\ta,2";
    const InterchangePackage tsv = readCSVPackage(text, QStringLiteral("tsv"));
    ASSERT_EQ(tsv.decks.size(), 1);
    EXPECT_EQ(csvFrontTexts(tsv.decks[0]), QStringList{"q,1"});
    EXPECT_EQ(tsv.decks[0].cards[0].back.blocks, QList<CSVBlock>{CSVBlock::text("a,2")});

    // Read at commas, the header is one unknown name, so the standard positions apply.
    const InterchangePackage csv = readCSVPackage(text, QStringLiteral("csv"));
    // The row splits into q, then 1 with a tab and a, then 2. The first cell is the deck path,
    // hence the title.
    EXPECT_EQ(csvDeckTitles(csv), QStringList{"q"});
}

TEST(CSVRead, FailsWithTypedErrors)
{
    struct Case {
        QByteArray data;
        InterchangeError error;
    };
    const InterchangeError noHeader = InterchangeError::malformed(QStringLiteral("CSV had no header row"));
    // Without a single row there is no header, also when the only file in an archive is empty. A
    // header without a card after it, or an archive without a file to read, is an empty package;
    // in the fourth case the blank first row counts as the header. The last input starts with a
    // zip signature, so it is read as an archive and not as text.
    const QList<Case> cases{
        {"", noHeader},
        {makeZipArchive({{"a.csv", ""}}), noHeader},
        {"deck_path,type,front", InterchangeError::emptyPackage()},
        {"\n\n,,\n", InterchangeError::emptyPackage()},
        {makeZipArchive({{"deck.txt", "front\nq"}}), InterchangeError::emptyPackage()},
        {makeZipArchive({{"__MACOSX/deck.csv", "front\nq"}, {"._deck.csv", QByteArray("\x00\x05\x16\x07\nq", 6)}}),
         InterchangeError::emptyPackage()},
        {QByteArray("PK\x03\x04 not really", 15), InterchangeError::malformed(QStringLiteral("Not a valid archive"))},
    };
    for (const Case &c : cases) {
        const InterchangeError error = csvReadFailure([&] { (void)readCSVPackage(c.data); });
        EXPECT_EQ(error, c.error) << c.data.toStdString();
    }
    EXPECT_EQ(noHeader.errorDescription(), QStringLiteral("This file could not be read: CSV had no header row"));
}

TEST(CSVExport, AFolderGivesOneEntryPerDeckWithExactBytes)
{
    InterchangePackage package;
    package.folders = {csvTestFolder("bio", std::nullopt, "Bio")};
    package.decks = {csvTestDeck(
        "cells", "Cells", QStringLiteral("bio"),
        {csvTestCard(InterchangeCardKind::basic, {CSVBlock::text("a,b")}, {CSVBlock::text("say \"hi\"")})})};
    // One folder is enough to make the export an archive, even for a single deck. The entry is
    // named after the deck's title alone; the folder shows up only in the deck_path cell.
    const QByteArray archive = exportCSVPackage(package);
    const QHash<QString, QByteArray> entries = readZipArchive(archive);
    ASSERT_EQ(entries.keys(), QStringList{"Cells.csv"});
    EXPECT_EQ(entries.value("Cells.csv"), QByteArray("deck_path,type,front,back,options,correct,tags\n"
                                                     "Bio::Cells,basic,\"a,b\",\"say \"\"hi\"\"\",,,"));
}

TEST(CSVExport, ADeckGivesOneFileOfEveryDeckWithoutAByteOrderMark)
{
    InterchangePackage package;
    // Both options are correct, but the correct cell holds only the text of the first one in the
    // card's list, which is Rome.
    const InterchangeAnswerOption paris{"1", "Paris", true};
    const InterchangeAnswerOption rome{"2", "Rome", true};
    package.decks = {
        csvTestDeck("d1", "Geo", std::nullopt,
                    {csvTestCard(InterchangeCardKind::multipleChoice, {CSVBlock::text("Capital?")}, {}, {rome, paris},
                                 {"geo", "eu"})}),
        csvTestDeck("d2", "Maths", QStringLiteral("not in the package"),
                    {csvTestCard(InterchangeCardKind::cloze, {CSVBlock::formula("x^2")}, {CSVBlock::image("abc")})})};
    // The package lists no folders, so the result is one plain file. The unknown folder id of the
    // second deck adds nothing to its path. E2 9F A6 and E2 9F A7 are the UTF-8 bytes of the two
    // marker brackets.
    EXPECT_EQ(exportCSVPackage(package),
              QByteArray("deck_path,type,front,back,options,correct,tags\n"
                         "Geo,multipleChoice,Capital?,,Rome\xE2\x9F\xA6;\xE2\x9F\xA7Paris,Rome,geo eu\n"
                         "Maths,cloze,\xE2\x9F\xA6tex:x^2\xE2\x9F\xA7,\xE2\x9F\xA6img:abc\xE2\x9F\xA7,,,"));
    EXPECT_EQ(exportCSVPackage(InterchangePackage{}), QByteArray("deck_path,type,front,back,options,correct,tags"));
}

TEST(CSVExport, NamesEntriesAfterTitlesWithoutClashes)
{
    InterchangePackage package;
    package.folders = {csvTestFolder("f", std::nullopt, "F")};
    // Names that differ only in case clash, as they would be one file on some systems. The second
    // Deck cannot be Deck-2 because deck-2 is taken, so it is Deck-3. The blank title falls back
    // to Deck and gets the next free number, 4. The title Deck-2 clashes with deck-2 and becomes
    // Deck-2-2, and deck with its space trimmed gets 5. In the last title each of the eight
    // special characters becomes an underscore.
    const QStringList titles{"Deck", "deck", "Deck", "a/b:c", "   ", "Deck-2", "deck ", "x?%*|\"<>\\y"};
    for (const QString &title : titles)
        package.decks.append(csvTestDeck(title, title, QStringLiteral("f")));
    EXPECT_EQ(csvEntryNames(exportCSVPackage(package)),
              (QStringList{"Deck.csv", "deck-2.csv", "Deck-3.csv", "a_b_c.csv", "Deck-4.csv", "Deck-2-2.csv",
                           "deck-5.csv", "x________y.csv"}));
    EXPECT_EQ(csvFileName(QStringLiteral("\n\t ")), QStringLiteral("Deck"));
    // The length 3 is given because fromUtf16 would otherwise stop at the NUL.
    EXPECT_EQ(csvFileName(QString::fromUtf16(u"a\0b", 3)), QStringLiteral("a_b")) << "a NUL would end the entry name";
}

TEST(CSVExport, DeckPathsKeepTheInnermostSixtyFourFoldersAndEndOnLoops)
{
    QList<InterchangeFolder> folders;
    for (int i = 0; i < 70; ++i) {
        folders.append(csvTestFolder(QString::number(i), i == 0 ? std::nullopt : std::optional(QString::number(i - 1)),
                                     QStringLiteral("F%1").arg(i)));
    }
    // Going up from folder 69, the 64th folder is 69 - 63 = 6, so F6 comes first and F0 to F5 are
    // cut. The title is added to the 64, which makes 65.
    const QString path = csvDeckPath(csvTestDeck("d", "Deep", QStringLiteral("69")), folders);
    const QStringList components = path.split(QStringLiteral("::"));
    ASSERT_EQ(components.size(), 65);
    EXPECT_EQ(components.first(), QStringLiteral("F6"));
    EXPECT_EQ(components.at(63), QStringLiteral("F69"));
    EXPECT_EQ(components.last(), QStringLiteral("Deep"));

    // Each folder is the other's parent, so the walk up has no top. The same limit of 64 ends it,
    // and the title again makes 65.
    const QList<InterchangeFolder> loop{csvTestFolder("a", QStringLiteral("b"), "A"),
                                        csvTestFolder("b", QStringLiteral("a"), "B")};
    EXPECT_EQ(csvDeckPath(csvTestDeck("d", "D", QStringLiteral("a")), loop).split(QStringLiteral("::")).size(), 65);
}

TEST(CSVRoundTrip, KeepsWhatTheFormatCarriesForEveryCardKind)
{
    QList<InterchangeCard> cards;
    for (const InterchangeCardKind kind : allCases<InterchangeCardKind>()) {
        // A formula or image stands between any two texts, so no texts are joined and the sides
        // can be compared exactly. The empty option o3 comes back because its separators are
        // written. o2 and o4 share a text, but only o2 is correct here.
        cards.append(csvTestCard(
            kind, {CSVBlock::text("front, \"quoted\"\nline"), CSVBlock::formula("a_1"), CSVBlock::text(" tail")},
            {CSVBlock::image("f00d"), CSVBlock::text("back\r\n")},
            {{"o1", "one", false}, {"o2", "two, too", true}, {"o3", "", false}, {"o4", "two, too", false}},
            {"t1", QStringLiteral(u"ünï")}));
    }
    // Of the two correct options only the first is written as correct, so the second comes back as
    // false. The empty back must come back without blocks.
    cards.append(csvTestCard(InterchangeCardKind::basic, {CSVBlock::text("no back")}, {},
                             {{"o", "only", true}, {"p", "x", true}}));
    InterchangePackage package;
    package.decks = {csvTestDeck("d", "Round, \"trip\"", std::nullopt, cards)};

    const InterchangePackage read = readCSVPackage(exportCSVPackage(package));
    ASSERT_EQ(read.decks.size(), 1);
    const InterchangeDeck &deck = read.decks.first();
    EXPECT_EQ(deck.title, package.decks[0].title);
    ASSERT_EQ(deck.cards.size(), cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const InterchangeCard &original = cards.at(i);
        const InterchangeCard &back = deck.cards.at(i);
        EXPECT_EQ(back.kind, original.kind) << i;
        EXPECT_EQ(back.front, original.front) << i;
        EXPECT_EQ(back.back, original.back) << i;
        EXPECT_EQ(back.tags, original.tags) << i;
        QStringList texts;
        QList<bool> correct;
        for (const InterchangeAnswerOption &option : back.options) {
            texts.append(option.text);
            correct.append(option.isCorrect);
        }
        QStringList originalTexts;
        for (const InterchangeAnswerOption &option : original.options)
            originalTexts.append(option.text);
        EXPECT_EQ(texts, originalTexts) << i;
        // Only the first correct option's text is written: every option of that text is correct.
        if (i < cards.size() - 1)
            EXPECT_EQ(correct, (QList<bool>{false, true, false, true})) << i;
        else
            EXPECT_EQ(correct, (QList<bool>{true, false})) << i;
    }
}

// A card as the library exports it carries its document and the simple sides made from it, one text
// block for each paragraph, heading, list or quote: the CSV row holds only the simple sides, so those
// come back, texts in a row as one text of their lines, and the document does not. Tags are separated
// by spaces, so a tag holding one comes back as two.
TEST(CSVRoundTrip, ALibraryCardKeepsItsSimpleSidesForEveryKind)
{
    const QUuid attachment = QUuid::createUuid();
    const CardContentDocument document{2, CardSideDocument{tavrel::testing::everyBlockKind(attachment)},
                                       CardSideDocument::fromLegacyBlocks({CardContentBlock::formula("x^2")}, "back")};
    // Turns a document side into the simple blocks a library card carries next to it. The
    // placeholder's own value is replaced by asset-1, the asset the card's attachment names below.
    const auto simpleSide = [](const CardSideDocument &side) {
        QList<CSVBlock> blocks;
        for (const CardContentBlock &block : side.lossyLegacyCardSide().blocks) {
            switch (block.kind) {
            case CardContentBlock::Kind::text: blocks.append(CSVBlock::text(block.value)); break;
            case CardContentBlock::Kind::formula: blocks.append(CSVBlock::formula(block.value)); break;
            case CardContentBlock::Kind::imagePlaceholder: blocks.append(CSVBlock::image(QStringLiteral("asset-1"))); break;
            }
        }
        return blocks;
    };
    QList<InterchangeCard> cards;
    for (const InterchangeCardKind kind : allCases<InterchangeCardKind>()) {
        InterchangeCard card = csvTestCard(kind, simpleSide(document.front), simpleSide(document.back), {},
                                           {"user", "two words"});
        card.document = document;
        card.attachments = {InterchangeAttachment{attachment, QStringLiteral("asset-1")}};
        cards.append(card);
    }
    // Guards the test itself: with too few blocks on the front, the joining of texts in a row
    // might never be tried.
    ASSERT_GT(cards.first().front.blocks.size(), 3);
    InterchangePackage package;
    package.decks = {csvTestDeck("d", "Library", std::nullopt, cards)};

    const InterchangePackage read = readCSVPackage(exportCSVPackage(package));
    ASSERT_EQ(read.decks.size(), 1);
    ASSERT_EQ(read.decks.first().cards.size(), cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const InterchangeCard &back = read.decks.first().cards.at(i);
        SCOPED_TRACE(rawValue(cards.at(i).kind).toStdString());
        EXPECT_EQ(back.kind, cards.at(i).kind);
        // The expected side is joined first, because texts in a row come back as one and the
        // original blocks would not match.
        EXPECT_EQ(csvSideText(back.front), csvSideText(csvJoiningTexts(cards.at(i).front)));
        EXPECT_EQ(csvSideText(back.back), csvSideText(csvJoiningTexts(cards.at(i).back)));
        EXPECT_EQ(back.tags, (QStringList{"user", "two", "words"}));
        EXPECT_EQ(back.document, std::nullopt);
        EXPECT_TRUE(back.attachments.isEmpty());
    }
}

TEST(CSVRoundTrip, AFolderArchiveRebuildsTheFolderChain)
{
    // The ids root and bio are not written. The reader makes its own from the names along the
    // path, so bio comes back as Science::Bio.
    InterchangePackage package;
    package.folders = {csvTestFolder("root", std::nullopt, "Science"),
                       csvTestFolder("bio", QStringLiteral("root"), "Bio")};
    package.decks = {
        csvTestDeck("cells", "Cells", QStringLiteral("bio"),
                    {csvTestCard(InterchangeCardKind::basic, {CSVBlock::text("q")}, {CSVBlock::text("a")})}),
        csvTestDeck("top", "Top", QStringLiteral("root"),
                    {csvTestCard(InterchangeCardKind::basic, {CSVBlock::text("t")}, {})}),
        // Its entry "._notes.csv" is named like a macOS resource file but holds no such data.
        csvTestDeck("dots", "._notes", QStringLiteral("root"),
                    {csvTestCard(InterchangeCardKind::basic, {CSVBlock::text("n")}, {})})};
    const InterchangePackage read = readCSVPackage(exportCSVPackage(package), QStringLiteral("zip"));
    EXPECT_EQ(read.folders,
              (QList<InterchangeFolder>{csvTestFolder("Science", std::nullopt, "Science"),
                                        csvTestFolder("Science::Bio", QStringLiteral("Science"), "Bio")}));
    // Entries are read in name order, where the dot comes before the letters, so the deck written
    // last is read first.
    EXPECT_EQ(csvDeckTitles(read), (QStringList{"._notes", "Cells", "Top"}));
    ASSERT_EQ(read.decks.size(), 3);
    EXPECT_EQ(read.decks[0].folderID, QStringLiteral("Science"));
    EXPECT_EQ(read.decks[1].folderID, QStringLiteral("Science::Bio"));
    EXPECT_EQ(read.decks[2].folderID, QStringLiteral("Science"));
}

TEST(CSVExport, PythonsCsvModuleReadsTheRowsWeWrite)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    InterchangePackage package;
    package.decks = {csvTestDeck(
        "d", "Deck, \"one\"", std::nullopt,
        {csvTestCard(InterchangeCardKind::multipleChoice,
                     {CSVBlock::text("multi\nline, \"quoted\""), CSVBlock::formula("x")}, {CSVBlock::text("cr\r\nlf")},
                     {{"a", "Yes", true}, {"b", "No", false}}, {"t", QStringLiteral(u"ünï")}),
         csvTestCard(InterchangeCardKind::basic, {CSVBlock::text(" spaced ")}, {})})};
    const QByteArray bytes = exportCSVPackage(package);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("deck.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QProcess process;
    // With newline='' Python leaves line ends alone, so the CR LF inside a cell survives.
    // json.dump escapes non-ASCII characters by default, so the encoding of the output cannot
    // change them. After -c the file name is sys.argv[1].
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                          "    json.dump(list(csv.reader(f)), sys.stdout)\n"),
                           file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QList<CSVRow> read;
    for (const QJsonValue &row : rows) {
        CSVRow cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        read.append(cells);
    }
    // Two independent readers have to agree, and the fixed row below catches the case where both
    // are wrong in the same way.
    EXPECT_EQ(read, parseCSVRows(QString::fromUtf8(bytes), u','));
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[1], (CSVRow{QStringLiteral(u"Deck, \"one\""), "multipleChoice",
                               QStringLiteral(u"multi\nline, \"quoted\"⟦tex:x⟧"), "cr\r\nlf",
                               QStringLiteral(u"Yes⟦;⟧No"), "Yes", QStringLiteral(u"t ünï")}));
}
