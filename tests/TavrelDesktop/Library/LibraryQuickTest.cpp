/*
 * Runs the library screens' Qt Quick tests over the view models of a C++ fixture. The setup object
 * owns two libraries, a normal one and one whose store can refuse changes, and registers their
 * models with the QML engine before the test files load. QML drives the screens through those
 * models and uses the support object to seed items, change the store behind a board or hold an
 * import. Both routes act on the same fixture, so what a helper stores is there for the screens to
 * show.
 */
#include "LibraryScreenFixture.h"
#include "QuickTestFolder.h"

#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace {

// Seeds the library the Quick tests look at; the view model's editing operations are C++ only.
class LibraryQuickSupport : public QObject {
    Q_OBJECT
public:
    // Keeps references only, so both fixtures must outlive this object.
    LibraryQuickSupport(tavrel::testing::LibraryScreenFixture &fixture, tavrel::testing::LibraryScreenFailingArchive &failing)
        : m_fixture(fixture), m_failing(failing)
    {
    }

    // Creation reports only success, so the id is then looked up by name and the first match wins;
    // a test that needs the right id should use a name once. A refused folder gives an empty
    // string.
    Q_INVOKABLE QString folder(const QString &name, const QString &parentId)
    {
        auto &folders = *m_fixture.folders;
        if (!folders.createFolder(name, tavrel::libraryRecordUUID(parentId), QStringLiteral("folder.fill"),
                                  tavrel::DeckAccent::green))
            return {};
        for (const tavrel::Folder &each : folders.folders())
            if (each.name == name)
                return tavrel::libraryRecordID(each.id);
        return {};
    }
    // An empty folderId means an unfiled deck, which also decides the list searched for the new
    // id. As with folders, the title should be unique there.
    Q_INVOKABLE QString deck(const QString &title, const QString &folderId)
    {
        auto &folders = *m_fixture.folders;
        if (!folders.createDeck(title, tavrel::libraryRecordUUID(folderId), QStringLiteral("flask.fill"),
                                tavrel::DeckAccent::red))
            return {};
        const QVariantList decks = folderId.isEmpty() ? folders.unfiledDeckItems() : folders.deckItems(folderId);
        for (const QVariant &each : decks)
            if (each.value<tavrel::LibraryDeckRecord>().title() == title)
                return each.value<tavrel::LibraryDeckRecord>().id();
        return {};
    }
    Q_INVOKABLE void archiveEverything()
    {
        auto &folders = *m_fixture.folders;
        for (const tavrel::Folder &each : folders.rootFolders())
            (void)folders.archiveFolder(each.id);
        for (const tavrel::Deck &each : folders.unfiledDecks())
            (void)folders.archiveDeck(each.id);
        // The changes went through the folders model, so the board is told to read the archive
        // again.
        m_fixture.archive->reload();
    }
    Q_INVOKABLE void purgeBehindTheBoard()
    {
        // Empties the archive through a second board on the same container. The fixture's own
        // board is not reloaded and goes on listing items the store no longer has, which is the
        // state the test needs.
        const auto other = tavrel::ArchiveBoard::make(*m_fixture.container.container, {});
        other->emptyArchive();
    }
    // A basic card in the deck, stored as a search finds it.
    Q_INVOKABLE QString card(const QString &deckId, const QString &front)
    {
        const auto deck = tavrel::libraryRecordUUID(deckId);
        // An id that cannot be read gives an empty string and stores no card.
        return deck ? tavrel::libraryRecordID(m_fixture.makeCard(*deck, front)) : QString();
    }
    Q_INVOKABLE QUrl file(const QString &name, const QString &text) const
    {
        return QUrl::fromLocalFile(m_fixture.file(name, text.toUtf8()));
    }
    // Lets a test see from the count whether a file was really parsed.
    Q_INVOKABLE int parses() const { return m_fixture.interchange->parses; }
    // Confirmed imports wait, after reporting half their progress, until released.
    Q_INVOKABLE void holdImports() { m_fixture.holdImports(); }
    Q_INVOKABLE void releaseImports() { m_fixture.releaseImports(); }
    // The refusing store's archive: a deck archived behind its board, and whether changes fail.
    Q_INVOKABLE void archiveBehindRefusingBoard(const QString &title) { (void)m_failing.archivedDeck(title); }
    Q_INVOKABLE void setStoreRefuses(bool refuses) { m_failing.refusesChanges = refuses; }

private:
    tavrel::testing::LibraryScreenFixture &m_fixture;
    tavrel::testing::LibraryScreenFailingArchive &m_failing;
};

class LibraryQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("libraryFolders"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("libraryArchive"), fixture.archive.get());
        context->setContextProperty(QStringLiteral("libraryImporter"), fixture.importer.get());
        context->setContextProperty(QStringLiteral("librarySearch"), fixture.search.get());
        // This board belongs to the other fixture, so making its store refuse leaves
        // libraryArchive working.
        context->setContextProperty(QStringLiteral("refusingArchive"), failing.board.get());
        context->setContextProperty(QStringLiteral("librarySupport"), &support);
    }

public:
    tavrel::testing::LibraryScreenFixture fixture;
    tavrel::testing::LibraryScreenFailingArchive failing;
    // Must stay below the two fixtures: members are initialised in order of declaration, and this
    // one binds references to both.
    LibraryQuickSupport support{fixture, failing};
};

} // namespace

TEST(LibraryQuick, BrowserSheetsArchiveAndPalette)
{
    LibraryQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("LibraryScreens", tavrel::testing::quickFolderBeside(__FILE__), &setup), 0);
}

#include "LibraryQuickTest.moc"
