// Opening a 2.0.0 store of 100k cards (with their review states) and 1M review events: the scope
// stamping of the 2.0.0 to 2.1.0 stage as one statement per type, against the walk over every row
// (the baseline) in the same run, and the whole open to the current version. Then the repair that
// runs at every open, on a current store of 100k cards that need none.
//
// The fixtures are written once per run through the store's own API (one save each) into the run's
// temporary folder; every iteration migrates a fresh copy, copied outside the measured time.
#include "ObjectStore/Migration.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/LibraryRepair.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ScopeStampingFixtures.h"
#include "BenchScale.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <functional>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

// Keeps two fixture stores behind function-local statics: whichever benchmark asks first pays for
// the writing, and later callers get the same path back. The benchmarks that migrate go through
// freshVersion2Copy, because opening with the plan rewrites the file, while the repair benchmark
// reopens the one current store. Durations come from a steady clock and are handed over through
// SetIterationTime, so the registrations need UseManualTime; without it the copying and opening
// around the measured part would count too.
constexpr int migrationBenchDecks = 100;
const int migrationBenchCards = tavrel::bench::benchSize(100'000);
const int migrationBenchReviewEvents = tavrel::bench::benchSize(1'000'000);

QTemporaryDir &migrationBenchDir()
{
    // Created at the first call and removed with its contents when the process ends, so the paths
    // handed out stay valid for the whole run.
    static QTemporaryDir dir;
    return dir;
}

double migrationBenchSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Callers pass ++seed from one counter per fixture, so no two rows of a store share a seed. The
// fill runs first and columns a fixture cares about are set afterwards, which overrides the filled
// value.
store::Record migrationBenchRow(store::ModelContext &context, QStringView entity, std::int64_t seed)
{
    store::Record row = store::Record::create(context.schema(), entity);
    persistence::testing::fillRequiredAttributes(row, seed);
    return row;
}

// The 2.0.0 library: decks, cards with two small sides each, one review state per card, review
// events, a few study plans and daily goals.
const QString &version2FixturePath()
{
    // The lambda runs once, under the language's guarantee for static initialisation. If it
    // throws, the static stays uninitialised and the next call tries again.
    static const QString path = [] {
        const QString file = migrationBenchDir().filePath(QStringLiteral("version2.store"));
        const auto start = std::chrono::steady_clock::now();
        store::createStoreAtVersion(file, schemaOf(SchemaVersionName::v2), [](store::ModelContext &context) {
            std::int64_t seed = 0;
            std::vector<QUuid> decks;
            for (int i = 0; i < migrationBenchDecks; ++i) {
                store::Record deck = migrationBenchRow(context, u"PersistedDeck", ++seed);
                // The id is read back from the filled row, so it must be among the filled
                // attributes. Plans and cards then refer to the deck by this value.
                decks.push_back(*deck.get<QUuid>(u"id"));
                context.insert(deck);
                store::Record plan = migrationBenchRow(context, u"PersistedDeckStudyPlan", ++seed);
                plan.set(u"deckId", decks.back());
                context.insert(plan);
            }
            const QByteArray side = QByteArray(R"({"blocks":[{"kind":"text","text":"A question of ordinary length"}]})");
            for (int i = 0; i < migrationBenchCards; ++i) {
                store::Record card = migrationBenchRow(context, u"PersistedFlashcard", ++seed);
                // Cards go round the decks in turn: card 0 and card 100 both land in deck 0. At
                // 100,000 cards each of the 100 decks holds 1,000.
                card.set(u"deckId", decks[std::size_t(i % migrationBenchDecks)]);
                card.set(u"frontData", side);
                card.set(u"backData", side);
                context.insert(card);
                context.insert(migrationBenchRow(context, u"PersistedReviewState", ++seed));
            }
            for (int i = 0; i < migrationBenchReviewEvents; ++i)
                context.insert(migrationBenchRow(context, u"PersistedReviewEventRecord", ++seed));
            for (int i = 0; i < 3; ++i)
                context.insert(migrationBenchRow(context, u"PersistedDailyGoal", ++seed));
        });
        fprintf(stderr, "2.0.0 fixture written in %.1f s (%lld bytes)\n", migrationBenchSecondsSince(start),
                static_cast<long long>(QFile(file).size()));
        return file;
    }();
    return path;
}

QString freshVersion2Copy()
{
    const QString copy = migrationBenchDir().filePath(QStringLiteral("migrating.store"));
    // The log and shared-memory files of the previous iteration must go with the store, or SQLite
    // would find an old log beside the new copy. The store itself must go because QFile::copy
    // refuses to overwrite an existing file.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(copy + suffix);
    // The first call writes the fixture at this point, so callers start their clocks after this
    // function returns.
    if (!QFile::copy(version2FixturePath(), copy))
        throw std::runtime_error("cannot copy the 2.0.0 fixture");
    return copy;
}

// The stamping step alone: the 2.0.0 to 2.1.0 stage with the given step, timed inside the stage.
void stampScopesStage(benchmark::State &state, const std::function<void(store::ModelContext &)> &step)
{
    const auto &version2 = schemaOf(SchemaVersionName::v2);
    const auto &version2_1 = schemaOf(SchemaVersionName::v2_1);
    double stepSeconds = 0;
    // The stage runs inside ModelContainer::open, so its duration travels out through stepSeconds,
    // captured by reference. The plan is built once and passed by pointer, hence it is declared
    // outside the loop that opens the stores.
    const store::MigrationPlan plan({version2, version2_1}, {store::MigrationStage{version2, version2_1, [&](store::ModelContext &context) {
                                                                const auto start = std::chrono::steady_clock::now();
                                                                step(context);
                                                                stepSeconds = migrationBenchSecondsSince(start);
                                                            }}});
    for (auto _ : state) {
        const QString copy = freshVersion2Copy();
        const auto openStart = std::chrono::steady_clock::now();
        auto container = store::ModelContainer::open(store::StoreLocation::file(copy), version2_1, &plan);
        // Assigned, not added up: the counter reports the open of the last iteration, in
        // milliseconds, while the iteration time below holds the step alone.
        state.counters["stage_ms"] = migrationBenchSecondsSince(openStart) * 1000;
        state.SetIterationTime(stepSeconds);
    }
    // Decks and plans, cards and review states, events, then the three goals. At full size that is
    // 200 + 200,000 + 1,000,000 + 3 = 1,200,203 rows. Keep it in step with version2FixturePath.
    state.counters["rows"] = double(migrationBenchDecks * 2 + migrationBenchCards * 2 + migrationBenchReviewEvents + 3);
}

void BM_StampScopes_SetBased(benchmark::State &state) { stampScopesStage(state, stampScopes); }
void BM_StampScopes_RowWalkBaseline(benchmark::State &state)
{
    stampScopesStage(state, persistence::testing::stampScopesRowWalk);
}
// A set iteration count keeps the library from repeating until enough measured time has gathered,
// which matters as each iteration also copies the whole fixture unmeasured.
BENCHMARK(BM_StampScopes_SetBased)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));
BENCHMARK(BM_StampScopes_RowWalkBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(2));

// The whole open of the 2.0.0 store to the current version, as the application opens it.
void BM_OpenVersion2StoreToCurrent(benchmark::State &state)
{
    for (auto _ : state) {
        const QString copy = freshVersion2Copy();
        // Built anew in each iteration because the open below takes the options by move.
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        const auto start = std::chrono::steady_clock::now();
        auto container = store::ModelContainer::open(store::StoreLocation::file(copy), schemaOf(currentSchemaVersion),
                                                     &schemaMigrationPlan(), std::move(options));
        // The clock is read while the container is still open, so closing the store is left out of
        // the figure.
        state.SetIterationTime(migrationBenchSecondsSince(start));
    }
}
BENCHMARK(BM_OpenVersion2StoreToCurrent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(2));

// ---- The repair at open, on a current store whose 100k cards need none.

const QString &currentLibraryPath()
{
    static const QString path = [] {
        const QString file = migrationBenchDir().filePath(QStringLiteral("current.store"));
        const auto start = std::chrono::steady_clock::now();
        store::createStoreAtVersion(file, schemaOf(currentSchemaVersion), [](store::ModelContext &context) {
            std::int64_t seed = 0;
            std::vector<store::Record> decks;
            for (int i = 0; i < migrationBenchDecks; ++i) {
                store::Record deck = migrationBenchRow(context, u"PersistedDeck", ++seed);
                // Decks get their contract version here, and cards theirs below along with the
                // scheduler state. A null in either card column is what the count at the end of
                // the repair benchmark looks for.
                deck.set(u"domainContractVersion", 1);
                context.insert(deck);
                decks.push_back(deck);
            }
            const QByteArray document = QByteArray(R"({"schemaVersion":1,"blocks":[{"kind":"text","text":"A question"}]})");
            const QByteArray scheduler = QByteArray(R"({"schemaVersion":1,"scheduler":"sm2","repetitions":0})");
            for (int i = 0; i < migrationBenchCards; ++i) {
                store::Record card = migrationBenchRow(context, u"PersistedFlashcard", ++seed);
                const store::Record &deck = decks[std::size_t(i % migrationBenchDecks)];
                card.set(u"deckId", *deck.get<QUuid>(u"id"));
                card.set(u"documentData", document);
                card.set(u"domainContractVersion", 1);
                card.set(u"schedulerStateData", scheduler);
                context.insert(card);
            }
        });
        fprintf(stderr, "current fixture written in %.1f s\n", migrationBenchSecondsSince(start));
        return file;
    }();
    return path;
}

// Times backfillLegacyRows alone; the open before it is outside the clock. The options are passed
// as an lvalue, unlike in the migration benchmark, so one object serves all iterations.
void BM_RepairCurrentStore100kCards(benchmark::State &state)
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    // Fetched before the loop, so writing the fixture is no part of an iteration.
    const QString &path = currentLibraryPath();
    for (auto _ : state) {
        auto container = store::ModelContainer::open(store::StoreLocation::file(path), schemaOf(currentSchemaVersion),
                                                     &schemaMigrationPlan(), options);
        store::ModelContext context = container->mainContext();
        const auto start = std::chrono::steady_clock::now();
        backfillLegacyRows(context);
        state.SetIterationTime(migrationBenchSecondsSince(start));
        // Pending changes mean the repair found something to do on a store built to need nothing.
        // The figure would then measure another case, so the run is reported as an error.
        if (context.hasChanges())
            state.SkipWithError("the repair changed a current store");
    }
    // What the repair's fetches answer: no card or deck row is read into a record.
    auto container = store::ModelContainer::open(store::StoreLocation::file(path), schemaOf(currentSchemaVersion));
    store::ModelContext context = container->mainContext();
    using Card = PersistedFlashcard::Property;
    // Counts the cards where either column is null. The fixture sets both on every card, so 0 is
    // the expected answer, to be read against the total in the next counter.
    state.counters["cards_read"] = double(context.count(
        QStringLiteral("PersistedFlashcard"),
        store::Predicate::anyOf({store::Predicate::isNull(PersistedFlashcard::propertyName(Card::domainContractVersion)),
                                 store::Predicate::isNull(PersistedFlashcard::propertyName(Card::schedulerStateData))})));
    state.counters["cards"] = double(context.count(QStringLiteral("PersistedFlashcard")));
}
BENCHMARK(BM_RepairCurrentStore100kCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

} // namespace
