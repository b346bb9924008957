// A confirmed import of 10,000 and 100,000 cards stored through the import controller off the main
// thread (pinned scope, pool thread, one save with its outbox rows), while a 1 ms timer on the main
// loop records the longest gap between its ticks: the window's longest stall during the import.
// Beside it the same save made on the main thread, whose whole length is the stall it would cause.
#include "ImportApplyStall.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "BenchScale.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

const LocalDataScope applyStallScope = LocalDataScope::account(QStringLiteral("bench"));

std::shared_ptr<const store::Schema> applyStallSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
    return schema;
}

store::ContainerOptions applyStallOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    return options;
}

QDateTime applyStallNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

// 50 decks in 5 folders, the cards spread evenly, as an imported package gives them.
struct ApplyStallContent {
    QList<Folder> folders;
    QList<Deck> decks;
    QList<Flashcard> cards;
    explicit ApplyStallContent(int cardCount)
    {
        for (int f = 0; f < 5; ++f) {
            Folder folder;
            folder.id = QUuid::createUuid();
            folder.name = QStringLiteral("Folder %1").arg(f);
            folder.symbolName = QStringLiteral("folder.fill");
            folders.append(folder);
        }
        for (int d = 0; d < 50; ++d)
            decks.append(Deck::full(QUuid::createUuid(), folders[d % 5].id, QStringLiteral("Deck %1").arg(d), QString(),
                                    QStringLiteral("book"), DeckAccent::green, SchedulerDescriptor::fsrs6(),
                                    std::nullopt, {}));
        cards.reserve(cardCount);
        for (int i = 0; i < cardCount; ++i) {
            const CardSide front = CardSide::withText(QStringLiteral("Question %1 about cells and atoms").arg(i));
            const CardSide back = CardSide::withText(QStringLiteral("Answer %1").arg(i));
            cards.append(Flashcard::make(QUuid::createUuid(), decks[i % 50].id, std::nullopt, 0, CardDirection::forward,
                                         {}, std::nullopt, CardType::basic,
                                         CardContentDocument::fromLegacySides(front, back), {}, ReviewState{}));
        }
    }
};

// What the interchange service's save step does with a pinned context: one createContent with the
// outbox, checking for a cancel first.
ImportSummary applyStallSave(store::ModelContext context, const persistence::SelectedScope &scope,
                             const ApplyStallContent &content, const ImportApplyObserver &observer)
{
    StoredContentOutbox outbox(context, scope, applyStallNow);
    LocalDeckRepository::Collaborators with;
    with.outbox = &outbox;
    with.now = applyStallNow;
    LocalDeckRepository repository(context, scope, with);
    if (observer.progress)
        observer.progress(0.1);
    if (observer.isCancelled && observer.isCancelled())
        throw OperationCancelled();
    repository.createContent(content.folders, content.decks, content.cards);
    if (observer.progress)
        observer.progress(1.0);
    return ImportSummary{content.folders.front().name, int(content.decks.size()), int(content.cards.size()), {}, {}};
}

struct ApplyStallStore {
    QTemporaryDir dir;
    std::shared_ptr<store::ModelContainer> container = store::ModelContainer::open(
        store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store"))), applyStallSchema(), nullptr,
        applyStallOptions());
};

void BM_ImportApplyMainThreadStall(benchmark::State &state)
{
    const ApplyStallContent content(int(state.range(0)));
    double longestGap = 0;
    double applyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ApplyStallStore store;
        LocalDataScopeProvider selection(applyStallScope);
        QThreadPool pool;
        PinnedScopeRunner runner(store.container, selection, pool);
        PinnedImportApply apply = [&content](PinnedScope &scope, const ImportSession &, const ImportApplyObserver &observer) {
            return applyStallSave(scope.context, scope.provider, content, observer);
        };
        InterchangeImportController controller(std::make_shared<bench::BenchSessionInterchange>(), {},
                                               pinnedImportApplier(runner, std::move(apply)));
        // The controller needs a session to confirm: one read through its on-the-spot path.
        QTemporaryDir files;
        bench::selectBenchImportFile(controller, files);
        state.ResumeTiming();

        const bench::MainThreadStall stall = bench::confirmImportTimingMainThread(controller);
        applyMs = stall.elapsedMs;
        longestGap = std::max(longestGap, stall.longestGapMs);
        if (!stall.succeeded)
            state.SkipWithError("the import failed");
    }
    state.counters["cards"] = double(state.range(0));
    state.counters["longest_main_step_ms"] = longestGap;
    state.counters["apply_ms"] = applyMs;
}
BENCHMARK(BM_ImportApplyMainThreadStall)->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(100'000))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));

// The same save on the main context: the window would wait for all of it.
void BM_ImportApplyOnMainThread(benchmark::State &state)
{
    const ApplyStallContent content(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ApplyStallStore store;
        FixedSelectedScope scope(applyStallScope.rawValue());
        state.ResumeTiming();
        benchmark::DoNotOptimize(applyStallSave(store.container->mainContext(), scope, content, {}));
    }
    state.counters["cards"] = double(state.range(0));
}
BENCHMARK(BM_ImportApplyOnMainThread)->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(100'000))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));

} // namespace
