/*
 * Builds three view models over one set of in-memory stores and puts an application container
 * beside them for the Pomodoro timer. Seeding writes straight to the deck store in `stores`, then
 * a reload brings home, progress and folders up to date together. The container keeps a store of
 * its own, so seeded decks reach the view models but not the container.
 */
#pragma once

// The home dashboard's view models over the in-memory library and progress twins (home, progress,
// folders, all on one fixed clock), the Pomodoro timer of the in-memory container on its own fixed
// clock, and a small seeded library: "Biology" holding "Cell biology" with three new cards, and
// "Chemistry" in no folder.

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "InMemoryAppContainer.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "ProgressScreenFixture.h"
#include "Study/ResumableSessionStore.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "ViewModels/Study/PomodoroController.h"

#include <memory>

namespace tavrel::testing {

// Member order matters: the view models are declared after `stores`, so they are destroyed before
// the notifier whose address home and progress were given.
struct HomeScreenFixture {
    HomeScreenFixture()
    {
        // Until this runs `container.container` is null, and `pomodoro()` would dereference it.
        container.start();
        home = std::make_unique<HomeViewModel>(LoadHomeUseCase(stores.decks, stores.progress, resumable),
                                               stores.updateDailyGoal(), stores.storeClock, &stores.notifier);
        progress = std::make_unique<ProgressViewModel>(LoadProgressUseCase(stores.progress), std::nullopt,
                                                       stores.updateDailyGoal(), &stores.notifier);
        // The lambda holds its own share of the clock, so it does not depend on this fixture's
        // lifetime.
        folders = std::make_unique<FoldersViewModel>(
            FoldersViewModel::UseCases::over(stores.decks, [clock = stores.storeClock] { return clock->now(); }), false);
        reloadAll();
    }

    [[nodiscard]] static QUuid biologyID() { return idOf(1); }
    [[nodiscard]] static QUuid cellBiologyID() { return idOf(2); }

    // Ids are fixed: folder 1, decks 2 and 3, cards 10 to 12 with sides Q0/A0 to Q2/A2. A second
    // call would send the same ids again.
    void seedLibrary()
    {
        Folder biology;
        biology.id = biologyID();
        biology.name = QStringLiteral("Biology");
        biology.symbolName = QStringLiteral("leaf.fill");
        biology.accent = DeckAccent::green;
        Deck cells;
        cells.id = cellBiologyID();
        cells.folderId = biology.id;
        cells.title = QStringLiteral("Cell biology");
        cells.symbolName = QStringLiteral("flask.fill");
        cells.accent = DeckAccent::red;
        Deck chemistry;
        chemistry.id = idOf(3);
        chemistry.title = QStringLiteral("Chemistry");
        chemistry.symbolName = QStringLiteral("atom");
        chemistry.accent = DeckAccent::purple;
        QList<Flashcard> cards;
        for (int n = 0; n < 3; ++n)
            cards.append(Flashcard::make(
                idOf(10 + n), cells.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, CardType::basic,
                CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q%1").arg(n)),
                                                     CardSide::withText(QStringLiteral("A%1").arg(n)))));
        stores.decks->createContent({biology}, {cells, chemistry}, cards);
        reloadAll();
    }

    void reloadAll()
    {
        home->reload();
        progress->reload();
        folders->reload();
    }

    // The reference belongs to the current container; fetch it again after another
    // `container.start()`, which destroys that one.
    [[nodiscard]] PomodoroController &pomodoro() { return container.container->pomodoro(); }

    InMemoryAppContainerFixture container;
    ProgressScreenFixture stores;
    std::shared_ptr<InMemoryResumableSessionStore> resumable = std::make_shared<InMemoryResumableSessionStore>();
    std::unique_ptr<HomeViewModel> home;
    std::unique_ptr<ProgressViewModel> progress;
    std::unique_ptr<FoldersViewModel> folders;
};

} // namespace tavrel::testing
