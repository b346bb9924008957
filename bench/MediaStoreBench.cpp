// The media store: importing 2,000 small images into an index of 20,000 records against an empty
// index (the object-store index writes only the touched rows, so the two should stay close); the
// owner repair of every open over 100k cards and 10k note blocks whose images are all recorded,
// against a plain fetch of the same rows and a read of only the columns it needs (it must write
// nothing); and importing a large photograph against decoding it once.
#include "CardContent/CardContentDocument.h"
#include "Foundation/JsonText.h"
#include "Foundation/Uuid.h"
#include "Library/LibraryEntities.h"
#include "Media/ImageNormalizer.h"
#include "Media/LocalMediaStore.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"

#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

using namespace tavrel;

namespace {

// The schema is built on the first call and then shared, so the rows of both libraries and the
// containers opened for each import iteration use one schema object.
std::shared_ptr<const store::Schema> mediaBenchSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
    return schema;
}

std::shared_ptr<store::ModelContainer> openMediaBenchContainer()
{
    store::ContainerOptions options;
    // The declared indexes go in with the options, so that inserts and saves here also pay for
    // keeping them up.
    options.indexes = persistence::currentIndexDeclarations();
    return store::ModelContainer::open(store::StoreLocation::inMemory(), mediaBenchSchema(), nullptr, options);
}

// A fixed clock, handed to each media store as a function, so that the times written do not differ
// from run to run.
QDateTime mediaBenchNow()
{
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
}

// Distinct small images: a crafted PNG whose declared size makes its bytes unique.
QByteArray smallBenchImage(int serial)
{
    // The width runs through 1 to 1000 and the height grows by one after each thousand: serial 0
    // gives 1 x 1, 999 gives 1000 x 1, 1000 gives 1 x 2 and 2345 gives 346 x 3. No two serials
    // from zero up share a size, and neither side is ever zero.
    return mediatest::pngImage(std::uint32_t(1 + serial % 1000), std::uint32_t(1 + serial / 1000));
}

// Fills the index with `count` records without going through the media store: no image bytes are
// made or stored. With a count of 0 the index stays empty, which is the baseline of the import
// benchmark.
void preloadMediaRecords(store::ModelContainer &container, int count)
{
    store::ModelContext context = container.newContext();
    for (int i = 0; i < count; ++i) {
        // The id also names the owner, a card that has no row. The 64-character text is the loop
        // index padded with zeros (42 becomes 62 zeros and "42"), so it differs for each record.
        const QUuid id = QUuid::createUuid();
        const MediaAttachment attachment{id, "p.png", "image/png", 100, 10, 10,
                                         QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('0')), std::nullopt};
        context.insert(persistence::initMediaRecord(context.schema(), attachment, {"card:" + uuidUpperText(id)},
                                                    std::nullopt)
                           .record());
    }
    // One save for all the rows, done before the media store under test gets a context of its own
    // on the same container.
    context.save();
}

// Each iteration times one whole batch of imports into a fresh container. Opening the container,
// preloading it and making the images happen while the timer is paused.
void BM_MediaImportIntoIndex(benchmark::State &state)
{
    const int preloaded = int(state.range(0));
    const int imports = tavrel::bench::benchSize(2'000);
    // Counts on across iterations, so no image comes twice in a run: with 2,000 imports the second
    // iteration starts at serial 2000, a 1 x 3 image.
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = openMediaBenchContainer();
        preloadMediaRecords(*container, preloaded);
        LocalMediaStore store(std::make_shared<InMemoryImageStorage>(), std::make_unique<StoredIndex>(container->newContext()),
                              mediaBenchNow);
        std::vector<QByteArray> images;
        for (int i = 0; i < imports; ++i)
            images.push_back(smallBenchImage(serial++));
        state.ResumeTiming();
        for (const QByteArray &image : images)
            benchmark::DoNotOptimize(store.importImage(image, std::nullopt));
        state.PauseTiming();
        images.clear();
        // The timer has to run again before the body ends, as the next iteration begins by pausing
        // it.
        state.ResumeTiming();
    }
    // The time reported is for the batch; divide it by this count for the time of one import.
    state.counters["imports"] = imports;
}
// The iteration count is fixed because the untimed preload costs far more than the timer sees;
// left to choose, the library could repeat it many times to gather enough measured time.
BENCHMARK(BM_MediaImportIntoIndex)->Arg(0)->Arg(tavrel::bench::benchSize(20'000))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

// 100k cards (one in ten shows an image) and 10k note blocks (one in ten an image), every image
// recorded and owned already. With card notes, each card is linked to its note holding the document,
// as the deck repository writes cards; without, the card's own columns hold it.
struct OwnerRepairLibrary {
    std::shared_ptr<store::ModelContainer> container = openMediaBenchContainer();
    std::shared_ptr<mediatest::CountingImageStorage> storage = std::make_shared<mediatest::CountingImageStorage>();
    // Not owned: it points into the index that `store` owns and is valid only as long as `store`
    // lives. The benchmarks read its count of saves.
    mediatest::ControlledIndex *backend = nullptr;
    std::unique_ptr<LocalMediaStore> store;

    explicit OwnerRepairLibrary(bool withCardNotes)
    {
        auto owned = std::make_unique<mediatest::ControlledIndex>();
        // Taken before the move below, after which `owned` is empty.
        backend = owned.get();
        backend->keepsCopy = false;
        store = std::make_unique<LocalMediaStore>(storage, std::move(owned), mediaBenchNow);
        store::ModelContext context = container->mainContext();
        const QString scope = QStringLiteral("anonymous:00000000-0000-0000-0000-000000000001");
        int serial = 0;
        // Puts the bytes straight into the storage under the id's upper-case text and returns the
        // id for an image block. The index hears nothing of it here; the repair at the end of the
        // constructor makes the records.
        auto newImage = [&] {
            const QUuid id = QUuid::createUuid();
            storage->saveImage(smallBenchImage(serial++), uuidUpperText(id));
            return id;
        };
        for (int i = 0; i < tavrel::bench::benchSize(100'000); ++i) {
            CardContentDocument document;
            document.front.blocks.push_back(
                CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("Question %1").arg(i)))});
            // Cards 0, 10, 20 and so on get an image on the back, 10,000 of the 100,000; the front
            // is text on every card.
            if (i % 10 == 0)
                document.back.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{newImage(), {}, {}, BlockAlignment::center, {}})});
            else
                document.back.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("Answer %1").arg(i)))});
            // Every card gets a deck id and a note id of its own. No deck rows are inserted, and
            // note rows only with card notes, where the note takes the id its card names.
            const Flashcard card = Flashcard::make(QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), 0,
                                                   CardDirection::forward, {}, std::nullopt, CardType::basic, document);
            auto row = persistence::initFlashcard(context.schema(), card, i, scope);
            context.insert(row.record());
            if (withCardNotes) {
                auto note = persistence::initNote(context.schema(), scope, card.noteID, card.deckId,
                                                  persistence::encodeNoteDocument(document, CardDirection::forward));
                context.insert(note.record());
                row.setNote(note);
            }
        }
        for (int i = 0; i < tavrel::bench::benchSize(10'000); ++i) {
            const CardBlock block = i % 10 == 0
                ? CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{newImage(), {}, {}, BlockAlignment::center, {}})}
                : CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("Note line %1").arg(i)))};
            auto row = persistence::PersistedStudyNoteBlock::create(context.schema());
            row.setScopedKey(persistence::ScopedKeys::scopedKey(scope, block.id));
            row.setScopeId(scope);
            row.setId(block.id);
            // Each block sits on a note of its own, so the one order key they share never has to
            // order two blocks of the same note.
            row.setNoteId(QUuid::createUuid());
            row.setOrderKey(QStringLiteral("a0"));
            row.setBlockType(QStringLiteral("paragraph"));
            row.setPayloadData(QByteArray::fromStdString(encodeJSONText(block)));
            row.setUpdatedAt(mediaBenchNow());
            context.insert(row.record());
        }
        // The rows are saved first, then one repair runs as part of the set-up. It records the
        // images the rows show, 11,000 at full size (10,000 on cards, 1,000 in note blocks), so
        // the timed repairs find nothing left to add.
        context.save();
        (void)store->attachReferencedMedia(context);
    }

    // Each variant is built on first use and kept until the process ends, so the three repair
    // benchmarks read the same rows and a filtered run builds only what it needs. Callers must
    // leave the rows as they are. They also have to call this before their timed loop, or the
    // build would be measured.
    static OwnerRepairLibrary &shared(bool withCardNotes)
    {
        if (withCardNotes) {
            static OwnerRepairLibrary noted(true);
            return noted;
        }
        static OwnerRepairLibrary plain(false);
        return plain;
    }
};

void BM_MediaOwnerRepairAllRecorded(benchmark::State &state)
{
    OwnerRepairLibrary &library = OwnerRepairLibrary::shared(state.range(0) != 0);
    store::ModelContext context = library.container->mainContext();
    // The set-up's own repair has already raised the counter, so only the difference belongs to
    // the timed loop.
    const int savesBefore = library.backend->saves;
    LocalMediaStore::ReferencedMediaCounts counts;
    for (auto _ : state)
        counts = library.store->attachReferencedMedia(context);
    // The attached and missing counts are those of the last iteration, while the index writes are
    // summed over all of them: one write in each of five repairs would show as 5. Anything but 0
    // there means that a repair with nothing to do still wrote.
    state.counters["recorded"] = double(library.store->index().records.size());
    state.counters["attached"] = counts.attached;
    state.counters["missing"] = counts.missing;
    state.counters["indexWrites"] = library.backend->saves - savesBefore;
}
BENCHMARK(BM_MediaOwnerRepairAllRecorded)->ArgName("cardNotes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

// The raw cost of reading the same rows: every card and note block fetched, their JSON columns touched.
void BM_MediaOwnerRepairRawFetch(benchmark::State &state)
{
    OwnerRepairLibrary &library = OwnerRepairLibrary::shared(state.range(0) != 0);
    store::ModelContext context = library.container->mainContext();
    for (auto _ : state) {
        // The sizes are summed so that each column is really read and the compiler cannot drop the
        // work.
        qsizetype bytes = 0;
        for (const auto &row : persistence::fetchAll<persistence::PersistedFlashcard>(context))
            bytes += row.frontData().size() + row.backData().size();
        for (const auto &row : persistence::fetchAll<persistence::PersistedStudyNoteBlock>(context))
            bytes += row.payloadData().size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MediaOwnerRepairRawFetch)->ArgName("cardNotes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

// The floor of the repair's own reads: the same columns of the same rows as chosen values, touched.
void BM_MediaOwnerRepairRawValueFetch(benchmark::State &state)
{
    OwnerRepairLibrary &library = OwnerRepairLibrary::shared(state.range(0) != 0);
    store::ModelContext context = library.container->mainContext();
    // Reads the named columns of every row of one entity, with no filter. Only byte columns add to
    // the sum; ids, texts and empty values are fetched but not counted.
    const auto columnBytes = [&](QStringView entity, std::vector<QString> properties) {
        qsizetype bytes = 0;
        for (const auto &row : context.fetchValues({entity.toString(), {}, {}, {}}, properties)) {
            for (const auto &value : row.values) {
                if (const auto *data = value.getIf<QByteArray>())
                    bytes += data->size();
            }
        }
        return bytes;
    };
    for (auto _ : state) {
        // Without card notes there are no note rows, so this read adds 0 and the documents come
        // from the cards' columns.
        qsizetype bytes = columnBytes(persistence::PersistedNote::entityName, {"scopeId", "id", "documentData"});
        bytes += columnBytes(persistence::PersistedFlashcard::entityName,
                             {"scopeId", "id", "noteId", "frontData", "backData", "documentData"});
        bytes += columnBytes(persistence::PersistedStudyNoteBlock::entityName, {"noteId", "payloadData"});
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MediaOwnerRepairRawValueFetch)->ArgName("cardNotes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

const QByteArray &largeBenchPhotograph()
{
    // Encoded once per process. Both photograph benchmarks fetch it before their loops, so the
    // encoding is not timed and they work on the same bytes.
    static const QByteArray photograph = mediatest::encodedImage(mediatest::gradientImage(4000, 3000), "jpeg", 92);
    return photograph;
}

void BM_MediaImportLargeImage(benchmark::State &state)
{
    // One store serves all iterations, so making it is not part of the time.
    LocalMediaStore store(std::make_shared<InMemoryImageStorage>(), std::make_unique<InMemoryIndex>(), mediaBenchNow);
    const QByteArray &photograph = largeBenchPhotograph();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.importImage(photograph, std::nullopt));
    state.counters["inputBytes"] = double(photograph.size());
}
BENCHMARK(BM_MediaImportLargeImage)->Unit(benchmark::kMillisecond);

// The yardstick for the import above: if one decode took 100 ms, an import near 200 ms would
// suggest that the photograph is decoded twice.
void BM_MediaDecodeLargeImageOnce(benchmark::State &state)
{
    const QByteArray &photograph = largeBenchPhotograph();
    for (auto _ : state)
        benchmark::DoNotOptimize(downscaledImageData(photograph, imageNormalizer::pixelLimit));
}
BENCHMARK(BM_MediaDecodeLargeImageOnce)->Unit(benchmark::kMillisecond);

} // namespace
