// A library of 100,000 cards opened to a drawn Home (goal under 1 s): each iteration starts a new
// container over the stored library, makes and loads the home, progress and folders view models as
// the window does, and builds the dashboard in a shown offscreen window until its first frame is
// drawn; beside the same path over an empty library in the same run.
#include "Library/DeckRepository.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Study/HomeViewModel.h"
#include "ViewModels/Study/ProgressViewModel.h"

#include "InMemoryAppContainer.h"
// The in-memory container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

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

void measureHomeOpen(benchmark::State &state, int decks, int cardsPerDeck)
{
    testing::InMemoryAppContainerFixture fixture;
    fillHomeBenchLibrary(*fixture.start().deckRepository(), decks, cardsPerDeck);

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
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        AppContainer &app = fixture.start();
        const auto home = app.makeHomeViewModel();
        const auto progress = app.makeProgressViewModel();
        const auto folders = app.makeFoldersViewModel(false, false);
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
        rows = home->snapshot().recentDecks.size();
        delete dashboard;
        QCoreApplication::processEvents();
    }
    state.counters["cards"] = double(decks) * cardsPerDeck;
    state.counters["recentDecks"] = double(rows);
}

void BM_HomeOpenToFirstFrame_100kCards(benchmark::State &state)
{
    measureHomeOpen(state, 100, 1000);
}
void BM_HomeOpenToFirstFrame_EmptyLibrary(benchmark::State &state)
{
    measureHomeOpen(state, 0, 0);
}

} // namespace

BENCHMARK(BM_HomeOpenToFirstFrame_EmptyLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HomeOpenToFirstFrame_100kCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
