/*
 * Drives LocalMediaStore through its public calls, with an image storage that counts its loads and
 * stores and an index backend that counts its saves and can be told to refuse them. Tests take a
 * counter before a call and compare it afterwards, so they check how much was written as well as
 * what was answered. Records are looked up by upper-case identifier text, and the checksum index
 * leads from a content hash to that key. A clock moved by hand makes the orphan instants exact.
 * The closing test uses a real media folder instead of the counting storage.
 */
#include "Media/LocalMediaStore.h"

#include "Media/LocalImageStorage.h"

#include "Media/ImageNormalizer.h"

#include "Foundation/Uuid.h"
#include "Media/MediaImageFormat.h"
#include "Media/MediaStoreError.h"

#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace tavrel {
namespace {

using namespace mediatest;
// The fixture's clock, not the Foundation one a unity batch may also see.
using mediatest::ManualClock;

// Gives 64 lower-case hex digits, the form in which the store is expected to keep checksums.
QString mediaTestSha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

MediaStoreError mediaErrorOf(const std::function<void()> &operation)
{
    return errorThrownBy(operation, MediaStoreError::emptyData());
}

class LocalMediaStoreTest : public ::testing::Test {
protected:
    // The order of these members matters. The initialiser of store calls makeStore, which reads
    // storage and clock and sets backend. If backend came after store, its own initialiser would
    // then reset the pointer to null.
    std::shared_ptr<CountingImageStorage> storage = std::make_shared<CountingImageStorage>();
    // Does not own the index; the store does. It is valid only as long as the store built by the
    // latest makeStore call lives.
    ControlledIndex *backend = nullptr;
    ManualClock clock;
    std::unique_ptr<LocalMediaStore> store = makeStore(MediaIndexFile{});

    // Passing no initial index stands for one that cannot be read. Each call points backend at the
    // new index, so a test that replaces store must use the result of its latest call.
    std::unique_ptr<LocalMediaStore> makeStore(std::optional<MediaIndexFile> initial, qsizetype thumbnailLimit = ThumbnailCache::defaultByteLimit)
    {
        auto owned = std::make_unique<ControlledIndex>(std::move(initial));
        // Taken before the move below, which leaves owned empty.
        backend = owned.get();
        return std::make_unique<LocalMediaStore>(storage, std::move(owned), clock.function(), thumbnailLimit);
    }
};

TEST_F(LocalMediaStoreTest, ImportDeduplicatesByContentUntilTheFileIsGone)
{
    const QByteArray photo = decodablePng(40, 30);
    const MediaAttachment first = store->importImage(photo, QStringLiteral("a.png"));
    EXPECT_EQ(first.mimeType, "image/png");
    EXPECT_EQ(first.width, 40);
    EXPECT_EQ(first.height, 30);
    EXPECT_EQ(first.checksum, mediaTestSha256(photo));
    EXPECT_EQ(first.filename, "a.png");

    const int storesBefore = storage->stores;
    // Equal bytes under another name answer with the first attachment, and the unchanged counter
    // shows that no second file was written.
    EXPECT_EQ(store->importImage(photo, QStringLiteral("other name.png")), first);
    EXPECT_EQ(storage->stores, storesBefore);

    // Removes the file behind the store's back. The record and its checksum entry still exist, so
    // a checksum match alone must not count as a duplicate; the file has to be there as well.
    storage->deleteImage(uuidUpperText(first.id));
    const MediaAttachment second = store->importImage(photo, std::nullopt);
    EXPECT_NE(second.id, first.id);
    // Without a given name, the attachment is named after its own key plus ".img".
    EXPECT_EQ(second.filename, uuidUpperText(second.id) + ".img");
    EXPECT_EQ(store->index().checksumIndex.value(first.checksum), uuidUpperText(second.id));
    // The stale record stays.
    EXPECT_TRUE(store->index().records.contains(uuidUpperText(first.id)));
}

TEST_F(LocalMediaStoreTest, ImportsBytesThatAreNoImage)
{
    const MediaAttachment stored = store->importImage(QByteArray("abc"), std::nullopt);
    // Bytes that are not recognised as an image are still stored, with a generic type and no
    // dimensions, while checksum and byte count are filled in as usual.
    EXPECT_EQ(stored.mimeType, "application/octet-stream");
    EXPECT_EQ(stored.width, std::nullopt);
    EXPECT_EQ(stored.height, std::nullopt);
    EXPECT_EQ(stored.checksum, mediaTestSha256("abc"));
    EXPECT_EQ(stored.byteCount, 3);
    EXPECT_EQ(mediaErrorOf([&] { store->importImage(QByteArray(), std::nullopt); }), MediaStoreError::emptyData());
}

TEST_F(LocalMediaStoreTest, ImportsAFileUnderItsName)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("holiday.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(decodablePng(3, 2));
    // Closing flushes the buffered bytes; before that the store could read a file that is still
    // short.
    file.close();
    const MediaAttachment imported = store->importImage(file.fileName());
    EXPECT_EQ(imported.filename, "holiday.png");
    EXPECT_EQ(imported.width, 3);
    EXPECT_THROW(store->importImage(dir.filePath("missing.png")), MediaFileReadError);
}

TEST_F(LocalMediaStoreTest, AFailedIndexWriteUndoesTheImport)
{
    const MediaAttachment kept = store->importImage(decodablePng(8, 8), std::nullopt);
    // A full copy of the index, so the comparison below covers the checksum entries as well as the
    // records.
    const MediaIndexFile before = store->index();
    backend->failSaves = true;
    EXPECT_EQ(mediaErrorOf([&] { store->importImage(decodablePng(9, 9), std::nullopt); }),
              MediaStoreError::indexUnavailable());
    EXPECT_EQ(store->index(), before);
    // Only the first file is left.
    for (const QString &key : before.records.keys())
        EXPECT_TRUE(storage->imageExists(key));
    backend->failSaves = false;
    // Importing the refused bytes again must make a real record. Had their checksum entry survived
    // the refused save, the record count would not reach 2.
    const MediaAttachment again = store->importImage(decodablePng(9, 9), std::nullopt);
    EXPECT_EQ(store->index().records.size(), 2);
    EXPECT_NE(again.id, kept.id);
}

TEST_F(LocalMediaStoreTest, OrphansArePurgedWithTheirFilesAndThumbnails)
{
    const MediaAttachment orphan = store->importImage(decodablePng(300, 200), std::nullopt);
    const MediaAttachment owned = store->importImage(decodablePng(200, 300), std::nullopt);
    // A fresh import has no owner yet, so it counts as orphaned from the moment of import.
    EXPECT_EQ(store->index().records.value(uuidUpperText(orphan.id)).orphanedAt, clock.now);
    store->attach(owned.id, MediaOwner::card(QUuid::createUuid()));
    (void)store->thumbnail(orphan.id, 256);
    (void)store->thumbnail(orphan.id, 512);
    EXPECT_TRUE(store->isThumbnailCached(orphan.id, 256));
    EXPECT_TRUE(store->isThumbnailCached(orphan.id, 512));

    // The cutoff lies one second before the orphan instant, so the image is still too young to go.
    store->purgeOrphans(clock.now.addSecs(-1));
    EXPECT_TRUE(store->attachment(orphan.id));

    // The cutoff now equals the orphan instant and the image goes, so the limit is inclusive.
    store->purgeOrphans(clock.now);
    // A purge has to clear four places: the record, the checksum entry, the file and the
    // thumbnails of both sizes. A checksum entry left behind would lead to a record that no longer
    // exists.
    const MediaIndexFile index = store->index();
    EXPECT_FALSE(index.records.contains(uuidUpperText(orphan.id)));
    EXPECT_FALSE(index.checksumIndex.contains(orphan.checksum));
    EXPECT_FALSE(storage->imageExists(uuidUpperText(orphan.id)));
    EXPECT_FALSE(store->isThumbnailCached(orphan.id, 256));
    EXPECT_FALSE(store->isThumbnailCached(orphan.id, 512));
    EXPECT_TRUE(index.records.contains(uuidUpperText(owned.id)));
    EXPECT_TRUE(storage->imageExists(uuidUpperText(owned.id)));
}

TEST_F(LocalMediaStoreTest, AFailedPurgeLeavesFilesAndRecordsAsTheyWere)
{
    const QByteArray bytes = decodablePng(30, 30);
    const MediaAttachment orphan = store->importImage(bytes, std::nullopt);
    const MediaIndexFile before = store->index();
    backend->failSaves = true;
    EXPECT_EQ(mediaErrorOf([&] { store->purgeOrphans(clock.now); }), MediaStoreError::indexUnavailable());
    EXPECT_EQ(store->index(), before);
    // The file must outlive a refused save, or the record that stays would point at nothing.
    EXPECT_EQ(storage->loadImage(uuidUpperText(orphan.id)), bytes);
}

TEST_F(LocalMediaStoreTest, OwnersMoveTheOrphanInstant)
{
    const MediaAttachment image = store->importImage(decodablePng(5, 5), std::nullopt);
    const QString key = uuidUpperText(image.id);
    const MediaOwner card = MediaOwner::card(QUuid::createUuid());
    store->attach(image.id, card);
    EXPECT_EQ(store->index().records.value(key).owners, QSet<QString>{card.key()});
    // Gaining an owner clears the orphan instant set at import.
    EXPECT_EQ(store->index().records.value(key).orphanedAt, std::nullopt);

    clock.now = clock.now.addSecs(60);
    store->detach(image.id, card);
    EXPECT_EQ(store->index().records.value(key).orphanedAt, clock.now);
    clock.now = clock.now.addSecs(60);
    // The owner is already gone, yet detaching again moves the instant on, from 60 to 120 seconds
    // after the start. A repeated detach therefore delays the purge, unlike markOrphaned, which
    // keeps an earlier instant.
    store->detach(image.id, card);
    EXPECT_EQ(store->index().records.value(key).orphanedAt, clock.now);

    const int savesBefore = backend->saves;
    // Detaching from an unknown attachment is no error: the index is still saved once, with an
    // empty list of changed keys.
    store->detach(QUuid::createUuid(), card);
    EXPECT_EQ(backend->saves, savesBefore + 1);
    EXPECT_TRUE(backend->lastChangedKeys.isEmpty());
}

TEST_F(LocalMediaStoreTest, MarkingOrphanedDatesOnlyUnownedRecordsWithoutAnInstant)
{
    // A file recorded on first use has no orphan instant; marking gives it one, once.
    const QUuid unowned = QUuid::createUuid();
    storage->saveImage(decodablePng(4, 4), uuidUpperText(unowned));
    // This lookup is what creates the record, since the file was put into the storage directly.
    ASSERT_TRUE(store->attachment(unowned));
    ASSERT_EQ(store->index().records.value(uuidUpperText(unowned)).orphanedAt, std::nullopt);
    const QDateTime marked = clock.now;
    store->markOrphaned(unowned);
    EXPECT_EQ(store->index().records.value(uuidUpperText(unowned)).orphanedAt, marked);
    clock.now = clock.now.addSecs(60);
    store->markOrphaned(unowned);
    EXPECT_EQ(store->index().records.value(uuidUpperText(unowned)).orphanedAt, marked) << "an earlier instant is kept";

    const MediaAttachment owned = store->importImage(decodablePng(6, 6), std::nullopt);
    store->attach(owned.id, MediaOwner::card(QUuid::createUuid()));
    // Taken after import and attach, which save the index themselves, so only the two markOrphaned
    // calls are measured.
    const int savesBefore = backend->saves;
    store->markOrphaned(owned.id);
    store->markOrphaned(QUuid::createUuid());
    EXPECT_EQ(store->index().records.value(uuidUpperText(owned.id)).orphanedAt, std::nullopt);
    EXPECT_EQ(backend->saves, savesBefore) << "an owned or unknown attachment writes nothing";
}

// An import records thousands of owners at once: one change and one save of the index for all,
// an attachment the store does not hold skipped, a file without record recorded on the way, and a
// refused save recording none of them.
TEST_F(LocalMediaStoreTest, AttachingManyOwnersSavesTheIndexOnceAndSkipsUnknownAttachments)
{
    const MediaAttachment first = store->importImage(decodablePng(5, 5), std::nullopt);
    const MediaAttachment second = store->importImage(decodablePng(6, 6), std::nullopt);
    const QUuid unrecorded = QUuid::createUuid();
    storage->saveImage(decodablePng(7, 7), uuidUpperText(unrecorded));
    const QUuid unknown = QUuid::createUuid();
    const MediaOwner a = MediaOwner::card(QUuid::createUuid());
    const MediaOwner b = MediaOwner::card(QUuid::createUuid());
    // Makes sure second carries an orphan instant, so that the check below shows attachEach
    // clearing it.
    store->markOrphaned(second.id);

    const int savesBefore = backend->saves;
    // Five pairs cover the cases: first gets two owners, second gets one, unrecorded has a file
    // but no record, and unknown has neither. The result is the number of pairs skipped, here 1.
    const int skipped = store->attachEach({{first.id, a}, {unknown, a}, {second.id, a}, {first.id, b}, {unrecorded, b}});
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(backend->saves, savesBefore + 2) << "the unrecorded file's record, then one save for every owner";
    EXPECT_EQ(store->index().records.value(uuidUpperText(first.id)).owners, (QSet<QString>{a.key(), b.key()}));
    EXPECT_EQ(store->index().records.value(uuidUpperText(second.id)).owners, QSet<QString>{a.key()});
    EXPECT_EQ(store->index().records.value(uuidUpperText(second.id)).orphanedAt, std::nullopt);
    EXPECT_EQ(store->index().records.value(uuidUpperText(unrecorded)).owners, QSet<QString>{b.key()});
    EXPECT_FALSE(store->index().records.contains(uuidUpperText(unknown)));

    const MediaOwner c = MediaOwner::card(QUuid::createUuid());
    backend->failSaves = true;
    // Both attachments already have records, so the refused save is the one for the owners.
    // Neither may keep c, not even the one handled first.
    EXPECT_EQ(mediaErrorOf([&] { store->attachEach({{first.id, c}, {second.id, c}}); }), MediaStoreError::indexUnavailable());
    EXPECT_EQ(store->index().records.value(uuidUpperText(first.id)).owners, (QSet<QString>{a.key(), b.key()}));
    EXPECT_EQ(store->index().records.value(uuidUpperText(second.id)).owners, QSet<QString>{a.key()});
}

TEST_F(LocalMediaStoreTest, AFileWithoutRecordIsRecordedOnFirstUse)
{
    const QUuid id = QUuid::createUuid();
    const QByteArray bytes = decodablePng(12, 7);
    storage->saveImage(bytes, uuidUpperText(id));

    const MediaOwner note = MediaOwner::studyNote(QUuid::createUuid());
    store->attach(id, note);
    // The store worked this record out from the file's bytes alone. Since the first use was an
    // attach, it has an owner and no orphan instant.
    const MediaIndexRecord record = store->index().records.value(uuidUpperText(id));
    EXPECT_EQ(record.attachment.mimeType, "image/png");
    EXPECT_EQ(record.attachment.width, 12);
    EXPECT_EQ(record.attachment.checksum, mediaTestSha256(bytes));
    EXPECT_EQ(record.owners, QSet<QString>{note.key()});
    EXPECT_EQ(record.orphanedAt, std::nullopt);

    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(mediaErrorOf([&] { store->attach(unknown, note); }), MediaStoreError::notFound(unknown));
    EXPECT_EQ(mediaErrorOf([&] { (void)store->imageData(unknown); }), MediaStoreError::notFound(unknown));
    // Asking for an unknown attachment answers with nothing, while attaching to it or reading its
    // data throws.
    EXPECT_EQ(store->attachment(unknown), std::nullopt);

    // A file that is not a well-formed image is not recorded.
    const QUuid junk = QUuid::createUuid();
    // The length of 15 is the 8-byte PNG signature plus the 7 bytes of " broken". The start is
    // right but no image follows, so recognising the signature is not enough for a record.
    storage->saveImage(QByteArray("\x89PNG\r\n\x1a\n broken", 15), uuidUpperText(junk));
    EXPECT_EQ(store->attachment(junk), std::nullopt);
}

TEST_F(LocalMediaStoreTest, ThumbnailsAreComputedOncePerSize)
{
    const MediaAttachment image = store->importImage(decodablePng(800, 600), std::nullopt);
    const int loadsBefore = storage->loads;
    const QByteArray first = store->thumbnail(image.id, 256);
    EXPECT_EQ(mediaImageFormat::detect(first), MediaImageFormat::jpeg);
    // The longer side is brought to 256 and the other follows the ratio: 600 * 256 / 800 = 192.
    EXPECT_EQ(imagePixelSize(first), (ImagePixelSize{256, 192}));
    const int loadsAfterFirst = storage->loads;
    EXPECT_GT(loadsAfterFirst, loadsBefore);
    EXPECT_EQ(store->thumbnail(image.id, 256), first);
    // The second request is answered from the cache, without loading the image again.
    EXPECT_EQ(storage->loads, loadsAfterFirst);
}

TEST_F(LocalMediaStoreTest, TheThumbnailCacheIsBoundedByBytes)
{
    // Replaces the fixture's store with one whose thumbnail cache holds at most 40 KiB, or 40960
    // bytes.
    store = makeStore(MediaIndexFile{}, 40 * 1024);
    std::vector<QUuid> ids;
    // Each image is one pixel wider than the last. Equal images would be merged into one
    // attachment and the cache would never fill.
    for (int i = 0; i < 12; ++i)
        ids.push_back(store->importImage(decodablePng(400 + i, 300), std::nullopt).id);
    for (const QUuid &id : ids)
        (void)store->thumbnail(id, 200);
    // Only the newest and the oldest thumbnail are checked, because how many fit in between
    // depends on their encoded size.
    EXPECT_TRUE(store->isThumbnailCached(ids.back(), 200));
    EXPECT_FALSE(store->isThumbnailCached(ids.front(), 200));
    // An evicted thumbnail is computed again with the same answer.
    const QByteArray again = store->thumbnail(ids.front(), 200);
    // The first image is 400 by 300, so a longer side of 200 gives a height of 150.
    EXPECT_EQ(imagePixelSize(again), (ImagePixelSize{200, 150}));
}

TEST_F(LocalMediaStoreTest, StoreDownloadedChecksTheBytesAgainstWhatWasAnnounced)
{
    const QByteArray png = decodablePng(20, 10);
    const QUuid id = QUuid::createUuid();
    // The announced checksum is in upper case while stored ones are lower case, so the comparison
    // has to ignore case.
    const QString upperChecksum = mediaTestSha256(png).toUpper();

    QByteArray altered = png;
    // Flips the lowest bit of the last byte: the size stays the same and only the content differs.
    altered[altered.size() - 1] = char(altered.back() ^ 1);
    // Each case breaks one thing. The second has the right checksum but the wrong type. The third
    // has matching type and checksum, so only its 4096 by 4096 pixels, 16777216 in all, can be the
    // reason.
    const std::pair<const char *, std::function<void()>> refused[] = {
        {"one byte differs", [&] { store->storeDownloaded(altered, id, std::nullopt, "image/png", upperChecksum); }},
        {"announced as jpeg", [&] { store->storeDownloaded(png, id, std::nullopt, "image/jpeg", upperChecksum); }},
        {"beyond the pixel limit",
         [&] { store->storeDownloaded(pngImage(4096, 4096), id, std::nullopt, "image/png", mediaTestSha256(pngImage(4096, 4096))); }},
    };
    for (const auto &[name, operation] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mediaErrorOf(operation), MediaStoreError::unreadableImage());
    }
    EXPECT_EQ(mediaErrorOf([&] { store->storeDownloaded({}, id, std::nullopt, "image/png", upperChecksum); }),
              MediaStoreError::emptyData());
    // None of the refused downloads may leave a file under the identifier, or a later lookup could
    // record it on first use.
    EXPECT_FALSE(storage->imageExists(uuidUpperText(id)));

    // The leading space and the capitals do not stop the type from matching, yet it is stored
    // exactly as announced.
    const MediaAttachment stored = store->storeDownloaded(png, id, std::nullopt, " IMAGE/PNG", upperChecksum);
    EXPECT_EQ(stored.checksum, mediaTestSha256(png));
    EXPECT_EQ(stored.mimeType, " IMAGE/PNG");
    EXPECT_EQ(stored.remoteKey, uuidUpperText(id));
    EXPECT_EQ(stored.width, 20);
    EXPECT_EQ(storage->loadImage(uuidUpperText(id)), png);

    const int storesBefore = storage->stores;
    // A repeat for an identifier already stored answers with the existing attachment; the new file
    // name is not taken over and nothing is written.
    EXPECT_EQ(store->storeDownloaded(png, id, QStringLiteral("x.png"), "image/png", upperChecksum), stored);
    EXPECT_EQ(storage->stores, storesBefore);
}

TEST_F(LocalMediaStoreTest, AnUnreadableIndexRefusesEveryChangeButServesFiles)
{
    const QUuid id = QUuid::createUuid();
    storage->saveImage(decodablePng(6, 6), uuidUpperText(id));
    // The new store shares the same storage, so the file saved above is still there while the
    // index is reported unreadable.
    store = makeStore(std::nullopt);
    ASSERT_TRUE(store->isIndexUnreadable());
    const int storesBefore = storage->stores;

    const auto found = store->attachment(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->width, 6);
    EXPECT_FALSE(store->imageData(id).isEmpty());
    // The attachment above was worked out from the file and only returned. Nothing is recorded
    // while the index cannot be read.
    EXPECT_TRUE(store->index().records.isEmpty());

    const QByteArray png = decodablePng(7, 7);
    // Every kind of change must be refused, because saving now would replace an index whose
    // content is unknown.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"import", [&] { store->importImage(png, std::nullopt); }},
        {"download", [&] { store->storeDownloaded(png, QUuid::createUuid(), std::nullopt, "image/png", mediaTestSha256(png)); }},
        {"attach", [&] { store->attach(id, MediaOwner::uploadQueue()); }},
        {"detach", [&] { store->detach(id, MediaOwner::uploadQueue()); }},
        {"purge", [&] { store->purgeOrphans(clock.now); }},
        {"earlier index", [&] { store->importLegacyIndex({}); }},
    };
    for (const auto &[name, operation] : changes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mediaErrorOf(operation), MediaStoreError::indexUnavailable());
    }
    // The refusal has to come before the image is written; otherwise import and download would
    // leave files that no record names.
    EXPECT_EQ(storage->stores, storesBefore);
}

TEST_F(LocalMediaStoreTest, EarlierIndexRecordsMergeUnderKeysTheStoreLacks)
{
    const MediaAttachment own = store->importImage(decodablePng(10, 10), std::nullopt);
    const QString ownKey = uuidUpperText(own.id);

    // Builds a record with one owner and no orphan instant. No image file is stored for these
    // identifiers, so the merge must not depend on one.
    auto earlierRecord = [](const QUuid &id, const QString &checksum) {
        return MediaIndexRecord{MediaAttachment{id, "e.png", "image/png", 3, 1, 1, checksum, std::nullopt},
                                {QStringLiteral("card:X")}, std::nullopt};
    };
    const QUuid fresh = QUuid::createUuid();
    const QUuid sharesChecksum = QUuid::createUuid();
    const QUuid lowerKeyed = QUuid::createUuid();
    MediaIndexFile earlier;
    // This key is already in the store, so the earlier record with its different checksum must
    // lose to the store's own.
    earlier.records.insert(ownKey, earlierRecord(own.id, QString(64, u'1')));
    earlier.records.insert(uuidUpperText(fresh), earlierRecord(fresh, QString(64, u'2')));
    // The key is new but the checksum is already taken: the record is merged, while the checksum
    // entry goes on naming the store's own image.
    earlier.records.insert(uuidUpperText(sharesChecksum), earlierRecord(sharesChecksum, own.checksum));
    earlier.records.insert(uuidLowerText(lowerKeyed), earlierRecord(lowerKeyed, QString(64, u'3')));
    // Keys that are not their attachment's identifier text never reach a path or the index.
    for (const QString &bad : {QStringLiteral("../../etc/passwd"), QStringLiteral("/tmp/x"),
                               "{" + uuidUpperText(fresh) + "}", uuidUpperText(fresh) + QChar(u'\0'),
                               uuidUpperText(QUuid::createUuid())})
        earlier.records.insert(bad, earlierRecord(fresh, QString(64, u'4')));

    // Nine records are offered and three are merged: fresh, sharesChecksum and lowerKeyed. With
    // the store's own record that makes four.
    EXPECT_EQ(store->importLegacyIndex(earlier), 3);
    const MediaIndexFile index = store->index();
    EXPECT_EQ(index.records.size(), 4);
    EXPECT_EQ(index.records.value(ownKey).attachment, own);
    EXPECT_EQ(index.records.value(uuidUpperText(fresh)), earlierRecord(fresh, QString(64, u'2')));
    EXPECT_EQ(index.checksumIndex.value(own.checksum), ownKey);
    EXPECT_EQ(index.checksumIndex.value(QString(64, u'2')), uuidUpperText(fresh));
    EXPECT_TRUE(index.records.contains(uuidUpperText(lowerKeyed)));
    // All records under bad keys carry this one checksum, so a single lookup shows that none of
    // them came in.
    EXPECT_FALSE(index.checksumIndex.contains(QString(64, u'4')));
}

TEST_F(LocalMediaStoreTest, ConcurrentCallersShareOneConsistentIndex)
{
    constexpr int threads = 4;
    constexpr int perThread = 15;
    std::vector<std::thread> workers;
    const MediaOwner owner = MediaOwner::uploadQueue();
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it while workers run.
        // The rest is captured by reference and stays alive until the joins below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Width and height together are unique to each thread and step, so no two images
                // are equal: 4 * 15 = 60 records are expected.
                const MediaAttachment image = store->importImage(pngImage(std::uint32_t(t + 1), std::uint32_t(i + 1)), std::nullopt);
                store->attach(image.id, owner);
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    const MediaIndexFile index = store->index();
    EXPECT_EQ(index.records.size(), threads * perThread);
    EXPECT_EQ(index.checksumIndex.size(), threads * perThread);
    // The index saved last must match the one in memory; an older state saved after a newer one
    // would show up here.
    EXPECT_EQ(backend->saved, index);
}

// An import hands its images over in batches: answered in order, each as importImage would answer it
// (bytes seen earlier in the batch or already stored reused, empty bytes refused while the rest go
// on), with one save of the index for the batch; a refused save records none of it and leaves no file.
TEST_F(LocalMediaStoreTest, ABatchImportAnswersEachImageInOrderWithOneSave)
{
    const QByteArray known = decodablePng(4, 4);
    const MediaAttachment stored = store->importImage(known, std::nullopt);
    const QByteArray photo = decodablePng(40, 30);
    const int savesBefore = backend->saves;
    const int storesBefore = storage->stores;

    // Five images cover the cases in one call: new, empty, equal to the first, already stored, and
    // no image at all.
    const std::vector<MediaImageImported> imported = store->importImages(
        {{photo, QStringLiteral("a.png")}, {QByteArray(), QStringLiteral("empty.png")}, {photo, QStringLiteral("b.png")},
         {known, QStringLiteral("known.png")}, {QByteArray("abc"), std::nullopt}});
    ASSERT_EQ(imported.size(), 5U);
    ASSERT_TRUE(imported[0].attachment);
    EXPECT_EQ(imported[0].attachment->filename, "a.png");
    EXPECT_EQ(imported[0].attachment->width, 40);
    EXPECT_EQ(imported[0].attachment->checksum, mediaTestSha256(photo));
    EXPECT_EQ(imported[1].attachment, std::nullopt);
    // An empty image is refused in its own slot instead of by an exception, so the other four
    // still get their answers.
    EXPECT_EQ(imported[1].refusal, MediaStoreError::Kind::emptyData);
    EXPECT_EQ(imported[2].attachment, imported[0].attachment) << "equal bytes later in the batch are one attachment";
    EXPECT_EQ(imported[3].attachment, stored);
    ASSERT_TRUE(imported[4].attachment);
    EXPECT_EQ(imported[4].attachment->mimeType, "application/octet-stream");
    EXPECT_EQ(backend->saves, savesBefore + 1);
    // Only photo and "abc" are new content, so two files are written for five inputs.
    EXPECT_EQ(storage->stores, storesBefore + 2);
    EXPECT_EQ(store->imageData(imported[0].attachment->id), photo);
    EXPECT_EQ(store->index().checksumIndex.value(mediaTestSha256(photo)), uuidUpperText(imported[0].attachment->id));
    EXPECT_EQ(backend->saved, store->index());

    const MediaIndexFile before = store->index();
    backend->failSaves = true;
    EXPECT_EQ(mediaErrorOf([&] { (void)store->importImages({{decodablePng(9, 9), std::nullopt}, {decodablePng(10, 9), std::nullopt}}); }),
              MediaStoreError::indexUnavailable());
    EXPECT_EQ(store->index(), before);
    // The counter has risen by the two refused images, so their files were written before the save
    // failed and had to be taken away again.
    EXPECT_EQ(storage->stores, storesBefore + 4) << "both files were written";
    // Undoing the batch must not touch the files that earlier imports stored.
    for (const QString &key : before.records.keys())
        EXPECT_TRUE(storage->imageExists(key));
    backend->failSaves = false;
    // The bytes of the refused batch import as new. A checksum entry left over from it would keep
    // the record count from rising by one.
    EXPECT_EQ(store->importImages({{decodablePng(9, 9), std::nullopt}}).front().attachment->width, 9);
    EXPECT_EQ(store->index().records.size(), before.records.size() + 1) << "nothing of the refused batch stayed";
}

// Into a media folder the files of a batch are written side by side: every one lands whole, under
// its record's name.
TEST(LocalMediaStoreFolder, ABatchLandsEveryFileInTheMediaFolder)
{
    QTemporaryDir dir;
    auto folder = std::make_shared<LocalImageStorage>(dir.filePath(QStringLiteral("Media")));
    ManualClock clock;
    // Declared after dir, folder and clock, so the store is destroyed before the things it uses.
    LocalMediaStore store(folder, std::make_unique<ControlledIndex>(MediaIndexFile{}), clock.function());
    std::vector<MediaImageImport> images;
    // Widths from 1 to 24 make each content different, so none of the images is merged with
    // another.
    for (int i = 1; i <= 24; ++i)
        images.push_back({pngImage(std::uint32_t(i), 3), QStringLiteral("%1.png").arg(i)});
    const std::vector<MediaImageImported> imported = store.importImages(images);
    ASSERT_EQ(imported.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ASSERT_TRUE(imported[i].attachment);
        // Checks answer i against input i, so files mixed up between writers would fail here as
        // well as incomplete ones.
        EXPECT_EQ(folder->loadImage(uuidUpperText(imported[i].attachment->id)), images[i].data);
    }
    EXPECT_EQ(store.index().records.size(), 24);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Media"))).entryList(QDir::Files | QDir::Hidden).size(), 24)
        << "no temporary file is left";
}

} // namespace
} // namespace tavrel
