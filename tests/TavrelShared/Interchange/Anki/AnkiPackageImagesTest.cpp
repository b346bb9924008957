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

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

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

// A package picked as a file is read from the file, never held whole: the preview is the one its bytes
// give, its images are read from the file again by the apply (which still has the file open when it
// was removed meanwhile), and a file written over since the preview fails the apply as damaged with
// nothing saved.
TEST_F(AnkiPackageImagesTest, APackageReadFromItsFileIsReadFromItAgainByTheApply)
{
    const QByteArray red = mediatest::pngImage(3, 2);
    const QByteArray other = mediatest::pngImage(2, 3);
    const QByteArray wide = mediatest::pngImage(9, 1);
    ASSERT_EQ(other.size(), red.size());
    // An entry no card names lies between the two images, so reading the first again is a read of the
    // file, not of what the last read of the second left buffered.
    QByteArray unnamed(256 * 1024, Qt::Uninitialized);
    for (qsizetype index = 0; index < unnamed.size(); ++index)
        unnamed[index] = char((index * 7919 + (index >> 8) * 104729) & 0xFF);
    const AnkiFixtureCollection collection = picturedCollection({{"red", {"red.png"}}, {"wide", {"wide.png"}}});
    const auto packageWith = [&](const QByteArray &first) {
        return ankiPackageOf(collection, R"({"0": "red.png", "2": "wide.png"})",
                             {{QStringLiteral("0"), first}, {QStringLiteral("1"), unnamed}, {QStringLiteral("2"), wide}});
    };
    const QByteArray package = packageWith(red);
    const QByteArray overwritten = packageWith(other);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Pictures.apkg"));
    const auto write = [&](const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // in place, as an editor saving over it would
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.resize(bytes.size()));
    };
    write(package);

    const ImportSession fromBytes = service.importFile(package, QStringLiteral("apkg"));
    const ImportSession removed = service.importFile(path);
    EXPECT_EQ(removed.preview, fromBytes.preview);
    ASSERT_EQ(removed.package.assets.size(), 2);
    for (const InterchangeAsset &asset : removed.package.assets) {
        EXPECT_TRUE(asset.data.isDeferred()) << "the session holds no image's bytes";
        EXPECT_NE(fromBytes.package.asset(asset.id), nullptr);
    }

    ASSERT_TRUE(QFile::remove(path));
    const ImportSummary summary = service.applyImport(removed, {});
    EXPECT_EQ(summary.cardCount, 2);
    const QList<Deck> decks = library->fetchDecksInFolder(std::nullopt);
    ASSERT_EQ(decks.size(), 1);
    QList<QByteArray> stored;
    for (const Flashcard &card : decks.first().cards) {
        for (const QUuid &image : card.document.front.referencedMediaIDs())
            stored.append(media->imageData(image));
    }
    std::sort(stored.begin(), stored.end());
    QList<QByteArray> wanted{red, wide};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(stored, wanted) << "byte for byte, from the removed file";

    write(package);
    const ImportSession changed = service.importFile(path);
    write(overwritten);
    const std::int64_t storedBefore = storage->stores;
    EXPECT_EQ(ankiImagesFailure([&] { (void)service.applyImport(changed, {}); }),
              InterchangeError::malformed(QStringLiteral("The Anki package is damaged.")));
    EXPECT_EQ(library->fetchDecksInFolder(std::nullopt).size(), 1) << "nothing of the failed import was saved";
    EXPECT_EQ(storage->stores, storedBefore);
}

// Through its file as through its bytes, an archive with XML in it under the Anki extension is read as
// the AlgoApp export it may be, and a file that is no archive fails as its bytes do.
TEST_F(AnkiPackageImagesTest, AFilePickedAsAPackageIsReadAsItsBytesWouldBe)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"an AlgoApp export", makeZipArchive({{QStringLiteral("deck.xml"),
                                                "<deck name=\"Cells\"><card><f name=\"Front\">Q</f><f name=\"Back\">A</f></card></deck>"}})},
        {"no archive", QByteArrayLiteral("not a zip at all")},
        {"an empty file", QByteArray()},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = folder.filePath(QString::fromLatin1(file.name) + QStringLiteral(".apkg"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(file.bytes), file.bytes.size());
        out.close();
        std::optional<InterchangeFormat> fromBytes;
        QString bytesFailure;
        try {
            fromBytes = service.importFile(file.bytes, QStringLiteral("apkg")).format;
        } catch (const InterchangeError &error) {
            bytesFailure = error.errorDescription();
        }
        std::optional<InterchangeFormat> fromFile;
        QString fileFailure;
        try {
            fromFile = service.importFile(path).format;
        } catch (const InterchangeError &error) {
            fileFailure = error.errorDescription();
        }
        EXPECT_EQ(fromFile, fromBytes);
        EXPECT_EQ(fileFailure, bytesFailure);
        if (file.bytes.startsWith("PK"))
            EXPECT_EQ(fromFile, InterchangeFormat::algoApp);
        else
            EXPECT_FALSE(fileFailure.isEmpty());
    }
}
