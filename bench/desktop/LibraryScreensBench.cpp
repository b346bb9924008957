// The Folders section from its creation to its first drawn frame, with 2,000 decks in 200 folders
// (goal under 200 ms) beside an empty library in the same run; and the command palette from a query
// to its result rows over 100,000 cards (goal under 100 ms), beside a query of a blank text.
#include "Library/SearchPalette.h"
#include "Library/DeckRepository.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include "InMemoryAppContainer.h"
#include "../BenchScale.h"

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

// Folders, decks in each, and cards in each deck, written in one bulk write.
void fillLibraryBench(DeckRepository &repository, int folders, int decksPerFolder, int cardsPerDeck)
{
    QList<Folder> folderRows;
    QList<Deck> deckRows;
    QList<Flashcard> cards;
    for (int f = 0; f < folders; ++f) {
        Folder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Folder %1").arg(f);
        folder.symbolName = QStringLiteral("folder.fill");
        folderRows.append(folder);
        for (int d = 0; d < decksPerFolder; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.folderId = folder.id;
            deck.title = QStringLiteral("Deck %1.%2").arg(f).arg(d);
            deck.symbolName = QStringLiteral("flask.fill");
            deckRows.append(deck);
            for (int c = 0; c < cardsPerDeck; ++c)
                cards.append(Flashcard::make(
                    QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, CardType::basic,
                    CardContentDocument::fromLegacySides(
                        CardSide::withText(QStringLiteral("Question %1 of deck %2.%3").arg(c).arg(f).arg(d)),
                        CardSide::withText(QStringLiteral("Answer %1, in two short sentences of plain text.").arg(c)))));
        }
    }
    repository.createContent(folderRows, deckRows, cards);
}

// How many folder and deck tiles the section made.
int countLibraryBenchTiles(const QQuickItem *item)
{
    int count = item->objectName().startsWith(QLatin1String("folderTile-"))
                        || item->objectName().startsWith(QLatin1String("deckTile-"))
                    ? 1
                    : 0;
    for (const QQuickItem *child : item->childItems())
        count += countLibraryBenchTiles(child);
    return count;
}

// The section chosen in a shown window: the library read again and the section made, timed until the
// window has drawn the frame that holds it.
void measureFoldersSection(benchmark::State &state, int folders, int decksPerFolder)
{
    tavrel::testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    fillLibraryBench(*app.deckRepository(), folders, decksPerFolder, 0);
    const auto library = app.makeFoldersViewModel(false, false);
    library->reload();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("libraryFolders"), library.get());
    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrel.Desktop\n"
                      "LibrarySection { width: 1180; height: 760; folders: libraryFolders }",
                      QUrl(QStringLiteral("qrc:/library-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    bool drawn = false;
    qint64 reloadNanos = 0;
    qint64 createNanos = 0; // the section's objects made; the rest up to the frame is layout and drawing
    int tiles = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Choosing Folders reloads the library view model before the section is built.
        library->reload();
        reloadNanos += clock.nsecsElapsed();
        const qint64 createStart = clock.nsecsElapsed();
        auto *section = qobject_cast<QQuickItem *>(component.create());
        section->setParentItem(window.contentItem());
        createNanos += clock.nsecsElapsed() - createStart;
        drawn = false;
        window.requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        tiles = countLibraryBenchTiles(section);
        delete section;
        QCoreApplication::processEvents();
    }
    state.counters["decks"] = folders * decksPerFolder;
    state.counters["tiles"] = tiles;
    state.counters["reload_ms"] = double(reloadNanos) / 1e6 / double(state.iterations());
    state.counters["create_ms"] = double(createNanos) / 1e6 / double(state.iterations());
}

void BM_FoldersSectionFirstFrame_2000Decks(benchmark::State &state)
{
    measureFoldersSection(state, tavrel::bench::benchSize(200), 10);
}
void BM_FoldersSectionFirstFrame_EmptyLibrary(benchmark::State &state)
{
    measureFoldersSection(state, 0, 0);
}

// A query typed and submitted, timed until the palette's sections hold the result rows.
void measurePaletteQuery(benchmark::State &state, const QString &query)
{
    tavrel::testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    fillLibraryBench(*app.deckRepository(), 20, 10, tavrel::bench::benchSize(500)); // 100,000 cards
    const auto search = app.makeUniversalSearchViewModel();
    SearchPalette palette;
    palette.setModel(search.get());
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        palette.setTerm(query);
        palette.submit();
        while (search->isSearching())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const QVariantList sections = palette.sections();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        rows = 0;
        for (const QVariant &section : sections)
            rows += section.toMap().value(QStringLiteral("rows")).toList().size();
        palette.setTerm(QString());
        palette.cancelPendingSearch();
    }
    state.counters["rows"] = double(rows);
}

void BM_PaletteQueryToResults_100kCards(benchmark::State &state)
{
    measurePaletteQuery(state, QStringLiteral("question 17"));
}
void BM_PaletteQueryToResults_BlankQuery(benchmark::State &state)
{
    measurePaletteQuery(state, QStringLiteral("   "));
}

} // namespace

BENCHMARK(BM_FoldersSectionFirstFrame_EmptyLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_FoldersSectionFirstFrame_2000Decks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_PaletteQueryToResults_BlankQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_PaletteQueryToResults_100kCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
