// The container's interchange side: the export operation at once over an in-memory store and off the
// main thread in the live form (dropped when the selected data scope changes meanwhile), and the file
// import read off the main thread by a service on a fresh context, then applied by the window's.

#include "App/AppContainer.h"
#include "App/SyncCredentialBinding.h"
#include "InMemoryAppContainer.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Library/DeckRepository.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace tavrel;
using tavrel::testing::InMemoryAppContainerFixture;

namespace {

Deck interchangeContainerDeck(const QString &title)
{
    Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                           SchedulerDescriptor::fsrs6(), std::nullopt, {});
    deck.cards = {Flashcard::make(QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                                  CardType::basic,
                                  CardContentDocument::fromLegacySides(CardSide::withText("Q"), CardSide::withText("A")),
                                  {}, ReviewState::newState())};
    return deck;
}

// waitFor never returns when the awaited task throws, so the failure is caught inside a coroutine.
QCoro::Task<void> interchangeCaptured(QCoro::Task<ExportDocument> task, std::exception_ptr &failure)
{
    try {
        (void)co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}

template <typename E>
bool interchangeTaskFailsWith(QCoro::Task<ExportDocument> task)
{
    std::exception_ptr failure;
    QCoro::waitFor(interchangeCaptured(std::move(task), failure));
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

class AppContainerInterchangeTest : public ::testing::Test, public InMemoryAppContainerFixture {};

TEST_F(AppContainerInterchangeTest, WithoutABackgroundStoreTheExportRunsAtOnce)
{
    AppContainer &app = start();
    const Deck deck = interchangeContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeckWithCards(deck, deck.cards);

    const ExportDocument exported =
        QCoro::waitFor(app.exportDocument(InterchangeService::ExportScope::deck(deck.id), InterchangeFormat::native));
    EXPECT_EQ(exported.suggestedFilename, QStringLiteral("Cells.tavreldeck"));
    EXPECT_EQ(exported.report.cardCount, 1);

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(interchangeTaskFailsWith<OperationCancelled>(
        app.exportDocument(InterchangeService::ExportScope::deck(deck.id), InterchangeFormat::native, cancelled)));
    EXPECT_TRUE(interchangeTaskFailsWith<InterchangeError>(
        app.exportDocument(InterchangeService::ExportScope::folder(QUuid::createUuid()), InterchangeFormat::native)));
}

TEST(AppContainerInterchangeLive, ExportsAndImportsRunInTheSelectedScopeOffTheMainThread)
{
    QTemporaryDir folder;
    AppContainer::Environment environment;
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] { return UserDefaults::open(path); };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, environment);
    const Deck deck = interchangeContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeckWithCards(deck, deck.cards);
    const InterchangeService::ExportScope scope = InterchangeService::ExportScope::deck(deck.id);

    const ExportDocument exported = QCoro::waitFor(app.exportDocument(scope, InterchangeFormat::native));
    EXPECT_EQ(exported.suggestedFilename, QStringLiteral("Cells.tavreldeck"));
    Sha256Hasher hasher;
    ASSERT_EQ(NativeInterchangeSerializer(hasher).read(exported.data).decks.size(), 1);

    // A scope change while the export runs drops its result. On a loaded machine this small export
    // can end before the change is made (its worker ran while this thread waited for a core); such a
    // run is done and tried again, so that the change lands while one is in flight.
    bool changedWhileRunning = false;
    for (int attempt = 0; attempt < 50 && !changedWhileRunning; ++attempt) {
        QCoro::Task<ExportDocument> running = app.exportDocument(scope, InterchangeFormat::native);
        if (running.isReady()) {
            (void)QCoro::waitFor(std::move(running));
            continue;
        }
        changedWhileRunning = true;
        app.credentialBinding()->callbacks().onCredentialsChanged();
        EXPECT_TRUE(interchangeTaskFailsWith<OperationCancelled>(std::move(running)));
    }
    EXPECT_TRUE(changedWhileRunning);

    // The picked file is read, and the confirmed session saved, by services on fresh contexts; the
    // main context sees the saved decks.
    const QString path = folder.filePath(QStringLiteral("Cells.tavreldeck"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exported.data);
    file.close();
    const auto controller = app.makeInterchangeImportController(app.makeInterchangeService(), app.prepareImport(),
                                                             app.applyImport());
    controller->handleFileSelection({QUrl::fromLocalFile(path)});
    // Off the main thread: still preparing here, unless the worker already ended while this thread
    // waited for a core (then the preview is there at once).
    EXPECT_TRUE(controller->isPreparingPreview() || controller->session()) << "read off the main thread";
    QDeadlineTimer patience(30000);
    while (!controller->session() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller->session());
    EXPECT_TRUE(controller->session()->preview.hasNameConflict);
    controller->confirmImport();
    EXPECT_TRUE(controller->isImporting() || controller->hasSummary()) << "stored off the main thread";
    patience.setRemainingTime(30000);
    while (!controller->hasSummary() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller->hasSummary());
    EXPECT_EQ(controller->summary()->importedName, QStringLiteral("Cells (Imported)"));
    EXPECT_EQ(app.deckRepository()->fetchDecksInFolder(std::nullopt).size(), 2);
}
