// The object store against raw SQLite doing the same work on the same table layout, in one
// run: a bulk insert in one save, a filtered and sorted fetch, and the latency of saving one
// row with the durability setting the stores use (WAL, synchronous=NORMAL).
#include "ObjectStore/ModelContainer.h"

#include "BenchSQLite.h"
#include "BenchScale.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tavrel::store;
using namespace tavrel::bench;

namespace {

// The row count of both bulk insert benchmarks and the item count they report. The constants here
// are set up in order of declaration, and fetchPredicate below reads fetchRows, so it has to stay
// after it.
const int bulkRows = tavrel::bench::benchSize(100'000);
// The fetch benchmarks' matching rows, among half as many again that do not match.
const int fetchRows = tavrel::bench::benchSize(100'000);

// Built once, on the first call, and then shared, so a call inside a timed loop costs a copied
// pointer and not a new schema. The order of the properties matters: makeRecord and
// fetchRepeatedly address them by index, with id at 0, order at 2 and flagged at 5.
std::shared_ptr<const Schema> itemSchema()
{
    using namespace properties;
    static const auto schema = Schema::make({1, 0, 0}, {{"Item", {
        uuid("id").unique(),
        text("title"),
        int64("order"),
        real("score"),
        instant("createdAt"),
        boolean("flagged"),
    }}});
    return schema;
}

// The layout the store gives the entity above.
constexpr const char *rawTable =
    "CREATE TABLE \"Item\" (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"id\" BLOB NOT NULL UNIQUE, "
    "\"title\" TEXT NOT NULL, \"order\" INTEGER NOT NULL, \"score\" REAL NOT NULL, \"createdAt\" INTEGER NOT NULL, "
    "\"flagged\" INTEGER NOT NULL)";
// The NULL for _pk lets SQLite assign the key, so the placeholders start at id: parameter 1 is id
// and parameter 6 is flagged, as rawInsertItem binds them.
constexpr const char *rawInsert =
    "INSERT INTO \"Item\" (\"_pk\", \"id\", \"title\", \"order\", \"score\", \"createdAt\", \"flagged\") VALUES (NULL, ?, ?, ?, ?, ?, ?)";

// One row in plain C++ types, the common input of both sides: makeRecord turns it into a store
// record and rawInsertItem binds it to a statement.
struct Item {
    QUuid id;
    QString title;
    std::int64_t order;
    double score;
    Instant createdAt;
    bool flagged;
};

// Each item depends on k = i + offset, apart from its random id and the base time. The inserts
// need the ids to be distinct, as the column is unique.
std::vector<Item> makeItems(int n, int offset = 0)
{
    std::vector<Item> items;
    items.reserve(std::size_t(n));
    const Instant base = instantNow();
    for (int i = 0; i < n; ++i) {
        const int k = i + offset;
        // Multiplying by 7919 modulo 100,003 scatters the titles, so insertion order is not title
        // order and a sort has work to do: k = 1 gives 7919 and k = 13 gives 102,947 - 100,003 =
        // 2944. Titles repeat after 100,003 items, so k = 0 and k = 100,003 tie and the second
        // sort key decides. The product has to fit an int, which holds for k up to 271,181.
        items.push_back({QUuid::createUuid(), QStringLiteral("Item title %1").arg((k * 7919) % 100'003), k, k * 0.5,
                         base + std::chrono::microseconds(k), k % 3 == 0});
    }
    return items;
}

void bindUuid(sqlite3_stmt *s, int i, const QUuid &u)
{
    const QByteArray b = u.toRfc4122();
    // SQLITE_TRANSIENT makes SQLite copy the 16 bytes now, because the byte array is gone when
    // this function returns and the statement is stepped later.
    sqlite3_bind_blob(s, i, b.constData(), 16, SQLITE_TRANSIENT);
}

// Opens or creates the file and hands the connection to the caller, who has to close it. NOMUTEX
// leaves out SQLite's own lock on the connection, so one thread at a time may use it.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    benchExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
    return db;
}

// Binds all six parameters on each call, so nothing from the row before carries over, and resets
// the statement for the next one. A failed step ends the process, since a figure over partly
// inserted rows would mean nothing.
void rawInsertItem(sqlite3_stmt *s, const Item &item)
{
    bindUuid(s, 1, item.id);
    // The length is in bytes, two for each UTF-16 unit: "Item title 7" has 12 units and so 24
    // bytes. SQLITE_STATIC avoids a copy and is valid because the item outlives the step below.
    sqlite3_bind_text16(s, 2, item.title.utf16(), int(item.title.size() * 2), SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, item.order);
    sqlite3_bind_double(s, 4, item.score);
    sqlite3_bind_int64(s, 5, item.createdAt.time_since_epoch().count());
    sqlite3_bind_int(s, 6, item.flagged);
    if (sqlite3_step(s) != SQLITE_DONE)
        std::abort();
    sqlite3_reset(s);
}

Record makeRecord(const std::shared_ptr<const Schema> &schema, const Item &item)
{
    // Property indexes, as a typed record class would use them.
    Record r = Record::create(schema, u"Item");
    // These indexes follow the order of the properties in itemSchema; a property added or moved
    // there has to be matched here.
    r.set(0, item.id);
    r.set(1, item.title);
    r.set(2, item.order);
    r.set(3, item.score);
    r.set(4, item.createdAt);
    r.set(5, item.flagged);
    return r;
}

void BM_ObjectStoreInsert100kOneSave(benchmark::State &state)
{
    // Made once, outside the timing. The same ids can go in on each iteration because each one
    // opens a new, empty store.
    const auto items = makeItems(bulkRows);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto container = ModelContainer::open(StoreLocation::file(dir.filePath("s.store")), itemSchema());
        ModelContext context = container->mainContext();
        state.ResumeTiming();
        // Building the record is timed along with the insert, as a caller with its own values
        // would pay for both.
        for (const auto &item : items)
            context.insert(makeRecord(itemSchema(), item));
        context.save();
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bulkRows);
}
BENCHMARK(BM_ObjectStoreInsert100kOneSave)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(2.0));

void BM_ObjectStoreRawSqliteInsert100kOneSave(benchmark::State &state)
{
    const auto items = makeItems(bulkRows);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = openRaw(dir.filePath("raw.sqlite"));
        benchExec(db, rawTable);
        sqlite3_stmt *s = benchPrepare(db, rawInsert);
        state.ResumeTiming();
        // One transaction around all the rows matches the single save on the store's side. With a
        // commit for each row the figure would measure commits and not inserts.
        benchExec(db, "BEGIN IMMEDIATE");
        for (const auto &item : items)
            rawInsertItem(s, item);
        benchExec(db, "COMMIT");
        state.PauseTiming();
        // Checked with the clock stopped, so the count query does not add to the baseline.
        benchExpectTableRows(db, "Item", bulkRows);
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(s);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bulkRows);
}
BENCHMARK(BM_ObjectStoreRawSqliteInsert100kOneSave)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(2.0));

// 150,000 rows of which 100,000 match `order` in a range; sorted by title, then order.
struct FetchFixture {
    // Declared first because path is made from it, and because members are destroyed in reverse:
    // the container is released before the directory is removed.
    QTemporaryDir dir;
    QString path = dir.filePath("fetch.store");
    std::shared_ptr<ModelContainer> container;
    FetchFixture()
    {
        container = ModelContainer::open(StoreLocation::file(path), itemSchema());
        ModelContext context = container->mainContext();
        for (const auto &item : makeItems(fetchRows + fetchRows / 2))
            context.insert(makeRecord(itemSchema(), item));
        context.save();
    }
};
// Both ends are included. With 100,000 rows the range is 25,000 to 124,999, exactly 100,000
// values, inside the 0 to 149,999 that the fixture inserts. The raw fetch binds the same two
// bounds.
const Predicate fetchPredicate = Predicate::between("order", fetchRows / 4, fetchRows / 4 + fetchRows - 1);
// The final _pk gives rows that tie on title and order a fixed sequence. The column order is what
// the reading loop counts on, from _pk at 0 to flagged at 6.
constexpr const char *rawFetch =
    "SELECT \"_pk\", \"id\", \"title\", \"order\", \"score\", \"createdAt\", \"flagged\" FROM \"Item\" "
    "WHERE (\"order\" >= ? AND \"order\" <= ?) ORDER BY \"title\" ASC, \"order\" ASC, \"_pk\"";

// The shared body of the store's fetch benchmarks, which differ in their sort keys alone. The
// fixture is filled before the timed loop, and the fetch runs in a new context, not in the one
// that inserted the rows.
void fetchRepeatedly(benchmark::State &state, const FetchRequest &request)
{
    FetchFixture fixture;
    ModelContext context = fixture.container->newContext();
    for (auto _ : state) {
        auto rows = context.fetch(request);
        if (rows.size() != std::size_t(fetchRows))
            state.SkipWithError("wrong row count");
        // Touch every value, as a caller mapping rows to domain values would.
        std::int64_t sum = 0;
        for (const auto &r : rows)
            sum += r.value(2).getIf<std::int64_t>() ? 1 : 0;
        // Uses the sum, so the compiler cannot drop the loop that reads the rows.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * fetchRows);
}

void BM_ObjectStoreFetch100kPredicateSort(benchmark::State &state)
{
    fetchRepeatedly(state, {"Item", fetchPredicate, {{"title"}, {"order"}}, {}});
}
BENCHMARK(BM_ObjectStoreFetch100kPredicateSort)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(2.0));

// The same rows sorted by title in the user's locale (case-insensitive, digits as numbers),
// against the binary sort above.
void BM_ObjectStoreFetch100kPredicateLocalizedSort(benchmark::State &state)
{
    fetchRepeatedly(state, {"Item", fetchPredicate, {{"title", true, SortKey::Comparison::localizedStandard}, {"order"}}, {}});
}
BENCHMARK(BM_ObjectStoreFetch100kPredicateLocalizedSort)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(2.0));

void BM_ObjectStoreRawSqliteFetch100kPredicateSort(benchmark::State &state)
{
    FetchFixture fixture;
    // A second connection to the file the fixture's store wrote, so both sides fetch from the same
    // kind of table with the same rows. The fixture has to stay alive while it is open, since it
    // owns the directory.
    sqlite3 *db = openRaw(fixture.path);
    sqlite3_stmt *s = benchPrepare(db, rawFetch);
    for (auto _ : state) {
        struct Row {
            std::int64_t pk;
            Item item;
        };
        std::vector<Row> rows;
        sqlite3_bind_int64(s, 1, fetchRows / 4);
        sqlite3_bind_int64(s, 2, fetchRows / 4 + fetchRows - 1);
        while (benchStepRow(s)) {
            Row r;
            r.pk = sqlite3_column_int64(s, 0);
            // The pointers SQLite returns hold until the next step or reset, so id and title are
            // copied into the row's own values here.
            r.item.id = QUuid::fromRfc4122(QByteArrayView(static_cast<const char *>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1)));
            r.item.title = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2));
            r.item.order = sqlite3_column_int64(s, 3);
            r.item.score = sqlite3_column_double(s, 4);
            r.item.createdAt = Instant(std::chrono::microseconds(sqlite3_column_int64(s, 5)));
            r.item.flagged = sqlite3_column_int(s, 6) != 0;
            rows.push_back(std::move(r));
        }
        // Without the reset, binding the bounds on the next iteration would fail, because SQLite
        // refuses to bind to a statement that is still in use.
        sqlite3_reset(s);
        if (rows.size() != std::size_t(fetchRows))
            state.SkipWithError("wrong row count");
        std::int64_t sum = 0;
        for (const auto &r : rows)
            sum += r.item.order >= 0 ? 1 : 0;
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * fetchRows);
}
BENCHMARK(BM_ObjectStoreRawSqliteFetch100kPredicateSort)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(2.0));

// Sorts the caller's samples in place and reports two of them. With 5,000 samples, p50 is the one
// at index 2500 and p99 the one at index 4950; a single sample serves as both. With none it adds
// no counters, as there is no element to read.
void reportPercentiles(benchmark::State &state, std::vector<double> &samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

using Clock = std::chrono::steady_clock;

void BM_ObjectStoreSingleRowSave(benchmark::State &state)
{
    QTemporaryDir dir;
    auto container = ModelContainer::open(StoreLocation::file(dir.filePath("latency.store")), itemSchema());
    ModelContext context = container->mainContext();
    // One item for each iteration, made beforehand so that creating ids and titles is not part of
    // a sample. The index i stays in range because the loop runs max_iterations times.
    const auto items = makeItems(int(state.max_iterations));
    std::vector<double> samples;
    samples.reserve(items.size());
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        context.insert(makeRecord(itemSchema(), items[i++]));
        context.save();
        // The clock is read before push_back runs, so storing the sample is not in it.
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportPercentiles(state, samples);
}
// A fixed iteration count, not a minimum time, gives both latency benchmarks the same number of
// samples for their percentiles.
BENCHMARK(BM_ObjectStoreSingleRowSave)->Iterations(tavrel::bench::benchIterations(5000))->Unit(benchmark::kMicrosecond);

void BM_ObjectStoreRawSqliteSingleRowSave(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = openRaw(dir.filePath("latency.sqlite"));
    benchExec(db, rawTable);
    sqlite3_stmt *s = benchPrepare(db, rawInsert);
    const auto items = makeItems(int(state.max_iterations));
    std::vector<double> samples;
    samples.reserve(items.size());
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // A transaction for each row, to stand against one save for each row. The loop is inside
        // the clock readings from here to the commit.
        benchExec(db, "BEGIN IMMEDIATE");
        rawInsertItem(s, items[i++]);
        benchExec(db, "COMMIT");
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // i has counted the inserts, so this confirms that each timed transaction left its row.
    benchExpectTableRows(db, "Item", sqlite3_int64(i));
    sqlite3_finalize(s);
    sqlite3_close(db);
    reportPercentiles(state, samples);
}
BENCHMARK(BM_ObjectStoreRawSqliteSingleRowSave)->Iterations(tavrel::bench::benchIterations(5000))->Unit(benchmark::kMicrosecond);

} // namespace
