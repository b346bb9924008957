/*
 * Flattens the library page's row model into section, titles and last-row flag, then compares that
 * with the expected rows. The first two tests drive the model through its setters and through
 * edits to the fixture's folders, so they cover both regrouping and reaction to changes in the
 * store. The third needs no model: it builds tile records straight from a folder and its decks and
 * checks the derived figures.
 */
#include "Library/LibraryTileRows.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include "LibraryScreenFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tavrel::LibraryTileRecord;
using tavrel::LibraryTileRows;
using tavrel::libraryRecordID;
using tavrel::testing::LibraryScreenFixture;

struct TileRowShape {
    QString section;
    QStringList titles;
    bool isLastRow;
};

QList<TileRowShape> tileRowShapes(const LibraryTileRows &rows)
{
    QList<TileRowShape> shapes;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row);
        TileRowShape shape{index.data(LibraryTileRows::sectionRole).toString(), {},
                           index.data(LibraryTileRows::isLastRowRole).toBool()};
        // The folder flag must agree with the section name on each row read, so it is checked here
        // and needs no field in the shape.
        EXPECT_EQ(index.data(LibraryTileRows::isFolderSectionRole).toBool(), shape.section == QLatin1String("folders"));
        for (const QVariant &tile : index.data(LibraryTileRows::tilesRole).toList())
            shape.titles.append(tile.value<LibraryTileRecord>().title);
        shapes.append(shape);
    }
    return shapes;
}

void expectTileRows(const LibraryTileRows &rows, const QList<TileRowShape> &expected)
{
    const QList<TileRowShape> shapes = tileRowShapes(rows);
    // A fatal assertion returns from this helper alone, which is why the helper is void. It keeps
    // the loop from indexing past a shorter expected list, while the calling test carries on.
    ASSERT_EQ(shapes.size(), expected.size());
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i].section, expected[i].section);
        EXPECT_EQ(shapes[i].titles, expected[i].titles);
        EXPECT_EQ(shapes[i].isLastRow, expected[i].isLastRow);
    }
}

} // namespace

// The root's folders and unfiled decks in rows of `columns`, each section starting a row of its own,
// regrouped when the columns change and read again only when the page's tiles change.
TEST(LibraryTileRowsTest, RootRowsFollowColumnsAndSnapshots)
{
    LibraryScreenFixture f;
    for (const char *name : {"A", "B", "C", "D", "E"})
        f.makeFolder(QString::fromLatin1(name));
    f.makeDeck(QStringLiteral("x"));
    f.makeDeck(QStringLiteral("y"));

    LibraryTileRows rows;
    // Attached before the model has folders, so the resets and row changes that follow are checked
    // too. In fatal mode a broken model contract aborts the run.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setFolders(f.folders.get());
    rows.setColumns(2);
    const QString folders = QStringLiteral("folders");
    const QString decks = QStringLiteral("decks");
    // Five folders at two a row take three rows, and the decks start a fourth although E leaves a
    // free place. The last-row flag is per section, so it is true twice.
    expectTileRows(rows, {{folders, {"A", "B"}, false}, {folders, {"C", "D"}, false}, {folders, {"E"}, true},
                          {decks, {"x", "y"}, true}});

    rows.setColumns(4);
    expectTileRows(rows, {{folders, {"A", "B", "C", "D"}, false}, {folders, {"E"}, true}, {decks, {"x", "y"}, true}});
    rows.setColumns(0); // at least one a row
    EXPECT_EQ(rows.columns(), 1);
    // Zero columns act as one, so five folders and two decks give seven rows.
    EXPECT_EQ(rows.rowCount(), 7);

    // An edit inside a folder leaves the root's tiles as they were: no new rows, no new tiles.
    rows.setColumns(3);
    // Created after the column change, so that regrouping is not counted.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    f.makeFolder(QStringLiteral("Inner"), f.folders->rootFolders()[0].id);
    EXPECT_EQ(resets.size(), 0);
    // A deck in a root folder changes that folder's count line.
    f.makeDeck(QStringLiteral("z"), f.folders->rootFolders()[0].id);
    // The spy is not cleared in between, so one means a single reset for the deck and still none
    // for the inner folder.
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(rows.folderTiles()[0].countLine, QStringLiteral("1 deck · 0 cards"));
    // Inner and z lie inside a root folder, so the root's totals stay at five and two.
    EXPECT_EQ(rows.folderTileCount(), 5);
    EXPECT_EQ(rows.deckTileCount(), 2);
}

// A folder page shows its sub-folders and its own decks; an unknown or malformed id shows nothing.
TEST(LibraryTileRowsTest, FolderPageAndMissingFolders)
{
    LibraryScreenFixture f;
    const QUuid top = f.makeFolder(QStringLiteral("Biology"));
    f.makeFolder(QStringLiteral("Cells"), top);
    f.makeDeck(QStringLiteral("Mitosis"), top);
    f.makeDeck(QStringLiteral("Loose"));

    LibraryTileRows rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Columns come before folders here, the reverse of the first test, so both orders are
    // exercised.
    rows.setColumns(3);
    rows.setFolders(f.folders.get());
    rows.setFolderId(libraryRecordID(top));
    expectTileRows(rows, {{QStringLiteral("folders"), {"Cells"}, true}, {QStringLiteral("decks"), {"Mitosis"}, true}});
    // On an empty list value(0) gives a default record, so the text checks below fail instead of
    // reading out of range.
    const LibraryTileRecord deck = rows.deckTiles().value(0);
    EXPECT_FALSE(deck.isFolder);
    EXPECT_EQ(deck.countLine, QStringLiteral("0 due · 0 cards"));
    EXPECT_EQ(deck.accent, QStringLiteral("red"));
    // With no cards the share mastered has no denominator, yet the text must still read 0%.
    EXPECT_EQ(deck.masteryText, QStringLiteral("0%"));

    // The first id is well formed but names no folder; the second does not parse as an id.
    for (const QString &id : {libraryRecordID(QUuid::createUuid()), QStringLiteral("not an id")}) {
        SCOPED_TRACE(id.toStdString());
        rows.setFolderId(id);
        EXPECT_EQ(rows.rowCount(), 0);
    }
    // The page's folder going to the archive empties it.
    rows.setFolderId(libraryRecordID(top));
    // No setter follows the archiving, so the model has to notice the change by itself.
    ASSERT_TRUE(f.folders->archiveFolder(top));
    EXPECT_EQ(rows.rowCount(), 0);
    rows.setFolders(nullptr);
    EXPECT_EQ(rows.rowCount(), 0);
}

// Each tile's figures, worked out once from the stored counts: a folder weighs its decks by size.
TEST(LibraryTileRowsTest, TileFigures)
{
    const auto summary = [](const QString &title, tavrel::DeckStats stats) {
        return tavrel::Deck::summary(QUuid::createUuid(), std::nullopt, title, {}, QStringLiteral("atom"),
                                     tavrel::DeckAccent::purple, {}, std::nullopt, stats);
    };
    tavrel::Folder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("Physics");
    folder.symbolName = QStringLiteral("atom");
    folder.accent = tavrel::DeckAccent::yellow;
    // The checks below show the order of the first three stats: cards, due, mastered. Optics has
    // 10 cards, 3 due and 5 mastered; the fourth number shows up in no expectation here.
    folder.decks = {summary(QStringLiteral("Optics"), {10, 3, 5, 2}), summary(QStringLiteral("Waves"), {30, 1, 10, 0})};

    const LibraryTileRecord folderTile = LibraryTileRecord::ofFolder(folder);
    EXPECT_TRUE(folderTile.isFolder);
    EXPECT_EQ(folderTile.id, libraryRecordID(folder.id));
    EXPECT_EQ(folderTile.title, QStringLiteral("Physics"));
    EXPECT_EQ(folderTile.countLine, QStringLiteral("2 decks · 40 cards"));
    EXPECT_EQ(folderTile.accent, QStringLiteral("yellow"));
    // (5 + 10) / (10 + 30) is 0.375. A plain mean of the decks' 0.5 and 0.333 would give about
    // 0.417, so this tells the two apart.
    EXPECT_DOUBLE_EQ(folderTile.mastery, 15.0 / 40.0);
    // 37.5 is rounded up; cutting it off would give 37%.
    EXPECT_EQ(folderTile.masteryText, QStringLiteral("38%"));

    const LibraryTileRecord deckTile = LibraryTileRecord::ofDeck(folder.decks[0]);
    EXPECT_EQ(deckTile.title, QStringLiteral("Optics"));
    EXPECT_EQ(deckTile.countLine, QStringLiteral("3 due · 10 cards"));
    EXPECT_EQ(deckTile.symbolName, QStringLiteral("atom"));
    EXPECT_DOUBLE_EQ(deckTile.mastery, 0.5);
    EXPECT_EQ(deckTile.masteryText, QStringLiteral("50%"));
}
