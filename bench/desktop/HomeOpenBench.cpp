// A library of 100,000 cards on file opened to a drawn Home (goal under 1 s): each iteration opens the
// library in a new container, makes and loads the home, progress and folders view models as the window
// does, and builds the dashboard in a shown offscreen window until its first frame is drawn. Three
// forms in the same run:
// - Live: the application's container, whose progress figures load off the main thread; the counter
//   figuresMs is the time from the start until they are published.
// - MainThreadReads: the same stored graph over the same file without a pinned scope, so the progress
//   figures are read on the main thread before the first frame (what the live form did before).
// - EmptyLibrary: the live form over a library without decks.
#include "Library/DeckRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include "InMemoryAppContainer.h"
// The container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

enum class HomeBenchForm { live, mainThreadReads };

// `decks` decks in ten folders, `cardsPerDeck` new basic cards each, in one bulk write.
void fillHomeBenchLibrary(DeckRepository &repository, int decks, int cardsPerDeck)
{
    QList<Folder> folders;
    QList<Deck> deckRows;
    QList<Flashcard> cards;
    for (int f = 0; f < 10 && decks > 0; ++f) {
        Folder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Subject %1").arg(f);
        folder.symbolName = QStringLiteral("folder.fill");
        folders.append(folder);
    }
    for (int d = 0; d < decks; ++d) {
        Deck deck;
        deck.id = QUuid::createUuid();
        deck.folderId = folders.at(d % folders.size()).id;
        deck.title = QStringLiteral("Deck %1").arg(d);
        deck.symbolName = QStringLiteral("book.fill");
        deckRows.append(deck);
        for (int c = 0; c < cardsPerDeck; ++c)
            cards.append(Flashcard::make(
                QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, CardType::basic,
                CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1 of deck %2").arg(c).arg(d)),
                                                     CardSide::withText(QStringLiteral("Answer %1.").arg(c)))));
    }
    repository.createContent(folders, deckRows, cards);
}

// One library folder on disk, filled once through a live container that is then closed.
class HomeBenchLibrary {
public:
    HomeBenchLibrary(int decks, int cardsPerDeck)
    {
        const std::unique_ptr<AppContainer> filling = open(HomeBenchForm::live);
        fillHomeBenchLibrary(*filling->deckRepository(), decks, cardsPerDeck);
    }

    [[nodiscard]] std::unique_ptr<AppContainer> open(HomeBenchForm form) const
    {
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = m_folder.filePath(QStringLiteral("defaults.json"))] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        if (form == HomeBenchForm::mainThreadReads)
            return AppContainer::inMemory(std::make_shared<PersistenceController>(false, storeFile(), std::nullopt),
                                          std::move(environment));
        return std::make_unique<AppContainer>(storeFile(), m_folder.filePath(QStringLiteral("Media")), std::nullopt,
                                              std::nullopt, nullptr, std::move(environment));
    }

private:
    [[nodiscard]] QString storeFile() const { return m_folder.filePath(QStringLiteral("Tavrel.store")); }

    QTemporaryDir m_folder;
};

void measureHomeOpen(benchmark::State &state, int decks, int cardsPerDeck, HomeBenchForm form)
{
    const HomeBenchLibrary library(decks, cardsPerDeck);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrel.Desktop\n"
                      "HomeDashboardView { width: 936; height: 760; home: benchHome; progress: benchProgress;"
                      " folders: benchFolders }",
                      QUrl(QStringLiteral("qrc:/home-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    qsizetype rows = 0;
    double figuresSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<AppContainer> app = library.open(form);
        const auto home = app->makeHomeViewModel();
        const auto progress = app->makeProgressViewModel();
        const auto folders = app->makeFoldersViewModel(false, false);
        home->reload();
        progress->reload();
        folders->reload();
        engine.rootContext()->setContextProperty(QStringLiteral("benchHome"), home.get());
        engine.rootContext()->setContextProperty(QStringLiteral("benchProgress"), progress.get());
        engine.rootContext()->setContextProperty(QStringLiteral("benchFolders"), folders.get());
        auto *dashboard = qobject_cast<QQuickItem *>(component.create());
        dashboard->setParentItem(window.contentItem());
        drawn = false;
        window.requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // Not part of the iteration's time: until the figures loaded off the main thread are published.
        while (progress->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        figuresSeconds += clock.nsecsElapsed() / 1e9;
        rows = home->snapshot().recentDecks.size();
        engine.rootContext()->setContextProperty(QStringLiteral("benchHome"), nullptr);
        engine.rootContext()->setContextProperty(QStringLiteral("benchProgress"), nullptr);
        engine.rootContext()->setContextProperty(QStringLiteral("benchFolders"), nullptr);
        delete dashboard;
        QCoreApplication::processEvents();
    }
    state.counters["cards"] = double(decks) * cardsPerDeck;
    state.counters["recentDecks"] = double(rows);
    state.counters["figuresMs"] = benchmark::Counter(figuresSeconds * 1e3 / double(state.iterations()));
}

void BM_HomeOpenToFirstFrame_100kCards_Live(benchmark::State &state)
{
    measureHomeOpen(state, 100, tavrel::bench::benchSize(1000), HomeBenchForm::live);
}
void BM_HomeOpenToFirstFrame_100kCards_MainThreadReads(benchmark::State &state)
{
    measureHomeOpen(state, 100, tavrel::bench::benchSize(1000), HomeBenchForm::mainThreadReads);
}
void BM_HomeOpenToFirstFrame_EmptyLibrary(benchmark::State &state)
{
    measureHomeOpen(state, 0, 0, HomeBenchForm::live);
}

} // namespace

BENCHMARK(BM_HomeOpenToFirstFrame_EmptyLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));
BENCHMARK(BM_HomeOpenToFirstFrame_100kCards_Live)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));
BENCHMARK(BM_HomeOpenToFirstFrame_100kCards_MainThreadReads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(5));
