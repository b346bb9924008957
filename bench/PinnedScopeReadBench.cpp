// A 10,000-card deck read off the main thread in a pinned scope (fresh connection, pool thread,
// selection checked before and after) beside the same read on the main context, the same read on a
// fresh context without the pool, and the cost of opening a connection on its own, all in one run.
#include "App/OffMainReads.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "BenchScale.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

// Both the fill loop and the check after each deck read use this number, so a run at another scale
// still expects exactly the cards it wrote.
const int pinnedBenchCards = tavrel::bench::benchSize(10'000);
const LocalDataScope pinnedBenchScope = LocalDataScope::account(QStringLiteral("bench"));

std::shared_ptr<const store::Schema> pinnedBenchSchema()
{
    // Made on the first call and kept, so every later call returns the same shared schema.
    static const auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
    return schema;
}

store::ContainerOptions pinnedBenchOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    return options;
}

// One store on file holding the deck, opened once.
struct PinnedBenchLibrary {
    // Members are destroyed in reverse order, so the container's reference is released before the
    // temporary directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<store::ModelContainer> container;
    QUuid deckID = QUuid::createUuid();

    // Fills the store through the main context. The benchmarks reach the library before their
    // loops start, so this cost stays out of their figures.
    PinnedBenchLibrary()
    {
        container = store::ModelContainer::open(store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store"))),
                                                pinnedBenchSchema(), nullptr, pinnedBenchOptions());
        // The deck is written under the same scope value that the three deck reads use. Being
        // declared before the repository, the scope also outlives it.
        FixedSelectedScope scope(pinnedBenchScope.rawValue());
        LocalDeckRepository repository(container->mainContext(), scope);
        const Deck deck = Deck::full(deckID, std::nullopt, QStringLiteral("Deck"), QString(), QStringLiteral("book"),
                                     DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        QList<Flashcard> cards;
        // With 10,000 cards this runs from "Question 0" and "Answer 0" to "Question 9999" and
        // "Answer 9999", each with a default review state.
        for (int i = 0; i < pinnedBenchCards; ++i) {
            CardSide front;
            front.blocks.push_back(CardContentBlock::text(QStringLiteral("Question %1").arg(i)));
            CardSide back;
            back.blocks.push_back(CardContentBlock::text(QStringLiteral("Answer %1").arg(i)));
            cards.append(Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {},
                                         std::nullopt, CardType::basic, CardContentDocument::fromLegacySides(front, back),
                                         {}, ReviewState{}));
        }
        repository.createDeckWithCards(deck, cards);
    }
};

PinnedBenchLibrary &pinnedBenchLibrary()
{
    // Built by whichever benchmark asks first and shared by the rest, so a filtered run of a
    // single benchmark still finds a filled store.
    static PinnedBenchLibrary library;
    return library;
}

void pinnedBenchCheck(benchmark::State &state, const std::optional<Deck> &deck)
{
    // The empty case is tested first because the size is read through the optional. A missing deck
    // or a wrong card count marks the run as failed instead of letting a time stand for an
    // incomplete read.
    if (!deck || deck->cards.size() != pinnedBenchCards)
        state.SkipWithError("deck not read");
    benchmark::DoNotOptimize(deck);
}

void BM_PinnedDeckRead_MainContext(benchmark::State &state)
{
    auto &library = pinnedBenchLibrary();
    FixedSelectedScope scope(pinnedBenchScope.rawValue());
    // The repository is made once, outside the loop, so all iterations go through the same main
    // context.
    const LocalDeckRepository repository(library.container->mainContext(), scope);
    for (auto _ : state) {
        const auto deck = repository.fetchDeck(library.deckID);
        pinnedBenchCheck(state, deck);
    }
}
BENCHMARK(BM_PinnedDeckRead_MainContext)->Unit(benchmark::kMillisecond);

void BM_PinnedDeckRead_OffMain(benchmark::State &state)
{
    auto &library = pinnedBenchLibrary();
    LocalDataScopeProvider selection(pinnedBenchScope);
    // Declared after the selection and before the runner: on leaving, the runner goes first, then
    // the pool, whose destructor waits for its threads while the selection still exists.
    QThreadPool pool;
    PinnedScopeRunner runner(library.container, selection, pool);
    for (auto _ : state) {
        // Blocks here in a nested event loop until the task finishes, so the figure covers the
        // whole round trip as well as the read.
        const auto deck = QCoro::waitFor(loadDeckOffMain(runner, library.deckID, {}));
        pinnedBenchCheck(state, deck);
    }
}
BENCHMARK(BM_PinnedDeckRead_OffMain)->Unit(benchmark::kMillisecond);

// The off-main read without the pool and the selection checks: a fresh context on this thread.
void BM_PinnedDeckRead_FreshContext(benchmark::State &state)
{
    auto &library = pinnedBenchLibrary();
    for (auto _ : state) {
        // Made inside the loop, so setting up and tearing down the repository are timed with each
        // read.
        const auto repository = LocalDeckRepository::readOnly(*library.container, pinnedBenchScope.rawValue());
        const auto deck = repository->fetchDeck(library.deckID);
        pinnedBenchCheck(state, deck);
    }
}
BENCHMARK(BM_PinnedDeckRead_FreshContext)->Unit(benchmark::kMillisecond);

// The allowance beside the 1.5x: a fresh connection and its first read.
void BM_PinnedDeckRead_ConnectionOpen(benchmark::State &state)
{
    auto &library = pinnedBenchLibrary();
    for (auto _ : state) {
        store::ModelContext context = library.container->newContext();
        // Counts decks, of which the store holds one, so the query stays small beside reading the
        // cards.
        benchmark::DoNotOptimize(context.count(QStringLiteral("PersistedDeck")));
    }
}
BENCHMARK(BM_PinnedDeckRead_ConnectionOpen)->Unit(benchmark::kMillisecond);

} // namespace
