// The native archive of a large library (100,000 cards in 50 decks, 1,000 images of 100 KB), each
// figure beside its floor in the same run:
// - preview: reading a picked archive into an import session with its preview, against libzip
//   inflating every entry, one JSON parse of the manifest and one SHA-256 pass over the images;
// - export: the repository's reads, the mapper and the archive writer, against the same reads and
//   libzip deflating the same entries.
// The preview also reports the most memory it held beyond what the process held before, over the
// archive's inflated size ("peak_over_inflated").
#include "InterchangeBenchLibrary.h"

#include "Interchange/CompatibilityReporter.h"
#include "Interchange/InterchangeRecords.h"
#include "BenchScale.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdint>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

// A picked archive read as the import preparer reads it, its name conflicts checked against the
// library it came from.
ImportSession nativeBenchImportFile(InterchangeBenchStore &store, const QByteArray &data)
{
    return store.service().importFile(data, QStringLiteral("tavrelbackup"));
}

// The whole library as the export writes it, over a read-only repository.
QByteArray nativeBenchExport(InterchangeBenchStore &store)
{
    std::shared_ptr<DeckRepository> reader = LocalDeckRepository::readOnly(*store.container, benchStoreScope);
    return store.service(std::move(reader)).exportLibraryBackup().data;
}

void nativeBenchMemoryCounter(benchmark::State &state, std::int64_t peakBytes)
{
    const InterchangeBenchLibrary &library = interchangeBenchLibrary();
    state.counters["peak_MB"] = double(peakBytes) / 1e6;
    state.counters["inflated_MB"] = double(library.inflatedBytes) / 1e6;
    state.counters["peak_over_inflated"] = double(peakBytes) / double(library.inflatedBytes);
}

void BM_NativePreview(benchmark::State &state)
{
    InterchangeBenchLibrary &library = interchangeBenchLibrary();
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemoryProbe probe;
        state.ResumeTiming();
        {
            const ImportSession session = nativeBenchImportFile(library.store, library.archive);
            benchmark::DoNotOptimize(session.preview.cardCount);
            if (session.preview.cardCount != library.cardCount)
                state.SkipWithError("the preview lost cards");
        }
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        state.ResumeTiming();
    }
    nativeBenchMemoryCounter(state, peak);
}

void BM_NativePreviewFloor(benchmark::State &state)
{
    const InterchangeBenchLibrary &library = interchangeBenchLibrary();
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemoryProbe probe;
        state.ResumeTiming();
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(library.archive.constData(),
                                                        static_cast<zip_uint64_t>(library.archive.size()), 0, &error);
        zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        char chunk[16384];
        for (zip_int64_t index = 0; index < count; ++index) {
            zip_file_t *file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
            QByteArray bytes;
            for (zip_int64_t read = 0; (read = zip_fread(file, chunk, sizeof chunk)) > 0;)
                bytes.append(chunk, static_cast<qsizetype>(read));
            zip_fclose(file);
            if (index == 0)
                benchmark::DoNotOptimize(nlohmann::json::parse(bytes.cbegin(), bytes.cend()));
            else
                benchmark::DoNotOptimize(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        }
        zip_discard(archive);
        zip_error_fini(&error);
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        state.ResumeTiming();
    }
    nativeBenchMemoryCounter(state, peak);
}

void BM_NativeExport(benchmark::State &state)
{
    InterchangeBenchLibrary &library = interchangeBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(nativeBenchExport(library.store));
}

void BM_NativeExportFloor(benchmark::State &state)
{
    InterchangeBenchLibrary &library = interchangeBenchLibrary();
    for (auto _ : state) {
        auto reader = LocalDeckRepository::readOnly(*library.store.container, benchStoreScope);
        benchmark::DoNotOptimize(reader->folderSummaries());
        benchmark::DoNotOptimize(reader->fetchDecks());
        benchmark::DoNotOptimize(makeZipArchive(library.entries));
    }
}

// Each figure right before its floor, so a pair is taken minutes, not a quarter of an hour, apart
// on a machine whose speed drifts.
void nativeBenchRegister()
{
    benchmark::RegisterBenchmark("BM_NativePreview", BM_NativePreview)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    benchmark::RegisterBenchmark("BM_NativePreviewFloor", BM_NativePreviewFloor)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    benchmark::RegisterBenchmark("BM_NativeExport", BM_NativeExport)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    benchmark::RegisterBenchmark("BM_NativeExportFloor", BM_NativeExportFloor)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
}
[[maybe_unused]] const int nativeBenchRegistered = (nativeBenchRegister(), 0);

} // namespace
