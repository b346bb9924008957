/*
 * Exercises the media index at three levels: the JSON document codec, the index kept as a file,
 * and the index kept as rows in an object store. The document and file tests work on bytes and
 * temporary folders, and one of them drives a LocalMediaStore to see what a refused index write
 * does to the store above it. The row tests share a fixture in which the backend and the reader
 * are two contexts of one in-memory container, so a change made by one is seen by the other only
 * after a save. Throughout, load() separates an empty index (nothing there yet) from no index at
 * all (something there that cannot be read).
 */
#include "Media/MediaIndex.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaStoreError.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"

#include "MediaStoreFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using persistence::PersistedMediaRecord;

// File name, type, byte count and pixel size are the same for every record, so two records differ
// only in what a test passes in.
MediaIndexRecord indexTestRecord(const QUuid &id, const QString &checksum, QSet<QString> owners = {},
                                 std::optional<QDateTime> orphanedAt = std::nullopt)
{
    return {MediaAttachment{id, "f.png", "image/png", 10, 2, 3, checksum, std::nullopt}, std::move(owners),
            std::move(orphanedAt)};
}

nlohmann::json parsedIndexDocument(const QByteArray &document)
{
    return nlohmann::json::parse(document.toStdString());
}

TEST(MediaIndexDocument, RoundTripsAndFollowsTheDocumentRules)
{
    const QUuid id = QUuid::createUuid();
    const QString key = uuidUpperText(id);
    MediaIndexFile index;
    // The instant is ten seconds after midnight UTC on 1 January 2001, and the document is
    // expected to hold the number 10, so instants are written as seconds counted from that
    // midnight.
    index.records.insert(key, indexTestRecord(id, QString(64, u'a'), {"card:X"},
                                              QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC)));
    index.checksumIndex.insert(QString(64, u'a'), key);
    const QByteArray document = encodeMediaIndexDocument(index);
    // No value in this index contains a space, so a space could only come from formatting; the
    // document has to be compact.
    EXPECT_FALSE(document.contains(' '));
    EXPECT_EQ(parsedIndexDocument(document)["records"][key.toStdString()]["orphanedAt"], 10);
    EXPECT_EQ(decodeMediaIndexDocument(document), index);

    // Without an instant the member is left out altogether. A null member would fail this check,
    // because contains() is true for a member whose value is null.
    index.records[key].orphanedAt.reset();
    const QByteArray withoutInstant = encodeMediaIndexDocument(index);
    EXPECT_FALSE(parsedIndexDocument(withoutInstant)["records"][key.toStdString()].contains("orphanedAt"));
    EXPECT_EQ(decodeMediaIndexDocument(withoutInstant), index);

    // Hand-written input shows what decoding tolerates: a lower-case id, an escaped slash, no
    // pixel size, a repeated owner, a null instant and an unknown member. The two "a" owners
    // collapse into one because owners are a set.
    const std::string nullInstant = R"({"records":{"K":{"attachment":{"id":")" + uuidLowerText(id).toStdString()
        + R"(","filename":"f","mimeType":"image\/png","byteCount":1,"checksum":"c"},"owners":["a","a"],"orphanedAt":null}},"checksumIndex":{},"extra":1})";
    const MediaIndexFile read = decodeMediaIndexDocument(QByteArray::fromStdString(nullInstant));
    EXPECT_EQ(read.records.value("K").owners, QSet<QString>{"a"});
    EXPECT_EQ(read.records.value("K").orphanedAt, std::nullopt);
    EXPECT_EQ(read.records.value("K").attachment.mimeType, "image/png");
}

TEST(MediaIndexDocument, RefusesDocumentsMissingTheirMembers)
{
    // Cases run from absent top-level members to a wrong type (a number as checksum target) and an
    // id that is no UUID. The last two literals are one entry: the compiler joins them into a
    // complete document followed by stray text.
    const char *documents[] = {
        R"({"records":{}})",
        R"({"checksumIndex":{}})",
        R"({})",
        R"([])",
        R"({"records":{"K":{"owners":[]}},"checksumIndex":{}})",
        R"({"records":{"K":{"attachment":{},"owners":[]}},"checksumIndex":{}})",
        R"({"records":{},"checksumIndex":{"c":1}})",
        R"({"records":{"K":{"attachment":{"id":"x","filename":"f","mimeType":"m","byteCount":1,"checksum":"c"},"owners":[]}},"checksumIndex":{}})",
        R"({"records":{},"checksumIndex":{}})"
        "trailing",
    };
    for (const char *document : documents) {
        // Names the document in a failure message, since all the cases share one assertion.
        SCOPED_TRACE(document);
        EXPECT_THROW((void)decodeMediaIndexDocument(QByteArray(document)), DecodingError);
    }
}

TEST(JSONFileIndex, LoadsMissingAsEmptyAndUnreadableAsNothing)
{
    QTemporaryDir dir;
    JSONFileIndex missing(dir.filePath("CardMediaIndex.json"));
    // A file that does not exist gives an index with no records, which is a value and not
    // std::nullopt.
    EXPECT_EQ(missing.load(), MediaIndexFile{});

    QFile corrupt(dir.filePath("corrupt.json"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // This is well-formed JSON without its checksumIndex member, so it is refused by the
    // document's rules and not by the parser.
    corrupt.write("{\"records\":{}}");
    corrupt.close();
    EXPECT_EQ(JSONFileIndex(corrupt.fileName()).load(), std::nullopt);
}

TEST(JSONFileIndex, AFailedWriteLeavesFileAndStoreAsTheyWere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("index.json");
    auto storage = std::make_shared<InMemoryImageStorage>();
    mediatest::ManualClock clock;
    auto store = LocalMediaStore::withIndexFile(storage, path, clock.function());
    // The import also writes the index file, which is what the next lines read back.
    const MediaAttachment first = store->importImage(QByteArray("first"), std::nullopt);
    // A file that cannot be opened becomes an empty array, which is no valid document, so the
    // check after it fails as well.
    const QByteArray saved = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_EQ(decodeMediaIndexDocument(saved), store->index());

    // A folder the index cannot be written into (a file stands where its folder should be; this
    // holds for every user, root included).
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Shares the image storage with the first store but starts from its own index, so the first
    // image is in storage without being in this index.
    auto blocked = std::make_unique<LocalMediaStore>(storage, std::make_unique<JSONFileIndex>(dir.filePath("blocked/index.json")),
                                                     clock.function());
    // The blocked path counts as a missing index, not an unreadable one, so the store opens
    // normally and the refusal comes only with the import.
    EXPECT_FALSE(blocked->isIndexUnreadable());
    try {
        blocked->importImage(QByteArray("second"), std::nullopt);
        // Reached only when the import returns; without it the test would pass if nothing were
        // thrown.
        ADD_FAILURE() << "the import was not refused";
    } catch (const MediaStoreError &error) {
        EXPECT_EQ(error, MediaStoreError::indexUnavailable());
    }
    // The record of the refused import must not stay in memory, and the image of the earlier
    // import must still be in the shared storage.
    EXPECT_TRUE(blocked->index().records.isEmpty());
    EXPECT_EQ(storage->imageExists(uuidUpperText(first.id)), true);
}

std::shared_ptr<const store::Schema> mediaIndexSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
    return schema;
}

class StoredIndexTest : public ::testing::Test {
protected:
    // Declared first because the backend and the reader below are both made from it, and members
    // are initialised in declaration order.
    std::shared_ptr<store::ModelContainer> container = store::ModelContainer::open(store::StoreLocation::inMemory(), mediaIndexSchema());
    StoredIndex backend{container->newContext()};
    store::ModelContext reader = container->mainContext();

    // Saves through the reader's context, so the backend has to fetch the row from the container
    // to know of it.
    void insertRow(const MediaIndexRecord &record)
    {
        auto row = persistence::initMediaRecord(reader.schema(), record.attachment, record.owners, record.orphanedAt);
        reader.insert(row.record());
        reader.save();
    }
    [[nodiscard]] std::vector<PersistedMediaRecord> rows() { return persistence::fetchAll<PersistedMediaRecord>(reader); }
};

TEST_F(StoredIndexTest, TheSmallestIdentifierWinsAChecksum)
{
    const QUuid second = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000002"));
    const QUuid first = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    // The larger identifier goes in first, so picking by insertion order would give the wrong
    // winner. Both records stay in the index; only the checksum entry has to choose one.
    insertRow(indexTestRecord(second, "same"));
    insertRow(indexTestRecord(first, "same", {"card:A", "draft:B"}));
    const auto loaded = backend.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->records.size(), 2);
    EXPECT_EQ(loaded->checksumIndex.value("same"), uuidUpperText(first));
    EXPECT_EQ(loaded->records.value(uuidUpperText(first)).owners, (QSet<QString>{"card:A", "draft:B"}));
}

TEST_F(StoredIndexTest, WritesOnlyTheTouchedRowsAndRollsBackAFailedSave)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    MediaIndexFile index;
    index.records.insert(uuidUpperText(a), indexTestRecord(a, "ca"));
    index.records.insert(uuidUpperText(b), indexTestRecord(b, "cb"));
    // This key is no UUID, so it gets no row even though it is listed as touched: three touched
    // keys give two rows.
    index.records.insert("not-an-id", indexTestRecord(QUuid::createUuid(), "cx"));
    backend.save(index, {uuidUpperText(a), uuidUpperText(b), "not-an-id"});
    EXPECT_EQ(rows().size(), 2u);

    // Nothing touched: no fetch and no save, even when the next save would fail.
    container->failNextSave();
    EXPECT_NO_THROW(backend.save(index, {}));

    index.records[uuidUpperText(a)].owners.insert("card:Z");
    index.records.remove(uuidUpperText(b));
    // The failure armed above is still pending, because the save with nothing touched did not use
    // it up. Two rows afterwards show that the removal of b was undone, and the empty owners show
    // the same for the change to a.
    EXPECT_THROW(backend.save(index, {uuidUpperText(a), uuidUpperText(b)}), std::exception);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(backend.load()->records.value(uuidUpperText(a)).owners, QSet<QString>{});

    // A row deleted elsewhere is simply not found; the other change is still saved.
    reader.remove(rows().back().record());
    reader.save();
    // Repeats the keys of the failed save now that the failure is spent. The index has no record
    // for b, so only the row of a remains, with its new owner.
    backend.save(index, {uuidUpperText(a), uuidUpperText(b)});
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(persistence::ownerKeys(stored[0].ownerKeysData()), QSet<QString>{"card:Z"});
}

TEST_F(StoredIndexTest, AFailedFetchMakesTheIndexUnreadable)
{
    // No rows exist here, so an empty index would be an easy wrong answer; a fetch that failed has
    // to give no index instead.
    container->failNextFetch(QStringLiteral("PersistedMediaRecord"));
    EXPECT_EQ(backend.load(), std::nullopt);
}

} // namespace
} // namespace tavrel
