// Applying the import of a large native archive (100,000 cards in 50 decks under five folders, 1,000
// images of 100 KB) to an empty library on file: the images into the media store, the folders,
// decks and cards in one save with their outbox rows, against the same rows inserted by hand with
// prepared statements in one transaction (and the same image files written), in the same run. The
// apply also reports the most memory it held beyond what the process held before, over the
// archive's inflated size ("peak_over_inflated").
#include "InterchangeBenchLibrary.h"

#include "Interchange/CompatibilityReporter.h"
#include "Interchange/InterchangeRecords.h"
#include "BenchScale.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

// A read package applied as a confirmed import: its images into the media store, then its folders,
// decks and cards made new and written in one save.
void applyBenchImport(InterchangeBenchStore &target, const InterchangePackage &package)
{
    const InterchangeCapabilityReport report = CompatibilityReporter().report(package, InterchangeFormat::native, {});
    const ImportSession session{package, InterchangeFormat::native, ImportPreview::of(package, report, {}, false)};
    benchmark::DoNotOptimize(target.service().applyImport(session, {}));
}

// The rows one apply left in its store, kept for the hand-made baseline.
std::optional<BenchStoredRows> &applyBenchRows()
{
    static std::optional<BenchStoredRows> rows;
    return rows;
}

void BM_InterchangeApply(benchmark::State &state)
{
    const InterchangeBenchLibrary &library = interchangeBenchLibrary();
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<InterchangeBenchStore>();
        const PeakMemoryProbe probe;
        state.ResumeTiming();
        applyBenchImport(*target, library.package);
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        if (!applyBenchRows())
            applyBenchRows() = BenchStoredRows::read(target->path, target->dir.path());
        target.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["inflated_MB"] = double(library.inflatedBytes) / 1e6;
    state.counters["peak_over_inflated"] = double(peak) / double(library.inflatedBytes);
}

// The same rows on the same tables, indexes and triggers, with one prepared insert per table in one
// transaction, and the image files written plainly.
void BM_InterchangeApply_RawSQLite(benchmark::State &state)
{
    const InterchangeBenchLibrary &library = interchangeBenchLibrary();
    if (!applyBenchRows()) {
        InterchangeBenchStore target;
        applyBenchImport(target, library.package);
        applyBenchRows() = BenchStoredRows::read(target.path, target.dir.path());
    }
    const BenchStoredRows &rows = *applyBenchRows();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto raw = BenchRawDatabase::freshStore(dir.filePath(QStringLiteral("Tavrel.store")));
        QDir(dir.path()).mkdir(QStringLiteral("Media"));
        state.ResumeTiming();
        bool written = true;
        for (const InterchangeAsset &asset : library.package.assets) {
            QFile file(dir.filePath(QStringLiteral("Media/%1.img").arg(uuidUpperText(QUuid::createUuid()))));
            written = written && file.open(QIODevice::WriteOnly) && file.write(asset.data) == asset.data.size();
        }
        if (!written) {
            state.SkipWithError("an image file could not be written");
            break;
        }
        if (const QString failure = rows.insertInto(*raw); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows.rowCount());
}

void applyBenchRegister()
{
    benchmark::RegisterBenchmark("BM_InterchangeApply", BM_InterchangeApply)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(3));
    benchmark::RegisterBenchmark("BM_InterchangeApply_RawSQLite", BM_InterchangeApply_RawSQLite)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(3));
}
[[maybe_unused]] const int applyBenchRegistered = (applyBenchRegister(), 0);

} // namespace
