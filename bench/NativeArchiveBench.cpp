// The native archive over a large library: 100,000 cards in 50 decks and 1,000 images of 100 KB.
// Reading is measured against its floor (libzip inflating every entry, one JSON parse of the
// manifest, one SHA-256 pass over the images); writing against libzip deflating the same entries.
#include "Interchange/InterchangeAssets.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Interchange/ZipArchive.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdint>

using namespace tavrel;

namespace {

constexpr int nativeBenchDecks = 50;
constexpr int nativeBenchCardsPerDeck = 2'000;
constexpr int nativeBenchImages = 1'000;
constexpr qsizetype nativeBenchImageBytes = 100 * 1024;

// Bytes that do not deflate, as real images do not.
QByteArray nativeBenchImage(std::uint32_t seed)
{
    QByteArray bytes(nativeBenchImageBytes, Qt::Uninitialized);
    std::uint32_t state = seed * 2654435761U + 1U;
    bytes[0] = '\x89';
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        state = state * 1664525U + 1013904223U;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct NativeBenchLibrary {
    InterchangePackage package;
    QByteArray archive;
    ZipEntryList entries; // what the writer hands libzip
};

const NativeBenchLibrary &nativeBenchLibrary()
{
    static const NativeBenchLibrary library = [] {
        NativeBenchLibrary built;
        const Sha256Hasher hasher;
        for (int i = 0; i < nativeBenchImages; ++i)
            built.package.assets.append(InterchangeAssetFactory::makeAsset(nativeBenchImage(static_cast<std::uint32_t>(i)), hasher));
        for (int d = 0; d < nativeBenchDecks; ++d) {
            InterchangeDeck deck{QStringLiteral("deck-%1").arg(d), std::nullopt, QStringLiteral("Deck %1").arg(d), QString(),
                                 QStringLiteral("leaf"), QStringLiteral("teal"), {}};
            deck.cards.reserve(nativeBenchCardsPerDeck);
            for (int c = 0; c < nativeBenchCardsPerDeck; ++c) {
                InterchangeCard card;
                card.id = QStringLiteral("card-%1-%2").arg(d).arg(c);
                card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("What does organelle %1 do in the cell?").arg(c))};
                card.back.blocks = {InterchangeContentBlock::text(QStringLiteral("It makes energy for process %1.").arg(c))};
                if (c % 100 == 0)
                    card.back.blocks.append(InterchangeContentBlock::image(
                        built.package.assets[(d * nativeBenchCardsPerDeck + c) / 100 % nativeBenchImages].id));
                card.tags = {QStringLiteral("biology")};
                deck.cards.append(std::move(card));
            }
            built.package.decks.append(std::move(deck));
        }
        const NativeInterchangeSerializer serializer(hasher);
        built.archive = serializer.write({}, built.package.decks, built.package.assets);
        ZipArchiveView view = ZipArchiveView::open(built.archive);
        for (const ZipArchiveView::Entry &entry : view.entries())
            built.entries.append({entry.path, *view.inflate(entry.path)});
        return built;
    }();
    return library;
}

void BM_NativeArchiveRead(benchmark::State &state)
{
    const NativeBenchLibrary &library = nativeBenchLibrary();
    const Sha256Hasher hasher;
    const NativeInterchangeSerializer serializer(hasher);
    for (auto _ : state)
        benchmark::DoNotOptimize(serializer.read(library.archive));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * library.archive.size());
}
BENCHMARK(BM_NativeArchiveRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeArchiveReadFloor(benchmark::State &state)
{
    const NativeBenchLibrary &library = nativeBenchLibrary();
    for (auto _ : state) {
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
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * library.archive.size());
}
BENCHMARK(BM_NativeArchiveReadFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeArchiveWrite(benchmark::State &state)
{
    const NativeBenchLibrary &library = nativeBenchLibrary();
    const Sha256Hasher hasher;
    const NativeInterchangeSerializer serializer(hasher);
    for (auto _ : state)
        benchmark::DoNotOptimize(serializer.write({}, library.package.decks, library.package.assets));
}
BENCHMARK(BM_NativeArchiveWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeArchiveDeflateFloor(benchmark::State &state)
{
    const NativeBenchLibrary &library = nativeBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(makeZipArchive(library.entries));
}
BENCHMARK(BM_NativeArchiveDeflateFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
