// The first open of a 2.0.0 store as the application opens it (the persistence controller: migration
// to the current version, derived tables, repair, the legacy pass that moves the rows into a scope and
// stages them, the study content staging), at 10k, 25k, 50k and 100k cards, each card in one of 100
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
#include "EarlierLibraryFixture.h"
#include "ObjectStore/UpgradeProgress.h"
#include "BenchScale.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <optional>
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

// The 2.0.0 library of `cards` cards (see EarlierLibraryFixture.h), ten review events a card.
const QString &legacyOpenFixture(int cards)
{
    static QHash<int, QString> paths;
    if (const auto found = paths.constFind(cards); found != paths.constEnd())
        return *found;
    const QString file = legacyOpenDir().filePath(QStringLiteral("version2-%1.store").arg(cards));
    const auto start = std::chrono::steady_clock::now();
    earlier_library_fixture::writeEarlierLibrary(file, cards, legacyOpenEventsPerCard, legacyOpenDecks);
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

// A count of Linux's /proc/self/io for this process so far, every thread's; -1 where it cannot be read.
double legacyOpenIoCount(const char *field)
{
    // Read with stdio: a file of the proc file system has no size, which QFile takes for its end.
    FILE *io = std::fopen("/proc/self/io", "r");
    if (!io)
        return -1;
    double bytes = -1;
    char line[128];
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, io)) {
        long long value = 0;
        if (std::strncmp(line, field, length) == 0 && line[length] == ':'
            && std::sscanf(line + length + 1, "%lld", &value) == 1) {
            bytes = double(value);
            break;
        }
    }
    std::fclose(io);
    return bytes;
}

// Bytes this process has handed to write calls so far ("wchar"): the upgrade is bound by what its
// writers push through the file system, scratch files and rollback journals included, and this
// count does not move with the machine's load as the times do.
double legacyOpenBytesWritten() { return legacyOpenIoCount("wchar"); }

// Bytes of pages this process made due for the disk so far, less those of files removed or cut
// before they went ("write_bytes" less "cancelled_write_bytes"): a page written again after it went
// out counts again, which the write calls' count cannot show. -1 where it cannot be read.
double legacyOpenBytesForDisk()
{
    const double due = legacyOpenIoCount("write_bytes");
    const double cancelled = legacyOpenIoCount("cancelled_write_bytes");
    return due < 0 || cancelled < 0 ? -1 : due - cancelled;
}

void legacyOpenCounters(benchmark::State &state)
{
    state.counters["cards"] = double(state.range(0));
    state.counters["events"] = double(state.range(0) * legacyOpenEventsPerCard);
}

// The whole first open, as the application makes it: the upgrade on a thread of the start-up gate,
// then the open of the upgraded store on the window's thread. Per card, so that growth shows; the
// two parts on their own too, and each step of the upgrade as its progress names them (seconds), so
// that a change shows which step it moved; beside the bytes written, the size of the store they made.
void BM_LegacyFirstOpen(benchmark::State &state)
{
    const int cards = int(state.range(0));
    double upgradeSeconds = 0;
    double openSeconds = 0;
    double upgradeBytes = 0;
    double diskBytes = 0;
    double storeBytes = 0;
    bool bytesKnown = true;
    bool diskBytesKnown = true;
    // Seconds in each step of the upgrade, from its start to the next one's (the last to the upgrade's end).
    std::array<double, store::UpgradeProgress::stepCount> stepSeconds{};
    // Bytes written in each step, the same way.
    std::array<double, store::UpgradeProgress::stepCount> stepBytes{};
    for (auto _ : state) {
        const QString copy = legacyOpenFreshCopy(cards);
        const double bytesBefore = legacyOpenBytesWritten();
        const double diskBefore = legacyOpenBytesForDisk();
        const auto start = std::chrono::steady_clock::now();
        {
            std::optional<store::UpgradeProgress::Step> current;
            auto stepStart = start;
            double stepBytesStart = bytesBefore;
            const auto stepEnds = [&] {
                const double bytesNow = legacyOpenBytesWritten();
                if (current) {
                    stepSeconds[std::size_t(*current)] += legacyOpenSecondsSince(stepStart);
                    stepBytes[std::size_t(*current)] += bytesNow - stepBytesStart;
                }
                stepBytesStart = bytesNow;
                stepStart = std::chrono::steady_clock::now();
            };
            store::UpgradeProgress progress([&](store::UpgradeProgress::Step step) {
                stepEnds();
                current = step;
            });
            PersistenceController::upgradeEarlierStore(copy, std::nullopt, progress);
            stepEnds();
            upgradeSeconds += legacyOpenSecondsSince(start);
            const double bytesAfter = legacyOpenBytesWritten();
            bytesKnown = bytesKnown && bytesBefore >= 0 && bytesAfter >= 0;
            upgradeBytes += bytesAfter - bytesBefore;
            const double diskAfter = legacyOpenBytesForDisk();
            diskBytesKnown = diskBytesKnown && diskBefore >= 0 && diskAfter >= 0;
            diskBytes += diskAfter - diskBefore;
            // The upgraded store as the upgrade left it (one file, no log yet): what the bytes written
            // are to be set against.
            storeBytes += double(QFileInfo(copy).size());
            const auto opening = std::chrono::steady_clock::now();
            PersistenceController controller(false, copy, std::nullopt);
            benchmark::DoNotOptimize(controller.container().get());
            openSeconds += legacyOpenSecondsSince(opening);
        }
        state.SetIterationTime(legacyOpenSecondsSince(start));
    }
    legacyOpenCounters(state);
    const double iterations = double(state.iterations());
    state.counters["upgrade_s"] = upgradeSeconds / iterations;
    state.counters["open_after_s"] = openSeconds / iterations;
    state.counters["us_per_card"] = (upgradeSeconds + openSeconds) / iterations * 1e6 / double(cards);
    if (bytesKnown)
        state.counters["written_GB"] = upgradeBytes / iterations / 1e9;
    if (diskBytesKnown)
        state.counters["disk_GB"] = diskBytes / iterations / 1e9;
    state.counters["store_GB"] = storeBytes / iterations / 1e9;
    static constexpr std::array<const char *, store::UpgradeProgress::stepCount> stepNames{
        "count_s", "copy_s", "migrate_s", "pass_s", "derive_s", "finish_s"};
    for (std::size_t step = 0; step < stepNames.size(); ++step) {
        state.counters[stepNames[step]] = stepSeconds[step] / iterations;
        if (bytesKnown)
            state.counters[std::string(stepNames[step], std::strlen(stepNames[step]) - 1) + "GB"] = stepBytes[step] / iterations / 1e9;
    }
}
// One open each: the table is about growth, and the 100k open alone takes a while.
BENCHMARK(BM_LegacyFirstOpen)
    ->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(25'000))->Arg(tavrel::bench::benchSize(50'000))->Arg(tavrel::bench::benchSize(100'000))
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
    ->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(25'000))->Arg(tavrel::bench::benchSize(50'000))->Arg(tavrel::bench::benchSize(100'000))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(2));

} // namespace
