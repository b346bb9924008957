/*
 * Runs the Qt Quick tests of the root view as a single GoogleTest case, over an app container held
 * in memory. When the QML engine is available, the setup object starts the container, builds the
 * root controller on it and publishes both `rootController` and `rootSupport` to QML. The QML
 * tests reach the controller through the first and seed decks, cards and folders through the
 * second, which answers with record IDs as text. The setup object owns the container fixture, the
 * controller and the helper, so it has to outlive the run.
 */
#include "Shell/RootController.h"
#include "QuickTestFolder.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include "InMemoryAppContainer.h"
#include "LibraryViewModelFixtures.h"
// The in-memory container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace {

// Seeds the root's library, whose editing operations are C++ only.
class RootViewQuickSupport : public QObject {
    Q_OBJECT
public:
    tavrel::RootController *controller = nullptr;
    tavrel::AppContainer *container = nullptr;

    // Creation reports only success, so the new deck is then looked up by title among the decks
    // outside folders. With two decks of the same title the first one listed wins, so a test
    // should use distinct titles. An empty string means nothing was created or found.
    Q_INVOKABLE QString deck(const QString &title) const
    {
        auto *folders = qobject_cast<tavrel::FoldersViewModel *>(controller->foldersObject());
        if (!folders->createDeck(title, std::nullopt, QStringLiteral("flask.fill"), tavrel::DeckAccent::red))
            return {};
        for (const tavrel::Deck &each : folders->unfiledDecks())
            if (each.title == title)
                return tavrel::libraryRecordID(each.id);
        return {};
    }
    // A basic card stored in the deck, as a search finds it.
    Q_INVOKABLE QString card(const QString &deckId, const QString &front) const
    {
        const auto deck = tavrel::libraryRecordUUID(deckId);
        if (!deck || !container)
            return {};
        const tavrel::Flashcard card = tavrel::library_fixtures::textCard(*deck, front, QStringLiteral("answer"));
        container->deckRepository()->createFlashcard(card);
        // The card went straight to the repository, past the view model, which is therefore told
        // to reload.
        qobject_cast<tavrel::FoldersViewModel *>(controller->foldersObject())->reload();
        return tavrel::libraryRecordID(card.id);
    }
    Q_INVOKABLE QString folder(const QString &name) const
    {
        auto *folders = qobject_cast<tavrel::FoldersViewModel *>(controller->foldersObject());
        if (!folders->createFolder(name, std::nullopt, QStringLiteral("folder.fill"), tavrel::DeckAccent::green))
            return {};
        for (const tavrel::Folder &each : folders->folders())
            if (each.name == name)
                return tavrel::libraryRecordID(each.id);
        return {};
    }
};

// Gives the Quick tests a root controller over the in-memory container as `rootController`.
class RootViewQuickSetup : public QObject {
    Q_OBJECT
public slots:
    // Qt Quick Test finds this slot by name, so renaming it would leave both context properties
    // unset.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        tavrel::AppContainer &app = fixture.start();
        support.container = &app;
        controller = tavrel::RootController::make(app, nullptr,
                                                  std::make_shared<tavrel::SignedOutShellStartup>());
        engine->rootContext()->setContextProperty(QStringLiteral("rootController"), controller.get());
        support.controller = controller.get();
        engine->rootContext()->setContextProperty(QStringLiteral("rootSupport"), &support);
    }
    void cleanupTestCase() { controller.reset(); }

private:
    // Members are destroyed in reverse order, so the fixture stays first to outlive the controller
    // built on its container.
    tavrel::testing::InMemoryAppContainerFixture fixture;
    std::unique_ptr<tavrel::RootController> controller;
    RootViewQuickSupport support;
};

} // namespace

TEST(RootViewQuick, SidebarSectionsShortcutsAndHandOver)
{
    RootViewQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("RootView", QByteArray(TAVREL_ROOT_QUICK_TEST_DIR), &setup), 0);
}

#include "RootViewQuickTest.moc"
