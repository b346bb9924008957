// The deck repository at 100k cards in 500 decks, each figure beside the in-memory twin and raw
// SQLite in the same run: opening the store to the home figures (the deck summaries), reading the
// scheduling view a 2,000-card deck's session is built from, importing a deck of 2,500 to 100,000
// cards in one save (two outbox rows a card) against prepared inserts of the same rows in one
// transaction, and saving an edited card as the card editor does.
#include "BenchStore.h"

#include "Library/InMemoryDeckRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "BenchScale.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <utility>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::bench;

namespace {

constexpr int deckBenchDecks = 500;
const int deckBenchSessionCards = benchSize(2'000);
const int deckBenchCardsPerDeck = benchSize(196, 2); // the other 499 decks: 99,804 cards in all
const int deckBenchLibraryCards = deckBenchSessionCards + (deckBenchDecks - 1) * deckBenchCardsPerDeck;
const QString &deckBenchScope = benchStoreScope;
constexpr auto deckBenchNow = benchStoreNow;
constexpr auto deckBenchSchema = benchStoreSchema;
constexpr auto deckBenchOptions = benchStoreOptions;

Flashcard deckBenchCard(const QUuid &deckID, int i)
{
    CardSide front;
    front.blocks.push_back(CardContentBlock::text(QStringLiteral("Question %1").arg(i)));
    CardSide back;
    back.blocks.push_back(CardContentBlock::text(QStringLiteral("Answer %1").arg(i)));
    ReviewState state;
    if (i % 3 != 0) {
        state.repetitions = 2;
        state.intervalDays = i % 40;
        state.lastReviewedAt = deckBenchNow().addDays(-(i % 30));
        state.dueDate = deckBenchNow().addDays(i % 11 - 5);
    }
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic, CardContentDocument::fromLegacySides(front, back), {}, state);
}

Deck deckBenchDeck(int i)
{
    return Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Deck %1").arg(i), QString(),
                      QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
}

// One library on file and in the twin, filled once.
struct DeckBenchLibrary {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Tavrel.store"));
    InMemoryDeckRepository twin{deckBenchNow};
    QUuid sessionDeck;

    DeckBenchLibrary()
    {
        auto container = store::ModelContainer::open(store::StoreLocation::file(path), deckBenchSchema(), nullptr,
                                                     deckBenchOptions());
        FixedSelectedScope scope(deckBenchScope);
        LocalDeckRepository::Collaborators with;
        with.now = deckBenchNow;
        LocalDeckRepository repository(container->mainContext(), scope, with);
        for (int d = 0; d < deckBenchDecks; ++d) {
            const Deck deck = deckBenchDeck(d);
            QList<Flashcard> cards;
            const int count = d == 0 ? deckBenchSessionCards : deckBenchCardsPerDeck;
            for (int i = 0; i < count; ++i)
                cards.append(deckBenchCard(deck.id, d * 1000 + i));
            repository.createDeckWithCards(deck, cards);
            twin.createDeckWithCards(deck, cards);
            if (d == 0)
                sessionDeck = deck.id;
        }
    }
};

DeckBenchLibrary &deckBenchLibrary()
{
    static DeckBenchLibrary library;
    return library;
}

using DeckBenchRaw = BenchRawDatabase;

// ---- Opening the store to the home figures.

void BM_DeckHomeFiguresCold_Stored(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    for (auto _ : state) {
        auto container = store::ModelContainer::open(store::StoreLocation::file(library.path), deckBenchSchema(),
                                                     nullptr, deckBenchOptions());
        FixedSelectedScope scope(deckBenchScope);
        LocalDeckRepository::Collaborators with;
        with.now = deckBenchNow;
        LocalDeckRepository repository(container->mainContext(), scope, with);
        benchmark::DoNotOptimize(repository.deckSummaries());
    }
}
BENCHMARK(BM_DeckHomeFiguresCold_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

void BM_DeckHomeFiguresWarm_Stored(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    auto container = store::ModelContainer::open(store::StoreLocation::file(library.path), deckBenchSchema(), nullptr,
                                                 deckBenchOptions());
    FixedSelectedScope scope(deckBenchScope);
    LocalDeckRepository::Collaborators with;
    with.now = deckBenchNow;
    LocalDeckRepository repository(container->mainContext(), scope, with);
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.deckSummaries());
}
BENCHMARK(BM_DeckHomeFiguresWarm_Stored)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

void BM_DeckHomeFigures_Twin(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(library.twin.deckSummaries());
}
BENCHMARK(BM_DeckHomeFigures_Twin)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// The five counts of every deck in one grouped read, by hand.
void BM_DeckHomeFigures_RawSQLite(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    DeckBenchRaw raw(library.path);
    sqlite3_stmt *s = benchPrepare(raw.db, R"(SELECT c."deckId", count(*), count(r."_pk"),
                          sum(r."lastReviewedAt" IS NOT NULL AND r."intervalDays" >= 21),
                          sum(r."lastReviewedAt" IS NOT NULL AND r."intervalDays" < 21),
                          sum(r."_pk" IS NOT NULL AND (r."dueDate" IS NULL OR r."dueDate" <= ?2))
                          FROM "PersistedFlashcard" c LEFT JOIN "PersistedReviewState" r
                          ON r."card" = c."_pk" AND r."scopeId" = ?1
                          WHERE c."scopeId" = ?1 GROUP BY c."deckId")");
    const QByteArray scope = deckBenchScope.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, deckBenchNow().toMSecsSinceEpoch() * 1000);
        std::int64_t sum = 0;
        std::int64_t decks = 0;
        while (benchStepRow(s)) {
            sum += sqlite3_column_int64(s, 1);
            ++decks;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(sum);
        benchExpectCount("home figures: decks", decks, deckBenchDecks);
        benchExpectCount("home figures: cards", sum, deckBenchLibraryCards);
    }
    sqlite3_finalize(s);
}
BENCHMARK(BM_DeckHomeFigures_RawSQLite)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// ---- The scheduling view of a 2,000-card deck, from which a session is built.

void BM_DeckSessionRead_Stored(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    auto container = store::ModelContainer::open(store::StoreLocation::file(library.path), deckBenchSchema(), nullptr,
                                                 deckBenchOptions());
    FixedSelectedScope scope(deckBenchScope);
    LocalDeckRepository repository(container->mainContext(), scope);
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.cardSchedulingStates(library.sessionDeck));
}
BENCHMARK(BM_DeckSessionRead_Stored)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// The first read of a repository, which finds nothing kept: the cards and states read and decoded.
void BM_DeckSessionRead_StoredFirstRead(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    auto container = store::ModelContainer::open(store::StoreLocation::file(library.path), deckBenchSchema(), nullptr,
                                                 deckBenchOptions());
    FixedSelectedScope scope(deckBenchScope);
    for (auto _ : state) {
        LocalDeckRepository repository(container->mainContext(), scope);
        benchmark::DoNotOptimize(repository.cardSchedulingStates(library.sessionDeck));
    }
}
BENCHMARK(BM_DeckSessionRead_StoredFirstRead)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

void BM_DeckSessionRead_Twin(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(library.twin.cardSchedulingStates(library.sessionDeck));
}
BENCHMARK(BM_DeckSessionRead_Twin)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

void BM_DeckSessionRead_RawSQLite(benchmark::State &state)
{
    auto &library = deckBenchLibrary();
    DeckBenchRaw raw(library.path);
    sqlite3_stmt *s = benchPrepare(raw.db, R"(SELECT c."id", c."memoryUnitId", c."typeRaw", c."tagsData", c."schedulerStateData",
                          r."repetitions", r."intervalDays", r."easeFactor", r."lapses", r."lastReviewedAt", r."dueDate"
                          FROM "PersistedFlashcard" c LEFT JOIN "PersistedReviewState" r ON r."card" = c."_pk"
                          WHERE c."scopeId" = ?1 AND c."deckId" = ?2 ORDER BY c."order")");
    const QByteArray scope = deckBenchScope.toUtf8();
    const QByteArray deck = library.sessionDeck.toRfc4122();
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
        sqlite3_bind_blob(s, 2, deck.constData(), int(deck.size()), SQLITE_STATIC);
        std::int64_t bytes = 0;
        std::int64_t cards = 0;
        while (benchStepRow(s)) {
            bytes += sqlite3_column_bytes(s, 4) + sqlite3_column_int64(s, 6);
            ++cards;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(bytes);
        benchExpectCount("session read: cards", cards, deckBenchSessionCards);
    }
    sqlite3_finalize(s);
}
BENCHMARK(BM_DeckSessionRead_RawSQLite)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// ---- Importing a deck in one save: createDeckWithCards, as the interchange and foreign-format
// imports write, against the same rows by hand.

struct DeckBenchImport {
    Deck deck = deckBenchDeck(0);
    QList<Flashcard> cards;
    explicit DeckBenchImport(int count)
    {
        for (int i = 0; i < count; ++i)
            cards.append(deckBenchCard(deck.id, i));
    }
};

void deckBenchImportCounters(benchmark::State &state)
{
    state.counters["cards"] = double(state.range(0));
    state.counters["per_card"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DeckImport_Stored(benchmark::State &state)
{
    const DeckBenchImport import(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BenchDeckStore target(dir.filePath("Tavrel.store"));
        state.ResumeTiming();
        target.repository->createDeckWithCards(import.deck, import.cards);
        // Each side is timed until its store is closed with every row in the file: the store's
        // commit leaves copying its log back to a thread of its own, which the close waits for,
        // while the hand-written commit copies the log itself.
    }
    deckBenchImportCounters(state);
}

// The rows an import of `count` cards through the repository left in its store, read once: the deck,
// the cards, their notes, review states and outbox rows (parents first), and the search texts its
// batch derived, which a writer by hand would have worked out ahead as the repository does.
struct DeckBenchImportRows {
    BenchStoredRows rows;
    BenchStoredRows searchTexts;
    qsizetype cards = 0;

    explicit DeckBenchImportRows(const DeckBenchImport &import) : cards(import.cards.size())
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tavrel.store"));
        {
            BenchDeckStore source(path);
            source.repository->createDeckWithCards(import.deck, import.cards);
        }
        rows = BenchStoredRows::read(path, dir.path());
        searchTexts = BenchStoredRows::readTable(path, QString::fromLatin1(CardSearchTextTable::name));
        benchExpectCount("import rows: search texts", sqlite3_int64(searchTexts.rowCount()), cards);
    }
};

// The baseline's store opened as the application opens it: the deck with every card, each card with
// its search text and scheduling row, two outbox rows a card.
void deckBenchExpectOpens(const QString &path, const DeckBenchImport &import)
{
    const qsizetype cards = import.cards.size();
    {
        BenchRawDatabase raw(path);
        benchExpectTableRows(raw.db, "PersistedDeck", 1);
        benchExpectTableRows(raw.db, "PersistedFlashcard", cards);
        benchExpectTableRows(raw.db, "PersistedNote", cards);
        benchExpectTableRows(raw.db, "PersistedReviewState", cards);
        benchExpectTableRows(raw.db, "PersistedContentOutboxEntry", 2 * cards + 1);
        benchExpectCount("search texts",
                         benchScalar(raw.db, "SELECT count(*) FROM \"_tavrel_derived_cardSearchText\" WHERE searchText IS "
                                             "NOT NULL AND length(searchText) > 0"),
                         cards);
        benchExpectTableRows(raw.db, "_tavrel_derived_cardSchedulingState", cards);
    }
    BenchDeckStore opened(path);
    const QList<Deck> decks = opened.repository->deckSummaries();
    benchExpectCount("opened: decks", decks.size(), 1);
    benchExpectCount("opened: cards", decks.front().cardCount(), cards);
}

// The same rows as the repository's import (copied from one: the same bytes and ids, each outbox row
// with a mutation id made as it is written by the fast generator), with one prepared insert per table
// in one transaction, card by card as the repository writes them (its note, the card, its state, its
// search text and the outbox rows), on the same tables, indexes and triggers, the scheduling rows
// derived when it ends as the repository's batch derives them.
void BM_DeckImport_RawSQLite(benchmark::State &state)
{
    const DeckBenchImport import(int(state.range(0)));
    const DeckBenchImportRows written(import);
    const QString searchTextTable = QString::fromLatin1(CardSearchTextTable::name);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("Tavrel.store");
        auto fresh = BenchRawDatabase::freshStore(path);
        BenchRawDatabase &raw = *fresh;
        state.ResumeTiming();
        raw.beginBatch(written.cards);
        {
            BenchTableInserts inserts(raw, written.rows);
            BenchTableInserts texts(raw, written.searchTexts);
            if (!inserts.failure().isEmpty() || !texts.failure().isEmpty()) {
                state.SkipWithError((inserts.failure() + texts.failure()).toStdString().c_str());
                break;
            }
            for (std::size_t t = 0; t < inserts.tableCount(); ++t) {
                if (inserts.table(t).name == QLatin1String("PersistedContentOutboxEntry"))
                    inserts.makeFreshIdentifiers(t, QStringLiteral("clientMutationId"));
            }
            // Each table's rows spread over the cards, a parent's ahead of its children.
            const auto through = [&](const BenchStoredRows::Table &table, qsizetype card) {
                return (table.rows.size() * std::size_t(card + 1) + std::size_t(written.cards) - 1)
                       / std::size_t(written.cards);
            };
            for (qsizetype card = 0; card < written.cards; ++card) {
                for (std::size_t t = 0; t < inserts.tableCount(); ++t) {
                    if (!inserts.insertUpTo(t, through(inserts.table(t), card)))
                        benchSQLiteFailed(raw.db, inserts.failure().toUtf8().constData());
                }
                if (!texts.insertUpTo(0, through(texts.table(0), card)))
                    benchSQLiteFailed(raw.db, texts.failure().toUtf8().constData());
            }
            inserts.expectEveryRowInserted();
            texts.expectEveryRowInserted();
        }
        if (const QString failure = raw.commitBatch({searchTextTable}); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        // Closed within the timing, as the stored side's store is (see BM_DeckImport_Stored).
        fresh.reset();
        state.PauseTiming();
        if (!std::exchange(checked, true))
            deckBenchExpectOpens(path, import);
        state.ResumeTiming();
    }
    deckBenchImportCounters(state);
}

// Each size runs the stored import and then the raw one, so that each pair's ratio is taken minutes,
// not a quarter of an hour, apart on a machine whose speed drifts.
void deckBenchImportSizes()
{
    for (const int cards : {2'500, 10'000, 60'000, 100'000}) {
        benchmark::RegisterBenchmark("BM_DeckImport_Stored", BM_DeckImport_Stored)
            ->Arg(benchSize(cards))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));
        benchmark::RegisterBenchmark("BM_DeckImport_RawSQLite", BM_DeckImport_RawSQLite)
            ->Arg(benchSize(cards))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));
    }
}
[[maybe_unused]] const int deckBenchImportRegistered = (deckBenchImportSizes(), 0);

// ---- Saving an edited card as the card editor does: its baseline read, then the card with a new
// text and tag list written and staged (card and note), in a deck of 2,000 cards with their outbox rows.

void BM_DeckCardEdit_Stored(benchmark::State &state)
{
    const DeckBenchImport import(deckBenchSessionCards);
    QTemporaryDir dir;
    BenchDeckStore target(dir.filePath("Tavrel.store"));
    LocalDeckRepository &repository = *target.repository;
    repository.createDeckWithCards(import.deck, import.cards);
    int edit = 0;
    for (auto _ : state) {
        Flashcard card = import.cards[edit % import.cards.size()];
        CardSide front;
        front.blocks.push_back(CardContentBlock::text(QStringLiteral("Edited %1").arg(edit)));
        card.document = CardContentDocument::fromLegacySides(front, front);
        card.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("edit%1").arg(edit))};
        ++edit;
        const auto baseline = repository.editBaseline(card.id);
        repository.updateCard(card, baseline);
    }
}
BENCHMARK(BM_DeckCardEdit_Stored)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

} // namespace
