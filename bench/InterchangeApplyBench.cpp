// Applying the import of a large native archive (100,000 cards in 50 decks under five folders, 1,000
// images of 100 KB) to an empty library on file: the images into the media store, the folders,
// decks and cards in one save with their outbox rows, against the same rows inserted by hand with
// prepared statements in one transaction (and the same image files written), in the same run. The
// apply also reports the most memory it held beyond what the process held before, over the
// archive's inflated size ("peak_over_inflated").
#include "InterchangeBenchLibrary.h"

#include "Foundation/TextEnum.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

// Today's apply of a read package: its images stored as the mapper meets them, then its folders,
// decks and cards made new and written in one createContent. Once the interchange service exists,
// this body is the one call `InterchangeService(...).applyImport(session, {})` over the same
// repository, image storage and media store.
void applyBenchImport(InterchangeBenchStore &target, const InterchangePackage &package)
{
    const DomainInterchangeMapper mapper(*target.imageStorage, target.mediaStore, target.hasher);
    QHash<QString, QUuid> folderIDs;
    for (const InterchangeFolder &folder : package.folders)
        folderIDs.insert(folder.id, QUuid::createUuid());
    const auto mappedFolder = [&](const std::optional<QString> &id) -> std::optional<QUuid> {
        if (!id || !folderIDs.contains(*id))
            return std::nullopt;
        return folderIDs.value(*id);
    };
    QList<Folder> folders;
    for (const InterchangeFolder &record : package.folders) {
        Folder folder;
        folder.id = folderIDs.value(record.id);
        folder.parentFolderId = mappedFolder(record.parentID);
        folder.name = record.name;
        folder.symbolName = record.symbolName;
        folder.accent = fromRawValue<DeckAccent>(record.accent).value_or(DeckAccent::blue);
        folders.append(folder);
    }
    QList<Deck> decks;
    QList<Flashcard> cards;
    QList<InterchangeWarning> warnings;
    for (const InterchangeDeck &record : package.decks) {
        const Deck deck = Deck::full(QUuid::createUuid(), mappedFolder(record.folderID), record.title, record.subtitle,
                                     record.symbolName, fromRawValue<DeckAccent>(record.accent).value_or(DeckAccent::blue),
                                     SchedulerDescriptor::fsrs6(), std::nullopt, {});
        decks.append(deck);
        for (const InterchangeCard &card : record.cards)
            cards.append(mapper.importCard(card, deck.id, package.assets, warnings));
    }
    target.repository->createContent(folders, decks, cards);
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
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("BM_InterchangeApply_RawSQLite", BM_InterchangeApply_RawSQLite)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
}
[[maybe_unused]] const int applyBenchRegistered = (applyBenchRegister(), 0);

} // namespace
