// The key library screens drawn in a real window, light and dark: each is saved as a PNG test
// artefact (test-artefacts/library/, or under $TAVREL_TEST_ARTEFACTS) and checked through its
// objects' geometry, texts, enabled state and colours, never by comparing images.

#include "Library/DeckRepository.h"
#include "Theme/Theme.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include "LibraryScreenFixture.h"

#include "QuickItemLookup.h"
#include "QmlTestWindow.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using tavrel::testing::LibraryScreenFixture;

// Picks the artefact root, adds "library" and makes the directories on the way; mkpath succeeds
// when they already exist, so each save can call this again. Its result isn't looked at here: a
// directory that can't be made shows up as a failed image write in save().
QString libraryShotDirectory()
{
    const QString root = qEnvironmentVariableIsSet("TAVREL_TEST_ARTEFACTS")
                             ? qEnvironmentVariable("TAVREL_TEST_ARTEFACTS")
                             : QDir::current().filePath(QStringLiteral("test-artefacts"));
    const QString directory = QDir(root).filePath(QStringLiteral("library"));
    QDir().mkpath(directory);
    return directory;
}

} // namespace

// Outside the anonymous namespace: the parameterised tests derive from it.
class LibraryScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // Runs before each test body, so the context properties are in place before show() compiles
    // any QML that names them. The engine takes no ownership of the objects: the fixture keeps
    // them, and must outlive the window and the engine.
    void SetUp() override
    {
        // The parameter is "light" or "dark". It sets the theme in show(), ends each PNG's name in
        // save() and decides each test's `dark` flag.
        appearance = QString::fromLatin1(GetParam());
        // Lets the engine look for modules among the compiled-in resources as well, for imports
        // such as the Tavrel.Desktop one in show().
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine.rootContext();
        // The QML bodies below bind to these four names, for example "folders: libraryFolders". A
        // name changed here has to change in each body that uses it, since QML resolves it at run
        // time, not when the test is compiled.
        context->setContextProperty(QStringLiteral("libraryFolders"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("libraryArchive"), fixture.archive.get());
        context->setContextProperty(QStringLiteral("libraryImporter"), fixture.importer.get());
        context->setContextProperty(QStringLiteral("librarySearch"), fixture.search.get());
    }

    // A 1180 × 760 window holding `body` (QML inside the window), shown in the test's appearance.
    QQuickWindow *show(const QByteArray &body)
    {
        // The window carries the Theme singleton in its `theme` property, which is how
        // libraryShotToken() reaches it from C++. The appearance is set in onCompleted, after the
        // items are created, so colours reach the right appearance through their bindings. `body`
        // goes inside the window's braces and may hold any items.
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ThemedWindow { width: 1180; height: 760; visible: true; property var theme: Theme\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n" + body + "\n}",
            QUrl(QStringLiteral("qrc:/library-screenshot.qml")));
        // A null return is what makes ASSERT_TRUE(show(...)) stop the test. The check can't be an
        // ASSERT here, because those need a function returning void.
        if (!window)
            return nullptr;
        // qWait keeps the event loop running, so animations and deferred layout go on during the
        // pause; a plain sleep would freeze them and the grab would catch a half-open sheet.
        QTest::qWait(350); // sheets and pages settle
        return window.get();
    }

    // Needs a window, so call it only after show() has succeeded. A name that no item carries
    // gives null, which tests use both ways: as a failure, and as proof that a tile has not been
    // made yet.
    QQuickItem *item(const char *name) const
    {
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    // Also inside popups, whose content lives in the window's overlay.
    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        return tavrel::testing_support::findQuickItemNamed(root, name);
    }

    // Every item whose name starts with `prefix`, in the order of the item tree.
    static void collectItems(QQuickItem *root, const QString &prefix, QList<QQuickItem *> &found)
    {
        // A null root adds nothing, so a failed lookup can be passed straight in.
        if (!root)
            return;
        // A prefix match finds families such as "deckTile-" plus an ID, but also any longer name
        // with the same beginning; callers that want one exact name filter the list afterwards.
        // Parents come before their children, and the order says nothing about position on screen.
        if (root->objectName().startsWith(prefix))
            found.append(root);
        for (QQuickItem *child : root->childItems())
            collectItems(child, prefix, found);
    }

    // Writes what the window shows at this moment, as "archive-dark.png" for the screen "archive"
    // in dark. Callers let animations finish first. The ASSERT inside leaves only this function:
    // after a failed grab the test is marked failed but runs on.
    void save(const char *screen)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path =
            QDir(libraryShotDirectory()).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // Reads the QML `color` property by name, so it works for texts and rectangles alike. An item
    // without such a property gives an invalid colour. The item itself must not be null.
    static QColor color(QQuickItem *item) { return item->property("color").value<QColor>(); }
    // The token's colour in the test's appearance, which the window's theme must be showing.
    QColor libraryShotToken(const char *name, bool dark) const
    {
        // Without a theme the result is an invalid colour, which differs from any real one, so the
        // comparison in the test fails rather than crashes.
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        if (!theme)
            return {};
        // Catches a theme that never switched; otherwise a test could compare against the right
        // token while the window showed the other appearance.
        EXPECT_EQ(theme->isDark(), dark);
        // The pair holds both variants under "light" and "dark". Picking by the test's own flag,
        // not by the theme's state, keeps the expected value independent of what the window shows.
        const QVariantMap pair = theme->colorPair(QString::fromLatin1(name));
        return pair.value(dark ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }

    QString appearance;
    // The order of these members matters. They are destroyed from last to first: the window, then
    // the engine, then the fixture, so QML bindings are gone before the objects they read. Moving
    // the fixture below the engine would leave live items pointing at destroyed objects.
    LibraryScreenFixture fixture;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// The tiles of a folder page opened after its decks were made once stacked in one column, 0 to 41
// points wide: the grid and the section shrank each other.
TEST_P(LibraryScreenshots, EmptyLibraryFolderPageAndNewFolderSheet)
{
    const bool dark = appearance == QLatin1String("dark");
    // The objectName is there for findChild below; a QML id can't be looked up from C++.
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent; "
                     "folders: libraryFolders; importController: libraryImporter }"));
    save("empty-library");
    // Searched from the empty state down, not from the window, so a title of the same name in
    // another part of the page can't be picked up instead.
    QQuickItem *title = findItem(item("libraryEmptyState"), QStringLiteral("emptyStateTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Your library is empty"));
    EXPECT_EQ(color(item("headerTitle")), libraryShotToken("textPrimary", dark));
    EXPECT_EQ(item("headerSubtitle")->property("text").toString(), QStringLiteral("0 folders · 0 decks"));
    QQuickItem *header = item("libraryHeader");
    EXPECT_EQ(header->height(), 74);
    EXPECT_EQ(header->width(), 1180);
    EXPECT_FALSE(item("selectPill")->isVisible());
    // The empty state sits centred in the page.
    const QRectF titleBox = title->mapRectToScene(title->boundingRect());
    // 590 is half of the window's 1180 points; the 2 points of slack allow for rounding and an
    // uneven text width.
    EXPECT_NEAR(titleBox.center().x(), 590, 2);

    // The New Folder sheet, "  Biology  " typed.
    QObject *section = window->findChild<QObject *>(QStringLiteral("section"));
    // A QML function with untyped parameters takes QVariants, so the argument has to be wrapped in
    // one or the call finds no match. The empty string stands for no parent: the folder saved
    // below turns up among the root folders.
    QMetaObject::invokeMethod(section, "requestNewFolder", Q_ARG(QVariant, QString()));
    QTest::qWait(350);
    auto *sheet = section->property("editorSheet").value<QObject *>();
    ASSERT_NE(sheet, nullptr);
    sheet->setProperty("name", QStringLiteral("  Biology  "));
    QTest::qWait(50);
    save("new-folder-sheet");
    QQuickItem *counter = item("nameCounter");
    ASSERT_NE(counter, nullptr);
    // The typed text has 11 characters, 2 + 7 + 2, and the counter says 7: spaces at either end
    // don't count towards the limit of 80.
    EXPECT_EQ(counter->property("text").toString(), QStringLiteral("7/80"));
    EXPECT_EQ(color(counter), libraryShotToken("textSecondary", dark));
    EXPECT_TRUE(item("confirmButton")->isEnabled());
    EXPECT_EQ(item("confirmButton")->property("text").toString(), QStringLiteral("Create"));
    QQuickItem *card = item("identityCard");
    // 460 - 44 - 1 = 415, so widths from 399 to 431 pass, which covers the sheet with and without
    // a scroll bar.
    EXPECT_NEAR(card->width(), 460 - 44 - 1, 16); // the sheet's width less its margins (and a scroll bar)
    // One character past the limit of 80, the smallest name that must be refused: Create goes off
    // and the counter turns to the danger colour.
    sheet->setProperty("name", QString(81, QLatin1Char('x')));
    QTest::qWait(50);
    EXPECT_FALSE(item("confirmButton")->isEnabled());
    EXPECT_EQ(color(counter), libraryShotToken("dangerText", dark));
    // The valid name has to be back before save() is called. Its spaces are put in again on
    // purpose, so that the stored "Biology" shows that saving trims them.
    sheet->setProperty("name", QStringLiteral("  Biology  "));
    ASSERT_TRUE(QMetaObject::invokeMethod(sheet, "save"));
    QTest::qWait(350);
    ASSERT_EQ(fixture.folders->rootFolders().size(), 1);
    EXPECT_EQ(fixture.folders->rootFolders()[0].name, QStringLiteral("Biology"));

    // The folder page with two decks.
    const QUuid folder = fixture.folders->rootFolders()[0].id;
    ASSERT_TRUE(fixture.folders->createDeck(QStringLiteral("Cells"), folder, QStringLiteral("flask.fill"), tavrel::DeckAccent::red));
    ASSERT_TRUE(fixture.folders->createDeck(QStringLiteral("Genetics"), folder, QStringLiteral("atom"), tavrel::DeckAccent::purple));
    auto *state = section->property("browserState").value<QObject *>();
    // openFolder takes a typed string, so the argument goes in as QString, not as QVariant. The
    // browser state knows folders by their record ID, hence the conversion from QUuid.
    QMetaObject::invokeMethod(state, "openFolder", Q_ARG(QString, tavrel::libraryRecordID(folder)));
    QTest::qWait(400);
    save("folder-page");
    EXPECT_EQ(item("headerTitle")->property("text").toString(), QStringLiteral("Biology"));
    EXPECT_EQ(item("headerSubtitle")->property("text").toString(), QStringLiteral("2 decks · 0 cards"));
    EXPECT_TRUE(item("headerBackButton")->isVisible());
    EXPECT_TRUE(item("folderMasteryCard")->isVisible());
    QQuickItem *decks = item("decksSection");
    ASSERT_NE(decks, nullptr);
    EXPECT_TRUE(decks->isVisible());
    // Two tiles side by side in a 1124-point wide grid: each between 260 and 420 points.
    QList<QQuickItem *> tiles;
    collectItems(window->contentItem(), QStringLiteral("deckTile-"), tiles);
    ASSERT_EQ(tiles.size(), 2);
    // The grid's 1124 points are the window's 1180 less 28 at each side. Two tiles of the greatest
    // width and a 16-point gap take 2 × 420 + 16 = 856, so both fit on one row.
    for (QQuickItem *tile : tiles) {
        EXPECT_GE(tile->width(), 260);
        EXPECT_LE(tile->width(), 420);
    }
    // An equal top edge is what tells a row from a column: stacked tiles would have different y
    // values.
    EXPECT_EQ(tiles[0]->mapToScene(QPointF()).y(), tiles[1]->mapToScene(QPointF()).y());
}

// A root of 120 folders: only the rows in view (and a little beyond) are made, four tiles a row at
// this width as before; scrolling to the end makes the last one.
TEST_P(LibraryScreenshots, LargeLibraryRootMakesOnlyTheRowsInView)
{
    QList<tavrel::Folder> folders;
    for (int i = 0; i < 120; ++i) {
        tavrel::Folder folder;
        folder.id = QUuid::createUuid();
        // Padded to three digits, so that sorting by name gives the same order as the loop:
        // "Folder 007" comes before "Folder 010".
        folder.name = QStringLiteral("Folder %1").arg(i, 3, 10, QLatin1Char('0'));
        folder.symbolName = QStringLiteral("folder.fill");
        folder.accent = i % 2 == 0 ? tavrel::DeckAccent::green : tavrel::DeckAccent::purple;
        folders.append(folder);
    }
    // Written straight to the repository in one call, past the view model, so reload() has to
    // follow before the view model is asked for its 120 root folders.
    fixture.container.container->deckRepository()->createContent(folders, {}, {});
    fixture.folders->reload();
    ASSERT_EQ(fixture.folders->rootFolders().size(), 120);
    ASSERT_TRUE(show("LibrarySection { anchors.fill: parent; folders: libraryFolders }"));
    save("library-root");
    EXPECT_EQ(item("headerSubtitle")->property("text").toString(), QStringLiteral("120 folders · 0 decks"));
    EXPECT_TRUE(item("foldersSection")->isVisible());

    QList<QQuickItem *> tiles;
    collectItems(window->contentItem(), QStringLiteral("folderTile-"), tiles);
    // At least two full rows of four. This also guards the indexes used below, up to tiles[4].
    ASSERT_GE(tiles.size(), 8);
    EXPECT_LT(tiles.size(), 60) << "tiles far below the window are not made";
    // Tree order is not screen order, so the tiles are sorted from top to bottom and then from
    // left to right. After that an index is a grid position: 0 to 3 are the first row and 4 starts
    // the second.
    std::sort(tiles.begin(), tiles.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    // Four to a row in the 1124-point wide grid, 16 points apart, 28 in from the page's edge.
    const QPointF first = tiles[0]->mapToScene(QPointF());
    EXPECT_EQ(first.x(), 28);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(tiles[i]->width(), 260);
        EXPECT_LE(tiles[i]->width(), 420);
        EXPECT_EQ(tiles[i]->mapToScene(QPointF()).y(), first.y());
        // Four tiles and three gaps fit in 1124 points when a tile is at most (1124 - 48) / 4 =
        // 269 wide; five would need tiles of 212, below the least width of 260. With 269 the left
        // edges are 28, 313, 598 and 883.
        EXPECT_NEAR(tiles[i]->mapToScene(QPointF()).x(), 28 + i * (tiles[0]->width() + 16), 0.5);
    }
    // The fifth tile wraps to the left edge, one tile height and one 16-point gap further down.
    EXPECT_EQ(tiles[4]->mapToScene(QPointF()).y(), first.y() + tiles[0]->height() + 16);
    EXPECT_EQ(tiles[4]->mapToScene(QPointF()).x(), 28);

    const QString last = QStringLiteral("folderTile-") + tavrel::libraryRecordID(fixture.folders->rootFolders().last().id);
    // The last folder has no tile at all yet, not merely a hidden one. This must be checked before
    // the scroll, which makes it.
    EXPECT_EQ(item(last.toLatin1().constData()), nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(item("pageScroll"), "positionViewAtEnd"));
    // Gives the view time to lay out its new position; the tile is then looked up afresh, since
    // there was none to keep hold of earlier.
    QTest::qWait(100);
    QQuickItem *lastTile = item(last.toLatin1().constData());
    ASSERT_NE(lastTile, nullptr);
    EXPECT_TRUE(lastTile->isVisible());
}

TEST_P(LibraryScreenshots, ArchiveBoard)
{
    const bool dark = appearance == QLatin1String("dark");
    ASSERT_TRUE(fixture.folders->createFolder(QStringLiteral("Physics"), std::nullopt, QStringLiteral("atom"), tavrel::DeckAccent::yellow));
    // The ID is read before the folder is archived, while it is still the one root folder.
    const QUuid physics = fixture.folders->rootFolders()[0].id;
    ASSERT_TRUE(fixture.folders->createDeck(QStringLiteral("Optics"), physics, QStringLiteral("flask.fill"), tavrel::DeckAccent::blue));
    ASSERT_TRUE(fixture.folders->createDeck(QStringLiteral("Spanish verbs"), std::nullopt, QStringLiteral("textformat"), tavrel::DeckAccent::pink));
    ASSERT_TRUE(fixture.folders->archiveFolder(physics));
    // Optics lies in Physics, so Spanish verbs is the one unfiled deck and index 0 is certain to
    // be it.
    ASSERT_TRUE(fixture.folders->archiveDeck(fixture.folders->unfiledDecks()[0].id));
    ASSERT_TRUE(show("ArchiveSection { anchors.fill: parent; board: libraryArchive }"));
    save("archive");
    EXPECT_EQ(item("headerTitle")->property("text").toString(), QStringLiteral("Archive"));
    // Two items for three archived things: the Physics folder counts as one together with its
    // Optics deck, and Spanish verbs is the other.
    EXPECT_EQ(item("headerSubtitle")->property("text").toString(), QStringLiteral("2 items · 0 cards"));
    EXPECT_TRUE(item("emptyArchiveButton")->isVisible());
    EXPECT_TRUE(item("archiveNote")->isVisible());
    EXPECT_FALSE(item("archiveEmptyState")->isVisible());
    EXPECT_EQ(color(item("archiveItemKind")), libraryShotToken("textTertiary", dark));
}

TEST_P(LibraryScreenshots, SearchPalette)
{
    ASSERT_TRUE(fixture.folders->createDeck(QStringLiteral("Thermodynamics"), std::nullopt, QStringLiteral("flask.fill"), tavrel::DeckAccent::red));
    ASSERT_TRUE(fixture.folders->createFolder(QStringLiteral("Thermal physics"), std::nullopt, QStringLiteral("folder.fill"), tavrel::DeckAccent::blue));
    fixture.search->setTerm(QStringLiteral("therm"));
    // Searches at once and before the window exists, so the palette opens with results already
    // there. Text typed into the field waits for its search, as the end of this test shows.
    fixture.search->searchNow();
    ASSERT_TRUE(show("SearchPaletteView { anchors.centerIn: parent; width: 620; height: 470; model: librarySearch }"));
    QTest::qWait(200);
    save("palette");
    QQuickItem *palette = item("searchPalette");
    EXPECT_EQ(palette->width(), 620);
    EXPECT_EQ(palette->height(), 470);
    EXPECT_TRUE(item("paletteResults")->isVisible());
    EXPECT_FALSE(item("paletteEmptyState")->isVisible());
    EXPECT_EQ(item("universal_search_field")->property("text").toString(), QStringLiteral("therm"));
    EXPECT_TRUE(item("clearButton")->isVisible());

    // A new text waits for its search with the palette saying so.
    QMetaObject::invokeMethod(item("clearButton"), "clicked");
    // Invoking the signal runs the button's handler without a mouse, so the test doesn't depend on
    // where the button lies.
    QQuickItem *field = item("universal_search_field");
    // Key events go to the item with the focus; without this the letters could go elsewhere after
    // the clear.
    field->forceActiveFocus();
    for (const char key : {'e', 'n', 't', 'r', 'o', 'p', 'y'})
        QTest::keyClick(window.get(), key);
    // Saved and checked right after the last key, with no wait: a pause here could let the search
    // finish and the message change.
    save("palette-searching");
    EXPECT_EQ(item("paletteMessage")->property("text").toString(), QStringLiteral("Searching…"));
    EXPECT_TRUE(item("paletteEmptyState")->isVisible());
}

// The palette worked from the keyboard: the selection, moved down twice from the first result, shows
// on its row while the field keeps the focus.
TEST_P(LibraryScreenshots, SearchPaletteWithASelection)
{
    const QUuid deck = fixture.makeDeck(QStringLiteral("Thermodynamics"));
    fixture.makeCard(deck, QStringLiteral("Thermal equilibrium between two bodies"));
    fixture.makeCard(deck, QStringLiteral("Second law of thermodynamics"));
    fixture.makeFolder(QStringLiteral("Thermal physics"));
    fixture.search->setTerm(QStringLiteral("therm"));
    fixture.search->searchNow();
    ASSERT_TRUE(show("SearchPaletteView { anchors.centerIn: parent; width: 620; height: 470; model: librarySearch }"));
    QQuickItem *field = item("universal_search_field");
    // The focus is not forced here, unlike in the test above: the palette has to give it to the
    // field by itself when it opens.
    ASSERT_TRUE(field->hasActiveFocus());
    // The selection starts on the first row, so two steps reach the third. The two cards come
    // first, then the deck, then the folder, which makes the third row the deck "Thermodynamics".
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::qWait(200);
    save("palette-selection");

    QList<QQuickItem *> rows;
    collectItems(window->contentItem(), QStringLiteral("paletteRow"), rows);
    // The prefix also matches longer names that begin with "paletteRow"; only the rows themselves
    // are to be counted.
    rows.removeIf([](QQuickItem *each) { return each->objectName() != QStringLiteral("paletteRow"); });
    ASSERT_EQ(rows.size(), 4); // two cards, the deck, the folder
    QStringList selected;
    // Collects every selected row rather than looking at the third alone, so a selection left
    // behind on an earlier row fails the comparison too.
    for (QQuickItem *row : rows)
        if (row->property("isSelected").toBool())
            selected.append(row->property("modelData").toMap().value(QStringLiteral("title")).toString());
    EXPECT_EQ(selected, QStringList{QStringLiteral("Thermodynamics")});
    EXPECT_TRUE(field->hasActiveFocus());
}

// The import preview of a folder with a name conflict and notes, then the same sheet while the import
// is stored: the bar over the content at half way, Import off, Cancel on.
TEST_P(LibraryScreenshots, ImportPreviewWithNotesAndWhileImporting)
{
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent; "
                     "folders: libraryFolders; importController: libraryImporter }"));
    // The figures agree with each other: 80 + 40 gives the 120 cards, and 77 + 3 the 80 of Acids.
    const QByteArray preview = R"({"isFolder": true, "rootName": "Lab", "deckCount": 2, "cardCount": 120,
        "mcqCount": 3, "formulaCount": 2, "imageCount": 1, "hasNameConflict": true,
        "deckSummaries": [{"id": "a", "name": "Acids", "path": "Lab / Acids", "cardCount": 80, "basicCount": 77, "mcqCount": 3},
                          {"id": "b", "name": "Bases", "path": "Lab / Bases", "cardCount": 40, "basicCount": 40, "mcqCount": 0}],
        "warnings": [{"severity": "info", "message": "Review history is not carried."},
                     {"severity": "warning", "message": "An image in this file could not be read and was skipped."}]})";
    // Has to come before confirmImport(), or the import could run to its end before the half-way
    // state is seen and saved.
    fixture.holdImports();
    fixture.importer->handleFileSelection({QUrl::fromLocalFile(fixture.file(QStringLiteral("lab.json"), preview))});
    // Polls every 10 ms with the event loop running, so the importer can make progress meanwhile,
    // and gives up after 30 seconds. The last call to done() counts a condition that came true
    // during the final wait.
    const auto waitFor = [](const std::function<bool()> &done) {
        QDeadlineTimer patience(30000);
        while (!done() && !patience.hasExpired())
            QTest::qWait(10);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return fixture.importer->hasSession(); }));
    QTest::qWait(350);
    // The bar exists from the start and is merely hidden, so this one pointer serves for both
    // states.
    QQuickItem *bar = item("importProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    save("import-preview");

    fixture.importer->confirmImport();
    // 0.5 has an exact binary form, so comparing with == is sound here; a value such as 0.1 would
    // need a tolerance.
    ASSERT_TRUE(waitFor([&] { return fixture.importer->importProgress() == 0.5; }));
    QTest::qWait(350);
    save("import-progress");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(item("confirmButton")->isEnabled());
    EXPECT_TRUE(item("cancelButton")->isEnabled());
    // The bar spans the sheet's content above its first section, clear of it.
    QQuickItem *summary = item("importSummarySection");
    ASSERT_NE(summary, nullptr);
    const QRectF barBox = bar->mapRectToScene(bar->boundingRect());
    // Scene y grows downwards, so a bottom edge at or above the section's top means that the two
    // don't overlap.
    EXPECT_LE(barBox.bottom(), summary->mapRectToScene(summary->boundingRect()).top());
    EXPECT_GT(barBox.width(), 400);
    // Cancelled while the import is still held, and only then released, so nothing is left waiting
    // when the test ends. The short wait lets the importer's last events arrive while the window
    // is still there.
    fixture.importer->cancel();
    fixture.releaseImports();
    QTest::qWait(100);
}

// A cancel once the import's save has begun cannot stop it: the sheet stays up with its bar and says
// so, then closes for the completed import's alert.
TEST_P(LibraryScreenshots, ACancelTooLateToStopTheImportKeepsTheSheetAndSaysSo)
{
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent; "
                     "folders: libraryFolders; importController: libraryImporter }"));
    const auto waitFor = [](const std::function<bool()> &done) {
        QDeadlineTimer patience(30000);
        while (!done() && !patience.hasExpired())
            QTest::qWait(10);
        return done();
    };
    // With true, the import is held at a point where cancelling no longer stops it. The test
    // above, which cancels in time, leaves the argument out.
    fixture.holdImports(true);
    fixture.importer->handleFileSelection({QUrl::fromLocalFile(fixture.file(QStringLiteral("bio.deck"), "deck:Biology:3"))});
    ASSERT_TRUE(waitFor([&] { return fixture.importer->hasSession(); }));
    fixture.importer->confirmImport();
    ASSERT_TRUE(waitFor([&] { return fixture.importer->importProgress() == 0.5; }));
    QTest::qWait(350);
    // Escape goes through the sheet's own handling of a cancel, as a user's key would, where the
    // test above calls the importer directly.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(350);
    // The cancel has been taken note of but the import goes on: isFinishing() is the state in
    // which the sheet shows its sentence.
    EXPECT_TRUE(fixture.importer->isFinishing());
    QQuickItem *finishing = item("importFinishingText");
    ASSERT_NE(finishing, nullptr);
    EXPECT_TRUE(finishing->isVisible()) << "too late to stop: the sheet stays and says so";
    QQuickItem *bar = item("importProgressBar");
    EXPECT_TRUE(bar->isVisible());
    QQuickItem *summary = item("importSummarySection");
    ASSERT_NE(summary, nullptr);
    // The sentence takes room above the content, so it is measured against the first section just
    // as the bar is in the test above.
    EXPECT_LE(finishing->mapRectToScene(finishing->boundingRect()).bottom(),
              summary->mapRectToScene(summary->boundingRect()).top())
        << "the sentence sits clear of the first section";
    save("import-too-late-to-stop");

    // The import can complete only once it is released; its summary then replaces the session, and
    // that is what closes the sheet.
    fixture.releaseImports();
    ASSERT_TRUE(waitFor([&] { return fixture.importer->hasSummary(); }));
    QTest::qWait(350);
    EXPECT_FALSE(fixture.importer->hasSession());
    // The bar is read after the sheet has closed, so this relies on the sheet hiding its items
    // rather than destroying them.
    EXPECT_FALSE(bar->isVisible()) << "the sheet closed for the completed import's alert";
}

// A preview that leaves rows and notes out lists each with its reason under its count, and a deck's
// figures name its cloze and typed cards; the closing alert gives the stored counts and the skipped.
TEST_P(LibraryScreenshots, ImportPreviewWithSkippedItemsAndTheClosingAlert)
{
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent; "
                     "folders: libraryFolders; importController: libraryImporter }"));
    // The deck's 10 cards are 7 basic, 2 typed and 1 cloze. The top-level basicCount of 10 is a
    // separate figure; the row's text below is made from the deck's own.
    const QByteArray preview = R"({"isFolder": false, "rootName": "French", "deckCount": 1, "cardCount": 10,
        "basicCount": 10, "hasNameConflict": false,
        "deckSummaries": [{"id": "a", "name": "French", "path": "French", "cardCount": 10, "basicCount": 7, "mcqCount": 0,
                           "typedAnswerCount": 2, "clozeCount": 1}],
        "skipped": ["Row 7: only one column", "Row 12: the front is empty",
                    "Note 1534786420, card 2: notes of type “Image Occlusion Enhanced+” aren’t supported"],
        "warnings": [{"severity": "info", "message": "A card list holds no review progress; every card starts as new."}]})";
    fixture.importer->handleFileSelection({QUrl::fromLocalFile(fixture.file(QStringLiteral("french.json"), preview))});
    QDeadlineTimer patience(30000);
    while (!fixture.importer->hasSession() && !patience.hasExpired())
        QTest::qWait(10);
    ASSERT_TRUE(fixture.importer->hasSession());
    QTest::qWait(350);
    save("import-preview-skipped");
    QList<QQuickItem *> rows;
    collectItems(window->contentItem(), QStringLiteral("importSkippedRow"), rows);
    // One row for each string in "skipped"; the single entry in "warnings" is not among them.
    EXPECT_EQ(rows.size(), 3);
    QQuickItem *deck = item("importDeckRow");
    ASSERT_NE(deck, nullptr);
    // A kind with no cards is still listed, as "0 MCQ" shows.
    EXPECT_EQ(deck->property("detail").toString(), QStringLiteral("10 cards · 7 basic · 2 typed answer · 1 cloze · 0 MCQ"));

    fixture.importer->confirmImport();
    // The same deadline is wound up again, since the wait for the preview has already used part of
    // its 30 seconds.
    patience.setRemainingTime(30000);
    while (!fixture.importer->hasSummary() && !patience.hasExpired())
        QTest::qWait(10);
    ASSERT_TRUE(fixture.importer->hasSummary());
    QTest::qWait(350);
    save("import-complete-skipped");
    QQuickItem *title = item("alertTitle");
    QQuickItem *message = item("alertMessage");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Imported with skipped items"));
    // Looks for a part of the message, because the stored counts stand in it too. The 3 is the
    // number of skipped entries, and the list starts with the first of them.
    EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("3 skipped:\n• Row 7: only one column")))
        << message->property("text").toString().toStdString();
}

// An Anki package's preview with the long notes its reader writes: every note wraps inside the sheet,
// none is cut, and scrolled to the end the last one shows whole above the sheet's bottom edge.
TEST_P(LibraryScreenshots, AnkiImportPreviewWarningsWrap)
{
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent; "
                     "folders: libraryFolders; importController: libraryImporter }"));
    const QByteArray preview = R"({"isFolder": true, "rootName": "Medicine", "deckCount": 3, "cardCount": 1840,
        "basicCount": 1610, "formulaCount": 12, "imageCount": 240, "hasNameConflict": false,
        "deckSummaries": [{"id": "a", "name": "Chapter 1", "path": "Medicine / Anatomy / Chapter 1", "cardCount": 900, "basicCount": 800, "mcqCount": 0},
                          {"id": "b", "name": "Lab", "path": "Medicine / Anatomy / Chapter 1 / Lab", "cardCount": 540, "basicCount": 430, "mcqCount": 0},
                          {"id": "c", "name": "Pharmacology", "path": "Medicine / Pharmacology", "cardCount": 400, "basicCount": 380, "mcqCount": 0}],
        "warnings": [{"severity": "info", "message": "Detected Anki package: schema 11 (Anki 2.1+ legacy format)."},
                     {"severity": "warning", "message": "Notes of type \u201CImage Occlusion Enhanced+ (with extra fields and a very long name)\u201D aren\u2019t supported and were skipped."},
                     {"severity": "warning", "message": "Notes of type \u201CAnatomy labelling (drag and drop)\u201D aren\u2019t supported and were skipped."},
                     {"severity": "warning", "message": "An image referenced by a card (\u201Chistology-micrograph-of-the-proximal-convoluted-tubule-session-2024-final.png\u201D) was missing and was skipped."},
                     {"severity": "warning", "message": "Audio \u201Cpronunciation-of-sternocleidomastoid.mp3\u201D is referenced by this Anki card. Audio cards are not supported in this release; a visible placeholder was imported instead."},
                     {"severity": "info", "message": "Anki scheduling history is not imported. These decks use legacy SM-2 and start with fresh learning state."}]})";
    fixture.importer->handleFileSelection({QUrl::fromLocalFile(fixture.file(QStringLiteral("medicine.json"), preview))});
    QDeadlineTimer patience(30000);
    while (!fixture.importer->hasSession() && !patience.hasExpired())
        QTest::qWait(10);
    ASSERT_TRUE(fixture.importer->hasSession());
    QTest::qWait(350);
    save("anki-import-preview");

    QQuickItem *scroll = item("importPreviewScroll");
    ASSERT_NE(scroll, nullptr);
    // Scrolling moves the content and not this item, so the rectangle measured here still holds
    // for the checks after the scroll.
    const QRectF viewport = scroll->mapRectToScene(scroll->boundingRect());
    QList<QQuickItem *> rows;
    collectItems(window->contentItem(), QStringLiteral("importWarningRow"), rows);
    ASSERT_EQ(rows.size(), 6);
    for (QQuickItem *row : rows) {
        QQuickItem *text = findItem(row, QStringLiteral("labelRowText"));
        ASSERT_NE(text, nullptr);
        const QString message = text->property("text").toString();
        SCOPED_TRACE(message.toStdString());
        // Wrapped within the viewport's width, every line drawn.
        const QRectF box = text->mapRectToScene(text->boundingRect());
        EXPECT_GE(box.left(), viewport.left());
        // Leaves at least 12 points free at the right, so the text keeps clear of the viewport's
        // edge.
        EXPECT_LE(box.right(), viewport.right() - 12);
        EXPECT_FALSE(text->property("truncated").toBool());
        // Text that is taller than its item would spill over or be cut; half a point allows for
        // fractional line heights.
        EXPECT_GE(text->height() + 0.5, text->property("contentHeight").toReal());
        // The implicit width is what the note would need on a single line. Only a note too long
        // for that has to wrap; a short one may stay on one line.
        if (text->property("implicitWidth").toReal() > text->width()) {
            EXPECT_GT(text->property("lineCount").toInt(), 1);
        }
        EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5);
    }
    // Rows follow the order of the warnings, so index 4 is the fifth one, the note about audio.
    // Reordering the JSON above means changing this index.
    QQuickItem *longest = findItem(rows[4], QStringLiteral("labelRowText"));
    EXPECT_GE(longest->property("lineCount").toInt(), 3);

    // Scrolled to the end, the last note shows whole inside the viewport.
    auto *flickable = scroll->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(flickable, nullptr);
    // The furthest scroll position is the content's height less the view's: 900 points of content
    // in a 500-point view would end at 400. It must be above 0, or everything would fit already
    // and the scroll would prove nothing.
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    ASSERT_GT(end, 0);
    // Set directly, without a flick, so the position is exact and there is no movement to wait
    // out.
    flickable->setProperty("contentY", end);
    QTest::qWait(200);
    save("anki-import-preview-notes");
    const QRectF last = rows.last()->mapRectToScene(rows.last()->boundingRect());
    EXPECT_LE(last.bottom(), viewport.bottom());
    EXPECT_GE(last.top(), viewport.top());
}

// A deck's context menu with "Move to…" and a folder's submenu open, a tile's tooltip and the
// delete alert of a deck with a right-to-left title: the menus and the tooltip in the appearance's
// colours, the alert's sentence left to right with its full stop at the end.
TEST_P(LibraryScreenshots, ContextMenuSubmenuTooltipAndRightToLeftDeleteAlert)
{
    const bool dark = appearance == QLatin1String("dark");
    const QString rtlTitle = QString::fromUtf8("טוב");
    ASSERT_TRUE(fixture.folders->createFolder(QStringLiteral("Anatomy"), std::nullopt, QStringLiteral("heart"), tavrel::DeckAccent::red));
    const QUuid anatomy = fixture.folders->rootFolders()[0].id;
    ASSERT_TRUE(fixture.folders->createFolder(QStringLiteral("Heart"), anatomy, QStringLiteral("heart"), tavrel::DeckAccent::red));
    ASSERT_TRUE(fixture.folders->createDeck(rtlTitle, std::nullopt, QStringLiteral("textformat"), tavrel::DeckAccent::blue));
    const QString deckId = tavrel::libraryRecordID(fixture.folders->unfiledDecks()[0].id);
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent; "
                     "folders: libraryFolders; importController: libraryImporter }"));
    QObject *section = window->findChild<QObject *>(QStringLiteral("section"));
    ASSERT_NE(section, nullptr);

    // The menu below is worked with real key events, which need the window to be active for its
    // items to hold the focus.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The tooltip of the deck's tile, hovered.
    QQuickItem *tile = item(("deckTile-" + deckId).toUtf8().constData());
    ASSERT_NE(tile, nullptr);
    const QPoint tileCentre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    // The pointer starts away from the tile, so that the next move enters it. The small third move
    // stays inside, and the long wait gives the tooltip time to appear.
    QTest::mouseMove(window.get(), QPoint(600, 600));
    QTest::qWait(50);
    QTest::mouseMove(window.get(), tileCentre);
    QTest::qWait(50);
    QTest::mouseMove(window.get(), tileCentre + QPoint(4, 2));
    QTest::qWait(1100);
    save("tile-tooltip");

    // The context menu, then "Move to…" and Anatomy's submenu from the keyboard.
    const QVariantMap record{{QStringLiteral("id"), deckId}, {QStringLiteral("title"), rtlTitle}};
    // invokeMethod matches parameter types exactly, so each argument is wrapped as a QVariant, the
    // map and the empty last one included.
    QMetaObject::invokeMethod(section, "showTileMenu", Q_ARG(QVariant, false), Q_ARG(QVariant, record),
                              Q_ARG(QVariant, QVariant()));
    QTest::qWait(300);
    auto *menu = window->findChild<QObject *>(QStringLiteral("tileContextMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->property("opened").toBool());
    // Steps down until index 3, the fourth place in the menu, is current. The limit of 8 steps
    // ends the loop if the index is never reached, and the ASSERT after it reports that.
    for (int step = 0; step < 8 && menu->property("currentIndex").toInt() != 3; ++step) {
        QTest::keyClick(window.get(), Qt::Key_Down);
        QTest::qWait(30);
    }
    ASSERT_EQ(menu->property("currentIndex").toInt(), 3) << "the \"Move to…\" entry";
    // Right opens the current entry's submenu, and "moveTopLevel" is looked up only then.
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::qWait(300);
    QQuickItem *moveTop = item("moveTopLevel");
    ASSERT_NE(moveTop, nullptr);
    ASSERT_TRUE(moveTop->isVisible());
    // One step down from the top-level entry to Anatomy, whose own submenu Right then opens.
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::qWait(30);
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::qWait(300);
    save("context-menu-move-submenu");
    // The move menu's and the folder submenu's frames: the surface token, not the style's white.
    QList<QQuickItem *> entries;
    collectItems(window->contentItem(), QStringLiteral("moveEntry"), entries);
    // Keeps the loop honest: with no visible entry it would check nothing and still pass.
    bool sawHere = false;
    for (QQuickItem *entry : std::as_const(entries)) {
        // Entries of closed menus may still be in the tree, and the prefix can match longer names;
        // both are passed over.
        if (!entry->isVisible() || entry->objectName() != QLatin1String("moveEntry"))
            continue;
        QQuickItem *popupItem = entry->parentItem();
        // Climbs from the entry to the item that Qt Quick Controls wraps around a popup's content,
        // since that is the one with the background. The class is private to Qt, so it is matched
        // by name and not by a cast.
        while (popupItem && !popupItem->inherits("QQuickPopupItem"))
            popupItem = popupItem->parentItem();
        ASSERT_NE(popupItem, nullptr);
        auto *background = popupItem->property("background").value<QQuickItem *>();
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(color(background), libraryShotToken("surface", dark)) << entry->property("text").toString().toStdString();
        sawHere = sawHere || entry->property("text").toString() == QStringLiteral("Move here");
    }
    EXPECT_TRUE(sawHere) << "Anatomy's submenu is open";
    // One Escape for each open level: Anatomy's submenu, the move menu and the context menu. All
    // must be gone before the alert is asked for.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(300);

    // The delete alert of the right-to-left deck.
    QMetaObject::invokeMethod(section, "requestDeleteDeck", Q_ARG(QVariant, deckId));
    QTest::qWait(400);
    save("delete-deck-rtl");
    QQuickItem *message = item("alertMessage");
    ASSERT_NE(message, nullptr);
    const QString text = message->property("text").toString();
    // U+2068 and U+2069 isolate the title, so its direction doesn't affect the text around it.
    // Without them a sentence starting with a Hebrew word would be laid out from right to left,
    // with its full stop at the left end.
    EXPECT_TRUE(text.startsWith(QChar(0x2068) + rtlTitle + QChar(0x2069))) << text.toStdString();
    // Qt passes over isolated text when it looks for the first strong character, so the sentence's
    // own words decide the direction.
    EXPECT_FALSE(text.isRightToLeft());
    // The alignment in effect is the one that was set, so nothing has mirrored the text to the
    // other side.
    EXPECT_EQ(message->property("effectiveHorizontalAlignment").toInt(), message->property("horizontalAlignment").toInt());
}

// Runs each test above twice. The order of the values gives the suffix in the test's name: /0 is
// light and /1 is dark.
INSTANTIATE_TEST_SUITE_P(Appearances, LibraryScreenshots, ::testing::Values("light", "dark"));
