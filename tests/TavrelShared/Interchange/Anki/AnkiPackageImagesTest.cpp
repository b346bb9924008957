// An Anki package's images through the service: a preview names each image by its digest and keeps
// its bytes in the package's archive, the apply stores the very bytes every card named, and a damaged
// image entry fails where it is read with the damaged-package sentence.

#include "Interchange/InterchangeService.h"

#include "AnkiPackageFixture.h"
#include "Foundation/Uuid.h"
#include "Interchange/ForeignDeckFormats.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"
#include "RawZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrel;
using namespace tavrel::ankitest;
using tavrel::ziptest::RawZipBuilder;

namespace ankiimages {

class AnkiPackageImagesTest : public ::testing::Test {
protected:
    mediatest::ManualClock clock;
    std::shared_ptr<InMemoryDeckRepository> library = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<mediatest::CountingImageStorage> storage = std::make_shared<mediatest::CountingImageStorage>();
    std::shared_ptr<LocalMediaStore> media = LocalMediaStore::withIndexFile(storage, std::nullopt, clock.function());
    InterchangeService service{library, storage, media, std::make_shared<Sha256Hasher>(), {}, makeForeignDeckFormats()};
};

// Basic notes whose fronts say which images they show.
AnkiFixtureCollection picturedCollection(const QList<std::pair<QString, QStringList>> &notes)
{
    AnkiFixtureCollection collection;
    std::int64_t id = 1;
    for (const auto &[front, images] : notes) {
        QString field = front;
        for (const QString &image : images)
            field += QStringLiteral("<img src=\"") + image + QStringLiteral("\">");
        collection.notes.append(AnkiFixtureNote{id, 1, QString(), field + QChar(0x1f) + QStringLiteral("back")});
        collection.cards.append(AnkiFixtureCard{id, id, 1, 0});
        ++id;
    }
    return collection;
}

InterchangeError ankiImagesFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const InterchangeError &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "another failure: " << other.what();
        return InterchangeError::unknownFormat();
    }
    ADD_FAILURE() << "nothing failed";
    return InterchangeError::unknownFormat();
}

} // namespace ankiimages

using namespace ankiimages;

TEST_F(AnkiPackageImagesTest, APreviewKeepsNoImageBytesAndTheApplyStoresTheBytesEachCardNamed)
{
    const QByteArray red = mediatest::pngImage(3, 2);
    const QByteArray wide = mediatest::pngImage(9, 1);
    const QByteArray map = R"({"0": "red.png", "1": "wide.png", "2": "same red.png"})";
    const QByteArray package = ankiPackageOf(
        picturedCollection({{"red", {"red.png"}}, {"both", {"wide.png", "red.png"}}, {"copy", {"same%20red.png"}}}), map,
        {{QStringLiteral("0"), red}, {QStringLiteral("1"), wide}, {QStringLiteral("2"), red}});

    const ImportSession session = service.importFile(package, QStringLiteral("apkg"));
    ASSERT_EQ(session.package.assets.size(), 2) << "one asset per content, however many names it has";
    for (const InterchangeAsset &asset : session.package.assets) {
        EXPECT_TRUE(asset.data.isDeferred()) << "the session holds no image's bytes";
        EXPECT_EQ(asset.byteCount(), asset.id == Sha256Hasher().sha256Hex(red) ? red.size() : wide.size());
    }
    EXPECT_EQ(storage->stores, 0) << "a preview stores nothing";

    const ImportSummary summary = service.applyImport(session, {});
    ASSERT_EQ(summary.cardCount, 3);
    const QHash<QString, QList<QByteArray>> expected{
        {QStringLiteral("red"), {red}}, {QStringLiteral("both"), {wide, red}}, {QStringLiteral("copy"), {red}}};
    const QList<Deck> decks = library->fetchDecksInFolder(std::nullopt);
    ASSERT_EQ(decks.size(), 1);
    for (const Flashcard &card : decks.first().cards) {
        const QString front = card.document.front.plainText();
        SCOPED_TRACE(front.toStdString());
        QList<QByteArray> stored;
        for (const QUuid &image : card.document.front.referencedMediaIDs())
            stored.append(media->imageData(image));
        QList<QByteArray> wanted;
        for (auto named = expected.constBegin(); named != expected.constEnd(); ++named) {
            if (front.startsWith(named.key())) // the note's word, then a mark for each image
                wanted = named.value();
        }
        ASSERT_FALSE(wanted.isEmpty());
        std::sort(stored.begin(), stored.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(stored, wanted) << "byte for byte";
    }
}

TEST_F(AnkiPackageImagesTest, ADamagedImageEntryFailsWhereItIsReadAsADamagedPackage)
{
    const InterchangeError damaged = InterchangeError::malformed(QStringLiteral("The Anki package is damaged."));
    const QByteArray collection = ankiCollectionBytes(picturedCollection({{"red", {"red.png"}}, {"plain", {}}}));
    const QByteArray red = mediatest::pngImage(3, 2);
    const auto packageWith = [&](RawZipBuilder image) {
        return image.file("collection.anki2", collection).file("media", R"({"0": "red.png"})").build();
    };

    // The preview reads a named image to name it by its digest.
    EXPECT_EQ(ankiImagesFailure([&] {
                  (void)service.importFile(packageWith(RawZipBuilder().withCrc("0", red, 0x12345678U)),
                                           QStringLiteral("apkg"));
              }),
              damaged);

    // The apply reads it again from the archive: an entry that no longer gives the bytes the preview
    // named fails there with the same sentence, and nothing is stored.
    const auto archive = std::make_shared<SharedZipArchive>(
        ZipArchiveView::open(packageWith(RawZipBuilder().withCrc("0", red, 0x12345678U))));
    const struct {
        const char *name;
        QString entry;
        std::int64_t size;
    } reads[] = {
        {"a checksum that does not match", QStringLiteral("0"), red.size()},
        {"another size than the preview read", QStringLiteral("media"), red.size()},
        {"an entry gone", QStringLiteral("1"), red.size()},
    };
    for (const auto &read : reads) {
        SCOPED_TRACE(read.name);
        const InterchangeAssetBytes bytes(archive->entrySource(read.entry, read.size, damaged), read.size);
        EXPECT_EQ(ankiImagesFailure([&] { (void)bytes.read(); }), damaged);
    }

    ImportSession session = service.importFile(packageWith(RawZipBuilder().file("0", red)), QStringLiteral("apkg"));
    ASSERT_EQ(session.package.assets.size(), 1);
    InterchangeAsset &asset = session.package.assets.first();
    asset.data = InterchangeAssetBytes(archive->entrySource(QStringLiteral("0"), red.size(), damaged), red.size());
    EXPECT_EQ(ankiImagesFailure([&] { (void)service.applyImport(session, {}); }), damaged);
    EXPECT_TRUE(library->fetchDecksInFolder(std::nullopt).isEmpty()) << "nothing of the failed import was saved";
    EXPECT_EQ(storage->stores, 0);
}
