// The command palette's universal search over a large library, in memory and in the store on
// file: how soon the first page of card hits is ready, what a walk over every card costs when few or
// no cards match, what the first search after opening the store costs, and what an edit of a card's
// text costs the triggers that keep the search's figures.
#include "App/PinnedUniversalSearch.h"
#include "Library/InMemoryDeckRepository.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "Search/UniversalSearch.h"
#include "Stores/SearchCardTexts.h"
#include "BenchScale.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

using namespace tavrel;

namespace {

constexpr int searchDeckCount = 200;
const int searchCardsPerDeck = tavrel::bench::benchSize(500); // 100,000 cards in all

Flashcard benchCard(const QUuid &deckID, int number)
{
    // One card in a thousand mentions "mitochondria"; every card says "question".
    const QString front = number % 1000 == 999
        ? QStringLiteral("Question %1: what do mitochondria produce?").arg(number)
        : QStringLiteral("Question %1: name the term defined on page %2").arg(number).arg(number % 300);
    const QString back = QStringLiteral("Answer %1, explained in two short sentences of plain text.").arg(number);
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(back)));
}

const UniversalSearchUseCase &searchOverLargeLibrary()
{
    static const UniversalSearchUseCase search = [] {
        auto library = std::make_shared<InMemoryDeckRepository>();
        int number = 0;
        for (int d = 0; d < searchDeckCount; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            library->createDeck(deck);
            QList<Flashcard> cards;
            cards.reserve(searchCardsPerDeck);
            for (int c = 0; c < searchCardsPerDeck; ++c)
                cards.append(benchCard(deck.id, number++));
            library->createCards(cards);
        }
        return UniversalSearchUseCase{library, std::make_shared<InMemoryStudyNoteRepository>()};
    }();
    return search;
}

// The same 100,000 cards in the store on file, read through the stored deck repository as the
// palette's off-main search reads them.
struct SearchBenchStoredLibrary {
    QTemporaryDir dir;
    std::shared_ptr<store::ModelContainer> container;
    persistence::FixedSelectedScope scope{QStringLiteral("account:search-bench")};
    std::shared_ptr<LocalDeckRepository> repository;
    Flashcard firstCard; // of the first deck, for the edits

    // Without the search texts the store drops their table; the next open with them fills it afresh.
    [[nodiscard]] std::shared_ptr<store::ModelContainer> open(bool withSearchTexts = true) const
    {
        store::ContainerOptions options;
        options.indexes = persistence::currentIndexDeclarations();
        options.derivedTables = persistence::currentDerivedTables();
        if (!withSearchTexts) {
            std::erase_if(options.derivedTables, [](const store::DerivedTableDeclaration &table) {
                return table.name == QLatin1StringView(persistence::CardSearchTextTable::name);
            });
        }
        return store::ModelContainer::open(store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store"))),
                                           store::Schema::make({11, 0, 0}, persistence::currentRecordTypes()), nullptr,
                                           options);
    }

    SearchBenchStoredLibrary()
    {
        container = open();
        repository = std::make_shared<LocalDeckRepository>(container->mainContext(), scope);
        int number = 0;
        for (int d = 0; d < searchDeckCount; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            QList<Flashcard> cards;
            cards.reserve(searchCardsPerDeck);
            for (int c = 0; c < searchCardsPerDeck; ++c)
                cards.append(benchCard(deck.id, number++));
            repository->createDeckWithCards(deck, cards);
            if (d == 0)
                firstCard = cards.front();
        }
    }
};

SearchBenchStoredLibrary &searchBenchStoredLibrary()
{
    static SearchBenchStoredLibrary library;
    return library;
}

// Without an index every search reads every deck's cards, as each search did before the index; without
// the stored texts the index is filled from the loaded cards.
UniversalSearchUseCase storedSearch(std::shared_ptr<UniversalSearchCardIndex> index, bool readsStoredTexts = false)
{
    SearchBenchStoredLibrary &library = searchBenchStoredLibrary();
    const std::shared_ptr<LocalDeckRepository> &repository = library.repository;
    UniversalSearchUseCase::DeckTexts texts;
    if (readsStoredTexts) {
        texts = [context = library.container->mainContext(), scope = library.scope.selectedScopeId()](
                    const QUuid &deckID) mutable { return readSearchCardTexts(context, scope, deckID); };
    }
    return UniversalSearchUseCase(repository, std::make_shared<InMemoryStudyNoteRepository>(), std::move(index),
                                  [repository](const QUuid &deckID) { return repository->deckContentRevision(deckID); },
                                  std::move(texts));
}

// The palette's index after its first search: every later search reads only the decks that changed.
const UniversalSearchUseCase &warmStoredSearch()
{
    static const UniversalSearchUseCase search = [] {
        UniversalSearchUseCase made = storedSearch(std::make_shared<UniversalSearchCardIndex>(), true);
        (void)made.execute(QStringLiteral("photosynthesis"), UniversalSearchUseCase::groupLimit);
        return made;
    }();
    return search;
}

void runSearchOver(benchmark::State &state, const UniversalSearchUseCase &search, const QString &raw, qsizetype limit)
{
    qsizetype hits = 0;
    for (auto _ : state) {
        const UniversalSearchResults results = search.execute(raw, limit);
        hits = results.cards.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["cardHits"] = static_cast<double>(hits);
}

void runSearch(benchmark::State &state, const QString &raw, qsizetype limit)
{
    runSearchOver(state, searchOverLargeLibrary(), raw, limit);
}

// Every card matches: the first page comes from the first deck.
void BM_UniversalSearch_First20_Dense(benchmark::State &state)
{
    runSearch(state, QStringLiteral("question"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_First20_Dense)->Unit(benchmark::kMillisecond);

// One card in a thousand matches: the first page needs about 20,000 cards.
void BM_UniversalSearch_First20_Sparse(benchmark::State &state)
{
    runSearch(state, QStringLiteral("Mitochondria"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_First20_Sparse)->Unit(benchmark::kMillisecond);

// Exhaustion: no limit, so every one of the 100,000 cards is read.
void BM_UniversalSearch_Exhaustion_Sparse(benchmark::State &state)
{
    runSearch(state, QStringLiteral("mitochondria"), std::numeric_limits<qsizetype>::max());
}
BENCHMARK(BM_UniversalSearch_Exhaustion_Sparse)->Unit(benchmark::kMillisecond);

void BM_UniversalSearch_Exhaustion_NoMatch(benchmark::State &state)
{
    runSearch(state, QStringLiteral("photosynthesis"), std::numeric_limits<qsizetype>::max());
}
BENCHMARK(BM_UniversalSearch_Exhaustion_NoMatch)->Unit(benchmark::kMillisecond);

// A deck filter loads the cards of one deck only.
void BM_UniversalSearch_DeckFilter(benchmark::State &state)
{
    runSearch(state, QStringLiteral("deck:\"Deck 199\" photosynthesis"), std::numeric_limits<qsizetype>::max());
}
BENCHMARK(BM_UniversalSearch_DeckFilter)->Unit(benchmark::kMillisecond);

// What the palette waits for over the stored library: one card in a thousand matches, so the first
// page of 20 hits lies 20,000 cards in; a word no card holds reads all 100,000. Each without the
// index (the baseline: every deck read at every search), with the index kept from earlier searches,
// and the first search of a run, which fills the index.
void BM_UniversalSearch_Stored_First20_Sparse_NoIndex(benchmark::State &state)
{
    runSearchOver(state, storedSearch({}), QStringLiteral("Mitochondria"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_Stored_First20_Sparse_NoIndex)->Unit(benchmark::kMillisecond);

void BM_UniversalSearch_Stored_First20_NoMatch_NoIndex(benchmark::State &state)
{
    runSearchOver(state, storedSearch({}), QStringLiteral("photosynthesis"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_Stored_First20_NoMatch_NoIndex)->Unit(benchmark::kMillisecond);

void BM_UniversalSearch_Stored_First20_Sparse_Indexed(benchmark::State &state)
{
    runSearchOver(state, warmStoredSearch(), QStringLiteral("Mitochondria"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_Stored_First20_Sparse_Indexed)->Unit(benchmark::kMillisecond);

void BM_UniversalSearch_Stored_First20_NoMatch_Indexed(benchmark::State &state)
{
    runSearchOver(state, warmStoredSearch(), QStringLiteral("photosynthesis"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_Stored_First20_NoMatch_Indexed)->Unit(benchmark::kMillisecond);

// The baseline of the first search: the index filled from the loaded cards of every deck.
void BM_UniversalSearch_Stored_FirstSearchFillsTheIndex(benchmark::State &state)
{
    for (auto _ : state) {
        const UniversalSearchUseCase search = storedSearch(std::make_shared<UniversalSearchCardIndex>());
        benchmark::DoNotOptimize(search.execute(QStringLiteral("photosynthesis"), UniversalSearchUseCase::groupLimit));
    }
}
BENCHMARK(BM_UniversalSearch_Stored_FirstSearchFillsTheIndex)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// The first search after opening the store, as the palette makes it off the main thread: a store
// container opened afresh on the stored library, an empty index, and a word no card holds, so every
// deck's stored texts are read (shared with the helper threads the palette's search takes, or read on
// one thread), then searched.
void runFirstSearchAfterOpening(benchmark::State &state, int helpers)
{
    const SearchBenchStoredLibrary &library = searchBenchStoredLibrary();
    QThreadPool pool;
    const CancellationToken cancellation;
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<store::ModelContainer> container = library.open();
        store::ModelContext context = container->newContext();
        LocalDataScopeProvider provider(LocalDataScope::account(QStringLiteral("search-bench")));
        PinnedScope scope{context, provider, cancellation, container, pool};
        state.ResumeTiming();
        const UniversalSearchUseCase search = pinnedUniversalSearch(
            scope, std::make_shared<InMemoryStudyNoteRepository>(), std::make_shared<UniversalSearchCardIndex>());
        fillSearchIndexPinned(scope, search, helpers);
        benchmark::DoNotOptimize(search.execute(QStringLiteral("photosynthesis"), UniversalSearchUseCase::groupLimit));
    }
}

void BM_UniversalSearch_Stored_FirstSearchAfterOpeningTheStore(benchmark::State &state)
{
    runFirstSearchAfterOpening(state, searchIndexFillHelpers());
}
BENCHMARK(BM_UniversalSearch_Stored_FirstSearchAfterOpeningTheStore)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));

void BM_UniversalSearch_Stored_FirstSearchAfterOpeningTheStore_OneThread(benchmark::State &state)
{
    runFirstSearchAfterOpening(state, 0);
}
BENCHMARK(BM_UniversalSearch_Stored_FirstSearchAfterOpeningTheStore_OneThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(10));

// The one-off cost of the search texts for a library stored before them: the open that makes their
// table's rows from the 100,000 card rows, and the fill after it that works the texts out (the open
// alone, what the opener waits for, as open_ms).
void BM_UniversalSearch_Stored_OpenFillsTheSearchTexts(benchmark::State &state)
{
    const SearchBenchStoredLibrary &library = searchBenchStoredLibrary();
    double openMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)library.open(false);
        state.ResumeTiming();
        QElapsedTimer opening;
        opening.start();
        const std::shared_ptr<store::ModelContainer> container = library.open();
        openMilliseconds += double(opening.nsecsElapsed()) / 1e6;
        container->startDerivedFill();
        if (!container->waitForDerivedFill(std::chrono::minutes(5)))
            state.SkipWithError("the search texts were not filled");
    }
    state.counters["open_ms"] = openMilliseconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_UniversalSearch_Stored_OpenFillsTheSearchTexts)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(2));

// An edit of one card's text in the stored library of 100,000 cards: its note's document is written,
// and the triggers find the note's cards to move their deck's revision and renew their search texts.
void BM_UniversalSearch_Stored_NoteEdit(benchmark::State &state)
{
    SearchBenchStoredLibrary &library = searchBenchStoredLibrary();
    Flashcard card = library.firstCard;
    int edit = 0;
    for (auto _ : state) {
        card.document = CardContentDocument::fromLegacySides(
            CardSide::withText(QStringLiteral("Edited question %1").arg(++edit)), CardSide::withText(QStringLiteral("A")));
        library.repository->updateFlashcard(card);
    }
}
BENCHMARK(BM_UniversalSearch_Stored_NoteEdit)->Unit(benchmark::kMillisecond);

} // namespace

