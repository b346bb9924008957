// The first open of a 2.0.0 store as the application opens it (the persistence controller: migration
// to the current version, derived tables, repair, the legacy pass that moves the rows into a scope and
// stages them, the study content staging), at 10k, 20k, 40k and 100k cards, each card in one of 100
// decks with its review state and ten review events (1M events at 100k). Beside it in the same run,
// the migration stages alone on the same file: the part of the open that was always linear.
//
// Each fixture is written once per run through the store's own API; every iteration opens a fresh
// copy, copied outside the measured time.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "LegacyJournalFixtures.h"
#include "ScopeStampingFixtures.h"
#include "BenchScale.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

constexpr int legacyOpenDecks = 100;
constexpr int legacyOpenEventsPerCard = 10;

QTemporaryDir &legacyOpenDir()
{
    static QTemporaryDir dir;
    return dir;
}

double legacyOpenSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

store::Record legacyOpenRow(store::ModelContext &context, QStringView entity, std::int64_t seed)
{
    store::Record row = store::Record::create(context.schema(), entity);
    persistence::testing::fillRequiredAttributes(row, seed);
    return row;
}

// The 2.0.0 library of `cards` cards: decks, cards with two small sides each linked to their deck, one
// review state per card linked to it, ten review events a card, a few study plans and daily goals.
const QString &legacyOpenFixture(int cards)
{
    static QHash<int, QString> paths;
    if (const auto found = paths.constFind(cards); found != paths.constEnd())
        return *found;
    const QString file = legacyOpenDir().filePath(QStringLiteral("version2-%1.store").arg(cards));
    const auto start = std::chrono::steady_clock::now();
    store::createStoreAtVersion(file, schemaOf(SchemaVersionName::v2), [cards](store::ModelContext &context) {
        std::int64_t seed = 0;
        std::vector<store::Record> decks;
        for (int i = 0; i < legacyOpenDecks; ++i) {
            store::Record deck = legacyOpenRow(context, u"PersistedDeck", ++seed);
            context.insert(deck);
            decks.push_back(deck);
        }
        const QByteArray side = QByteArray(R"({"blocks":[{"kind":"text","text":"A question of ordinary length"}]})");
        for (int i = 0; i < cards; ++i) {
            const store::Record &deck = decks[std::size_t(i % legacyOpenDecks)];
            store::Record card = legacyOpenRow(context, u"PersistedFlashcard", ++seed);
            card.set(u"deckId", *deck.get<QUuid>(u"id"));
            card.set(u"frontData", side);
            card.set(u"backData", side);
            context.insert(card);
            card.setToOne(u"deck", deck);
            store::Record state = legacyOpenRow(context, u"PersistedReviewState", ++seed);
            context.insert(state);
            state.setToOne(u"card", card);
        }
        // Review events as the earlier version wrote them: the release-contract payload of the row's id,
        // memory unit and instant.
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, QTimeZone::utc());
        for (int i = 0; i < cards * legacyOpenEventsPerCard; ++i) {
            store::Record event = legacyOpenRow(context, u"PersistedReviewEventRecord", ++seed);
            legacy_journal_fixtures::fillEarlierReviewEvent(event, first.addSecs(i));
            context.insert(event);
        }
        context.insert(legacyOpenRow(context, u"PersistedDailyGoal", ++seed));
    });
    fprintf(stderr, "2.0.0 fixture of %d cards written in %.1f s (%lld bytes)\n", cards,
            legacyOpenSecondsSince(start), static_cast<long long>(QFile(file).size()));
    return *paths.insert(cards, file);
}

QString legacyOpenFreshCopy(int cards)
{
    const QString &fixture = legacyOpenFixture(cards);
    const QString copy = legacyOpenDir().filePath(QStringLiteral("opening.store"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(copy + suffix);
    if (!QFile::copy(fixture, copy))
        throw std::runtime_error("cannot copy the 2.0.0 fixture");
    return copy;
}

void legacyOpenCounters(benchmark::State &state)
{
    state.counters["cards"] = double(state.range(0));
    state.counters["events"] = double(state.range(0) * legacyOpenEventsPerCard);
}

// The whole first open, as the application makes it.
void BM_LegacyFirstOpen(benchmark::State &state)
{
    const int cards = int(state.range(0));
    for (auto _ : state) {
        const QString copy = legacyOpenFreshCopy(cards);
        const auto start = std::chrono::steady_clock::now();
        {
            PersistenceController controller(false, copy, std::nullopt);
            benchmark::DoNotOptimize(controller.container().get());
        }
        state.SetIterationTime(legacyOpenSecondsSince(start));
    }
    legacyOpenCounters(state);
}
// One open each: the table is about growth, and the 100k open alone takes minutes.
BENCHMARK(BM_LegacyFirstOpen)
    ->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(20'000))->Arg(tavrel::bench::benchSize(40'000))->Arg(tavrel::bench::benchSize(100'000))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));

// The migration stages alone to the current version, on the same files.
void BM_LegacyFirstOpen_MigrationStagesOnly(benchmark::State &state)
{
    const int cards = int(state.range(0));
    for (auto _ : state) {
        const QString copy = legacyOpenFreshCopy(cards);
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        const auto start = std::chrono::steady_clock::now();
        {
            auto container = store::ModelContainer::open(store::StoreLocation::file(copy),
                                                         schemaOf(currentSchemaVersion), &schemaMigrationPlan(),
                                                         std::move(options));
            benchmark::DoNotOptimize(container.get());
        }
        state.SetIterationTime(legacyOpenSecondsSince(start));
    }
    legacyOpenCounters(state);
}
BENCHMARK(BM_LegacyFirstOpen_MigrationStagesOnly)
    ->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(20'000))->Arg(tavrel::bench::benchSize(40'000))->Arg(tavrel::bench::benchSize(100'000))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(2));

} // namespace
