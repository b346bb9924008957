#include "Library/ArchiveBoard.h"
#include "Library/ImportPresentation.h"
#include "Library/LibraryBrowserState.h"
#include "Library/SearchPalette.h"
#include "Interchange/InterchangeRecords.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include "LibraryScreenFixture.h"
#include "WebEnginePageFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tavrel::libraryRecordID;
using tavrel::testing::LibraryScreenFixture;

// Generous: the sanitizer build reads and parses an import off the main thread many times slower.
bool libraryScreensWaitFor(const std::function<bool()> &done)
{
    return tavrel::testing_support::runEventsUntil(done, 30000);
}

} // namespace

// Opening, leaving and handing over pages: the path, the page identity and the selection mode.
TEST(LibraryBrowserStateTest, RoutesPendingHandOverAndFailedDeletes)
{
    LibraryScreenFixture f;
    const QUuid outer = f.makeFolder(QStringLiteral("Science"));
    const QUuid inner = f.makeFolder(QStringLiteral("Chemistry"), outer);
    const QUuid deck = f.makeDeck(QStringLiteral("Acids"), inner);

    tavrel::LibraryBrowserState state;
    state.setFolders(f.folders.get());
    EXPECT_EQ(state.pageID(), QStringLiteral("library"));
    state.navigateBack(); // nothing at the root
    EXPECT_TRUE(state.routes().isEmpty());

    f.folders->beginSelection();
    state.openFolder(libraryRecordID(outer));
    EXPECT_FALSE(f.folders->isSelecting()) << "opening a page ends the selection mode";
    EXPECT_EQ(state.pageID(), QStringLiteral("folder-") + outer.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(state.isNavigatingBack());

    // A deck from another section: the path becomes the way down to it, through its folders.
    ASSERT_TRUE(state.showDeck(libraryRecordID(deck)));
    ASSERT_EQ(state.routes().size(), 3);
    EXPECT_EQ(state.routes()[0].id, outer);
    EXPECT_EQ(state.routes()[1].id, inner);
    EXPECT_EQ(state.pageKind(), QStringLiteral("deck"));
    state.navigateBack();
    EXPECT_TRUE(state.isNavigatingBack());
    EXPECT_EQ(state.pageItemId(), libraryRecordID(inner));
    EXPECT_FALSE(state.showFolder(QStringLiteral("not an id")));

    // An unknown deck opens alone (its page then says it no longer exists).
    const QUuid stranger = QUuid::createUuid();
    ASSERT_TRUE(state.showDeck(libraryRecordID(stranger)));
    EXPECT_EQ(state.routes().size(), 1);

    // Deleting the folder whose page is open leaves the page; a delete that fails stays on it.
    ASSERT_TRUE(state.showFolder(libraryRecordID(inner)));
    const QVariant request = f.folders->folderDeleteRequest(libraryRecordID(inner));
    ASSERT_TRUE(state.confirmDelete(request));
    EXPECT_EQ(state.pageItemId(), libraryRecordID(outer));
    state.openFolder(libraryRecordID(inner));
    EXPECT_FALSE(state.confirmDelete(request)) << "already archived";
    EXPECT_EQ(state.pageItemId(), libraryRecordID(inner));
    EXPECT_TRUE(f.folders->errorMessage().has_value());
}

// A folder asked for from another section: the way down to it holds at most 64 levels, and a folder
// the library does not hold opens the root rather than a page of a missing item.
TEST(LibraryBrowserStateTest, FolderPathsAreCappedAndAMissingFolderOpensTheRoot)
{
    LibraryScreenFixture f;
    QList<QUuid> chain;
    for (int level = 0; level < 70; ++level)
        chain.append(f.makeFolder(QStringLiteral("Level %1").arg(level), level == 0 ? std::nullopt : std::optional(chain.last())));
    tavrel::LibraryBrowserState state;
    state.setFolders(f.folders.get());

    ASSERT_TRUE(state.showFolder(libraryRecordID(chain.last())));
    ASSERT_EQ(state.routes().size(), tavrel::LibraryBrowserState::maxRouteDepth);
    EXPECT_EQ(state.routes().front().id, chain[6]) << "the 63 nearest ancestors, the farthest first";
    EXPECT_EQ(state.routes().back().id, chain.last());

    ASSERT_TRUE(state.showFolder(libraryRecordID(QUuid::createUuid())));
    EXPECT_TRUE(state.routes().isEmpty());
    EXPECT_EQ(state.pageID(), QStringLiteral("library"));
}

TEST(LibraryBrowserStateTest, SubtitlesAndMasteryTexts)
{
    LibraryScreenFixture f;
    tavrel::LibraryBrowserState state;
    state.setFolders(f.folders.get());
    EXPECT_EQ(state.librarySubtitle(), QStringLiteral("0 folders · 0 decks"));
    const QUuid top = f.makeFolder(QStringLiteral("Biology"));
    const QUuid sub = f.makeFolder(QStringLiteral("Cells"), top);
    f.makeDeck(QStringLiteral("Mitosis"), top);
    f.makeDeck(QStringLiteral("Organelles"), sub);
    f.makeDeck(QStringLiteral("Loose"));
    // Neither sub-folders nor their decks count at the root; a count of 1 keeps its plural.
    EXPECT_EQ(state.librarySubtitle(), QStringLiteral("1 folder · 2 decks"));
    EXPECT_EQ(state.folderSubtitle(libraryRecordID(top)), QStringLiteral("1 folder · 1 deck · 0 cards"));
    EXPECT_EQ(state.folderSubtitle(libraryRecordID(sub)), QStringLiteral("1 deck · 0 cards"));
    EXPECT_EQ(state.selectionSubtitle(), QStringLiteral("Select folders or decks to move"));
    f.folders->beginSelection();
    f.folders->toggleFolderSelection(sub);
    EXPECT_EQ(state.selectionSubtitle(), QStringLiteral("1 selected"));

    const struct {
        double fraction;
        const char *text;
    } cases[] = {{0.125, "13%"}, {0.0, "0%"}, {-0.2, "0%"}, {1.7, "100%"}, {0.995, "100%"}, {0.994, "99%"},
                 {std::numeric_limits<double>::quiet_NaN(), "0%"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(tavrel::LibraryBrowserState::masteryPercent(c.fraction), QLatin1String(c.text));
    }
}

// The board's texts, and a restore of an item another board purged meanwhile: the store has nothing
// left to restore, which is no failure, and the board shows the archive as it now is.
TEST(ArchiveBoardTest, CountLineAndRestoreOfAnItemPurgedElsewhere)
{
    LibraryScreenFixture f;
    EXPECT_EQ(f.archive->countLine(), QStringLiteral("Nothing deleted"));
    const QUuid deck = f.makeDeck(QStringLiteral("Acids"));
    ASSERT_TRUE(f.folders->archiveDeck(deck));
    f.archive->reload();
    EXPECT_EQ(f.archive->countLine(), QStringLiteral("1 item · 0 cards"));
    const QString id = libraryRecordID(deck);
    EXPECT_EQ(f.archive->purgeMessage(id),
              QStringLiteral("“\u2068Acids\u2069” and its 0 cards will be gone for good. This cannot be undone."));
    EXPECT_EQ(f.archive->emptyMessage(),
              QStringLiteral("The 1 archived item and its cards will be gone for good. This cannot be undone."));

    const auto other = tavrel::ArchiveBoard::make(*f.container.container, {});
    other->purge(id);
    ASSERT_TRUE(other->isEmpty());
    ASSERT_EQ(f.archive->items().size(), 1);
    f.archive->restore(id);
    EXPECT_TRUE(f.archive->errorMessage().isEmpty());
    EXPECT_TRUE(f.archive->isEmpty()) << "the board read the archive again";
    EXPECT_EQ(f.archive->countLine(), QStringLiteral("Nothing deleted"));
    EXPECT_TRUE(f.folders->unfiledDecks().isEmpty()) << "nothing came back";
}

// A restore, purge or empty that the store refuses keeps the sentence for the alert and reads the
// archive again, so the board also shows what changed behind it; nothing reports a library change.
TEST(ArchiveBoardTest, RefusedChangesKeepTheSentenceAndReloadTheBoard)
{
    tavrel::testing::LibraryScreenFailingArchive archive;
    const QString first = libraryRecordID(archive.archivedDeck(QStringLiteral("Acids")));
    archive.board->reload();
    ASSERT_EQ(archive.board->items().size(), 1);
    archive.refusesChanges = true;

    const struct {
        const char *change;
        std::function<void()> run;
    } changes[] = {
        {"restore", [&] { archive.board->restore(first); }},
        {"purge", [&] { archive.board->purge(first); }},
        {"empty", [&] { archive.board->emptyArchive(); }},
    };
    qsizetype archived = 1;
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        // Archived behind the board's back: only a reload shows it.
        (void)archive.archivedDeck(QStringLiteral("Bases %1").arg(archived));
        ++archived;
        ASSERT_EQ(archive.board->items().size(), archived - 1);
        QSignalSpy errors(archive.board.get(), &tavrel::ArchiveBoard::errorMessageChanged);
        c.run();
        EXPECT_EQ(archive.board->errorMessage(), QStringLiteral("The library change could not be saved. Please try again."));
        EXPECT_EQ(archive.board->items().size(), archived) << "the board read the archive again";
        EXPECT_GE(errors.count(), 1);
        archive.board->setErrorMessage(QString());
        EXPECT_TRUE(archive.board->errorMessage().isEmpty());
    }
    EXPECT_EQ(archive.libraryChanges, 0);

    // Once the store saves again, the same restore goes through and is reported.
    archive.refusesChanges = false;
    archive.board->restore(first);
    EXPECT_TRUE(archive.board->errorMessage().isEmpty());
    EXPECT_EQ(archive.board->items().size(), archived - 1);
    EXPECT_EQ(archive.libraryChanges, 1);
}

// "Nothing matches that." waits for a finished search of the text in the field.
TEST(SearchPaletteTest, NoMatchesOnlyAfterTheDebouncedSearchOfTheCurrentText)
{
    LibraryScreenFixture f;
    f.makeDeck(QStringLiteral("Thermodynamics"));
    tavrel::SearchPalette palette;
    palette.setModel(f.search.get());
    EXPECT_EQ(palette.resultsState(), QStringLiteral("prompt"));

    palette.setTerm(QStringLiteral("zzz"));
    EXPECT_TRUE(palette.isSearchPending());
    EXPECT_EQ(palette.resultsState(), QStringLiteral("searching")) << "a pending debounce is not a finished search";
    EXPECT_TRUE(palette.isSearching());
    ASSERT_TRUE(libraryScreensWaitFor([&] { return !palette.isSearchPending() && !f.search->isSearching(); }));
    EXPECT_EQ(palette.resultsState(), QStringLiteral("noMatches"));

    // Typing again hides the old verdict until the new text is searched; Return searches at once.
    palette.setTerm(QStringLiteral("thermo"));
    EXPECT_NE(palette.resultsState(), QStringLiteral("noMatches"));
    palette.submit();
    EXPECT_FALSE(palette.isSearchPending());
    ASSERT_TRUE(libraryScreensWaitFor([&] { return palette.resultsState() == QStringLiteral("results"); }));
    const QVariantList sections = palette.sections();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].toMap()[QStringLiteral("title")].toString(), QStringLiteral("DECKS"));

    // Leaving cancels the pending search: the results stay those of the last search.
    palette.setTerm(QStringLiteral("nothing-like-it"));
    palette.cancelPendingSearch();
    QTest::qWait(2 * tavrel::SearchPalette::debounceMilliseconds);
    EXPECT_EQ(palette.resultsState(), QStringLiteral("results"));

    // A text typed after a search that found nothing, left before its debounce ended: the palette opened
    // again shows no verdict on it until that text is searched.
    palette.setTerm(QStringLiteral("zzz"));
    palette.submit();
    ASSERT_EQ(palette.resultsState(), QStringLiteral("noMatches"));
    palette.setTerm(QStringLiteral("abc"));
    palette.cancelPendingSearch();
    {
        tavrel::SearchPalette reopened;
        reopened.setModel(f.search.get());
        EXPECT_EQ(reopened.term(), QStringLiteral("abc"));
        // Not searched yet, nor being searched: the prompt.
        EXPECT_EQ(reopened.resultsState(), QStringLiteral("prompt"));
        reopened.submit();
        ASSERT_TRUE(libraryScreensWaitFor([&] { return !f.search->isSearching(); }));
        EXPECT_EQ(reopened.resultsState(), QStringLiteral("noMatches"));
    }

    // Spaces only: the prompt once searched, never "no matches".
    palette.setTerm(QStringLiteral("   "));
    palette.submit();
    ASSERT_TRUE(libraryScreensWaitFor([&] { return !f.search->isSearching(); }));
    EXPECT_EQ(palette.resultsState(), QStringLiteral("prompt"));
}

// The keyboard's selection: on the first row of every new set of results, moved within the rows,
// and opened by Return only while the rows are those of the text in the field.
TEST(SearchPaletteTest, SelectionStartsOnTheFirstRowAndOpensOnlyCurrentResults)
{
    LibraryScreenFixture f;
    const QUuid deck = f.makeDeck(QStringLiteral("Heart"));
    const QUuid card = f.makeCard(deck, QStringLiteral("Heart failure signs"));
    const QUuid folder = f.makeFolder(QStringLiteral("Heart folder"));
    tavrel::SearchPalette palette;
    palette.setModel(f.search.get());
    EXPECT_EQ(palette.selectedIndex(), -1);
    EXPECT_TRUE(palette.rowToOpen().isEmpty());

    palette.setTerm(QStringLiteral("heart"));
    palette.submit();
    ASSERT_TRUE(libraryScreensWaitFor([&] { return palette.resultsState() == QStringLiteral("results"); }));
    ASSERT_EQ(palette.rowCount(), 3); // the card, the deck, the folder
    EXPECT_EQ(palette.selectedIndex(), 0);
    QVariantMap row = palette.rowToOpen();
    EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QStringLiteral("card"));
    EXPECT_EQ(row.value(QStringLiteral("id")).toString(), libraryRecordID(card));
    EXPECT_EQ(row.value(QStringLiteral("deckId")).toString(), libraryRecordID(deck));

    palette.moveSelection(-1); // stays on the first
    EXPECT_EQ(palette.selectedIndex(), 0);
    palette.moveSelection(1);
    EXPECT_EQ(palette.rowToOpen().value(QStringLiteral("kind")).toString(), QStringLiteral("deck"));
    EXPECT_EQ(palette.rowToOpen().value(QStringLiteral("id")).toString(), libraryRecordID(deck));
    palette.moveSelection(5); // stops on the last
    EXPECT_EQ(palette.selectedIndex(), 2);
    EXPECT_EQ(palette.rowToOpen().value(QStringLiteral("id")).toString(), libraryRecordID(folder));
    palette.selectRow(7); // out of range: nothing
    EXPECT_EQ(palette.selectedIndex(), 2);

    // Typed on, the listed rows are an older text's: Return searches rather than opening one of them.
    palette.setTerm(QStringLiteral("heart f"));
    EXPECT_TRUE(palette.rowToOpen().isEmpty());
    palette.submit();
    ASSERT_TRUE(libraryScreensWaitFor([&] { return !f.search->isSearching() && palette.rowCount() == 2; }));
    EXPECT_EQ(palette.selectedIndex(), 0) << "new results start on their first row";
    EXPECT_EQ(palette.rowToOpen().value(QStringLiteral("kind")).toString(), QStringLiteral("card"));

    // Each row carries its index across the sections.
    QList<int> indexes;
    for (const QVariant &section : palette.sections())
        for (const QVariant &each : section.toMap().value(QStringLiteral("rows")).toList())
            indexes.append(each.toMap().value(QStringLiteral("index")).toInt());
    EXPECT_EQ(indexes, (QList<int>{0, 1}));

    palette.clear();
    ASSERT_TRUE(libraryScreensWaitFor([&] { return !palette.isSearchPending() && !f.search->isSearching(); }));
    EXPECT_EQ(palette.selectedIndex(), -1);
    EXPECT_TRUE(palette.rowToOpen().isEmpty());
}

TEST(SearchPaletteTest, NoteSubtitles)
{
    tavrel::StudyNoteSummary note;
    note.preview = QStringLiteral("First lines");
    EXPECT_EQ(tavrel::SearchPalette::noteSubtitle(note), QStringLiteral("First lines"));
    note.properties.course = QStringLiteral("Control");
    note.properties.kind = tavrel::StudyNoteKind::lecture;
    note.tags = {{QStringLiteral("exam"), QStringLiteral("exam")},
                 {QStringLiteral("ss26"), QStringLiteral("ss26")},
                 {QStringLiteral("third"), QStringLiteral("third")}};
    EXPECT_EQ(tavrel::SearchPalette::noteSubtitle(note), QStringLiteral("Control · Lecture · #exam · #ss26"));
}

// The import runs its parse off the main thread behind the preparing state; a junk file is refused
// with "This file could not be imported." and the library is unchanged.
TEST(LibraryImportTest, PreparingStateJunkRefusedAndSummary)
{
    LibraryScreenFixture f;
    tavrel::ImportPresentation presentation;
    presentation.setController(f.importer.get());

    presentation.chooseFile(QUrl::fromLocalFile(f.file(QStringLiteral("junk.bin"), QByteArray("\x00\xff junk", 7))));
    EXPECT_TRUE(f.importer->isPreparingPreview());
    ASSERT_TRUE(libraryScreensWaitFor([&] { return !f.importer->isPreparingPreview(); }));
    EXPECT_FALSE(f.importer->hasSession());
    EXPECT_EQ(f.importer->errorMessage().value_or(QString()), QStringLiteral("This file could not be imported."));
    EXPECT_FALSE(f.folders->hasLibraryContent());
    f.importer->setErrorMessage(std::nullopt);

    presentation.chooseFile(QUrl());
    EXPECT_EQ(f.importer->errorMessage().value_or(QString()), QStringLiteral("No file was selected."));
    f.importer->setErrorMessage(std::nullopt);

    presentation.chooseFile(QUrl::fromLocalFile(f.file(QStringLiteral("bio.deck"), "deck:Biology:1")));
    ASSERT_TRUE(libraryScreensWaitFor([&] { return f.importer->hasSession(); }));
    EXPECT_EQ(presentation.preview()[QStringLiteral("rootName")].toString(), QStringLiteral("Biology"));
    f.importer->confirmImport();
    ASSERT_TRUE(libraryScreensWaitFor([&] { return f.importer->hasSummary(); })) << "stored off the main thread";
    EXPECT_EQ(presentation.summaryMessage(), QStringLiteral("Added “\u2068Biology\u2069” — 1 deck, 1 card."));
    EXPECT_EQ(tavrel::ImportPresentation::summaryText({QStringLiteral("X"), 2, 0, {}, {}}),
              QStringLiteral("Added “\u2068X\u2069” — 2 decks, 0 cards."));
    presentation.clearSummary();
    EXPECT_FALSE(f.importer->hasSummary());
}

// What the sheet and the closing alert say: every kind a deck brings, and the items left out.
TEST(LibraryImportTest, PreviewAndAlertNameEveryKindAndEverySkip)
{
    tavrel::ImportPreview preview;
    preview.rootName = QStringLiteral("French");
    preview.cardCount = 10;
    preview.deckSummaries = {tavrel::ImportDeckSummary{QStringLiteral("d"), QStringLiteral("French"), QStringLiteral("French"),
                                                       10, 7, 0, 0, 2, 1, 0}};
    preview.skipped = {QStringLiteral("Row 7: only one column"), QStringLiteral("Note 12: the question is empty")};
    const QVariantMap map = tavrel::ImportPresentation::previewMap(preview);
    const QVariantList decks = map.value(QStringLiteral("decks")).toList();
    ASSERT_EQ(decks.size(), 1);
    EXPECT_EQ(decks.first().toMap().value(QStringLiteral("detail")).toString(),
              QStringLiteral("10 cards · 7 basic · 2 typed answer · 1 cloze · 0 MCQ"));
    EXPECT_EQ(map.value(QStringLiteral("skipped")).toStringList(), preview.skipped);
    EXPECT_EQ(map.value(QStringLiteral("skippedHeader")).toString(), QStringLiteral("Skipped (2)"));
    QStringList rows;
    for (const QVariant &row : map.value(QStringLiteral("summaryRows")).toList())
        rows.append(row.toMap().value(QStringLiteral("label")).toString() + u'=' + row.toMap().value(QStringLiteral("value")).toString());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Deck=French"), QStringLiteral("Cards=10"), QStringLiteral("Skipped=2")}));

    preview.skipped.clear();
    for (int row = 1; row <= 52; ++row)
        preview.skipped.append(QStringLiteral("Row %1: only one column").arg(row));
    const QStringList listed = tavrel::ImportPresentation::previewMap(preview).value(QStringLiteral("skipped")).toStringList();
    ASSERT_EQ(listed.size(), 51);
    EXPECT_EQ(listed.last(), QStringLiteral("and 2 more"));

    const struct {
        const char *name;
        tavrel::ImportSummary summary;
        QString title;
        QString message;
    } cases[] = {
        {"nothing skipped", {QStringLiteral("X"), 1, 3, {}, {}}, QStringLiteral("Import complete"),
         QStringLiteral("Added “\u2068X\u2069” — 1 deck, 3 cards.")},
        {"one skipped", {QStringLiteral("X"), 1, 3, {}, {QStringLiteral("Row 7: only one column")}},
         QStringLiteral("Imported with skipped items"),
         QStringLiteral("Added “\u2068X\u2069” — 1 deck, 3 cards.\n1 skipped:\n• Row 7: only one column")},
        {"many skipped",
         {QStringLiteral("X"), 1, 3, {}, {"a", "b", "c", "d", "e", "f", "g"}},
         QStringLiteral("Imported with skipped items"),
         QStringLiteral("Added “\u2068X\u2069” — 1 deck, 3 cards.\n7 skipped:\n• a\n• b\n• c\n• d\n• e\n• and 2 more")},
        {"nothing stored", {QStringLiteral("X"), 0, 0, {}, {QStringLiteral("A card in “X”: the front is empty")}},
         QStringLiteral("Imported with skipped items"),
         QStringLiteral("Nothing was added.\n1 skipped:\n• A card in “X”: the front is empty")},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(tavrel::ImportPresentation::summaryTitleText(entry.summary), entry.title);
        EXPECT_EQ(tavrel::ImportPresentation::summaryText(entry.summary), entry.message);
    }
}
