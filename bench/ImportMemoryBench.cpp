// How much memory an import takes: a CSV card list of 10,000 and 100,000 cards, a native backup and an
// Anki package of the same cards (no images) read into a session and applied to an empty library on file, through
// the interchange service as the application runs it (preview, then apply with the outbox).
// "peak_rise_MB" is the kernel's high-water mark of resident memory over what the process held
// before the preview began ("preview_rise_MB" the same once the preview is read, "session_MB" what
// the process then still holds, heap it freed but kept included: at most what the session the
// apply works from takes), beside "file_MB", the size of
// the file imported; "cards" is what the store holds after.
#include "InterchangeBenchLibrary.h"

#include "Interchange/InterchangeRecords.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

constexpr int importMemoryDecks = 20;

// One row per card under the standard header, in 20 decks of two folders, as a learner's list
// written by another program: about 70 bytes a row.
QByteArray importMemoryCSV(int cards)
{
    QByteArray text = "deck_path,type,front,back,options,correct,tags\n";
    text.reserve(qsizetype(cards) * 80 + 64);
    for (int i = 0; i < cards; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray deck = QByteArray::number(i % importMemoryDecks);
        text += "Biology::Unit " + QByteArray::number(i % 2) + "::Deck " + deck + ",basic,What does organelle " + n
                + " do?,It makes energy for process " + n + ".,,,biology\n";
    }
    return text;
}

// A backup of the same cards: the card list imported into a library of its own, which the export
// then writes whole.
QByteArray importMemoryBackup(int cards)
{
    InterchangeBenchStore source;
    const ImportSession session = source.service().importFile(importMemoryCSV(cards), QStringLiteral("csv"));
    (void)source.service().applyImport(session, {});
    auto reader = LocalDeckRepository::readOnly(*source.container, benchStoreScope);
    return source.service(std::move(reader)).exportLibraryBackup().data;
}

// An Anki package of the same cards: the card list imported into a library of its own, whose one
// top-level folder the export then writes as an Anki package.
QByteArray importMemoryAnki(int cards)
{
    InterchangeBenchStore source;
    const ImportSession session = source.service().importFile(importMemoryCSV(cards), QStringLiteral("csv"));
    (void)source.service().applyImport(session, {});
    auto reader = LocalDeckRepository::readOnly(*source.container, benchStoreScope);
    QUuid root;
    for (const Folder &folder : reader->folderSummaries()) {
        if (!folder.parentFolderId)
            root = folder.id;
    }
    return source.service(std::move(reader)).exportFolder(root, InterchangeFormat::anki).data;
}

enum class ImportMemoryFile { csv, backup, anki };

QByteArray importMemoryMade(ImportMemoryFile kind, int cards)
{
    switch (kind) {
    case ImportMemoryFile::csv: return importMemoryCSV(cards);
    case ImportMemoryFile::backup: return importMemoryBackup(cards);
    case ImportMemoryFile::anki: return importMemoryAnki(cards);
    }
    return {};
}

QString importMemoryExtension(ImportMemoryFile kind)
{
    switch (kind) {
    case ImportMemoryFile::csv: return QStringLiteral("csv");
    case ImportMemoryFile::backup: return QStringLiteral("tavrelbackup");
    case ImportMemoryFile::anki: return QStringLiteral("apkg");
    }
    return {};
}

// The file of each kind and size, made once per process.
const QByteArray &importMemoryFile(ImportMemoryFile kind, int cards)
{
    static std::map<std::pair<ImportMemoryFile, int>, QByteArray> files;
    auto found = files.find({kind, cards});
    if (found == files.end())
        found = files.emplace(std::pair{kind, cards}, importMemoryMade(kind, cards)).first;
    return found->second;
}

void BM_ImportPeakMemory(benchmark::State &state, ImportMemoryFile kind)
{
    const int cards = int(state.range(0));
    const QByteArray &file = importMemoryFile(kind, cards);
    const QString extension = importMemoryExtension(kind);
    std::int64_t peak = 0;
    std::int64_t previewPeak = 0;
    std::int64_t sessionHeld = 0;
    std::int64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<InterchangeBenchStore>();
        const PeakMemoryProbe probe;
        state.ResumeTiming();
        {
            const ImportSession session = target->service().importFile(file, extension);
            previewPeak = std::max(previewPeak, probe.peakBytes());
            sessionHeld = std::max(sessionHeld, probe.heldBytes());
            if (session.preview.cardCount != cards) {
                state.SkipWithError("the preview lost cards");
                break;
            }
            const ImportSummary summary = target->service().applyImport(session, {});
            benchmark::DoNotOptimize(summary.cardCount);
        }
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        stored = target->container->mainContext().count(QStringLiteral("PersistedFlashcard"));
        target.reset();
        state.ResumeTiming();
        if (stored != cards) {
            state.SkipWithError("the apply did not store every card");
            break;
        }
    }
    state.counters["peak_rise_MB"] = double(peak) / 1e6;
    state.counters["preview_rise_MB"] = double(previewPeak) / 1e6;
    state.counters["session_MB"] = double(sessionHeld) / 1e6;
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["cards"] = double(stored);
}

void importMemoryRegister()
{
    for (const auto &[name, kind] : {std::pair{"BM_ImportPeakMemory/csv", ImportMemoryFile::csv},
                                     std::pair{"BM_ImportPeakMemory/backup", ImportMemoryFile::backup},
                                     std::pair{"BM_ImportPeakMemory/anki", ImportMemoryFile::anki}}) {
        benchmark::RegisterBenchmark(name, BM_ImportPeakMemory, kind)
            ->Arg(benchSize(10'000))
            ->Arg(benchSize(100'000))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchIterations(1))
            ->Repetitions(benchRepetitions(3));
    }
}
[[maybe_unused]] const int importMemoryRegistered = (importMemoryRegister(), 0);

} // namespace
