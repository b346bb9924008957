/*
 * Checks the sync metadata rows kept for attachments. record() creates or overwrites the one row
 * for an attachment in the selected scope, row() finds it again, and two further calls go the
 * other way, from a remote asset to the attachments naming it. The object under test works on the
 * fixture's context and scope, so selecting another scope changes which rows it sees, and its
 * changes last only if the test saves the context.
 */
#include "Media/StoredMediaSyncMetadata.h"

#include "Foundation/Uuid.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/RecordLookup.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using persistence::PersistedMediaSyncMetadata;

std::shared_ptr<const store::Schema> mediaSyncSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
    return schema;
}

class StoredMediaSyncMetadataTest : public ::testing::Test {
protected:
    std::shared_ptr<store::ModelContainer> container = store::ModelContainer::open(store::StoreLocation::inMemory(), mediaSyncSchema());
    store::ModelContext context = container->mainContext();
    persistence::FixedSelectedScope scope{QStringLiteral("anonymous:11111111-2222-3333-4444-555555555555")};
    // Uses the two members above it, so it has to be declared after them.
    StoredMediaSyncMetadata metadata{context, scope};
    QUuid attachment = QUuid::createUuid();
    QUuid asset = QUuid::createUuid();
};

TEST_F(StoredMediaSyncMetadataTest, RecordingTwiceKeepsOneRowAndReplacesEveryValue)
{
    const QUuid noteID = QUuid::createUuid();
    metadata.record(attachment, asset, QStringLiteral("abc"), MediaOwner::card(noteID));
    // Passing no values must clear what the first call stored, not leave it in place.
    metadata.record(attachment, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    context.save();
    const auto rows = persistence::fetchAll<PersistedMediaSyncMetadata>(context);
    ASSERT_EQ(rows.size(), 1u);
    // The key is the scope, a bar and the lower-case id.
    EXPECT_EQ(rows[0].scopedAttachmentKey(), scope.selectedScopeId() + "|" + uuidLowerText(attachment));
    EXPECT_EQ(rows[0].remoteAssetId(), std::nullopt);
    EXPECT_EQ(rows[0].checksum(), std::nullopt);
    EXPECT_EQ(rows[0].ownerKind(), std::nullopt);
}

TEST_F(StoredMediaSyncMetadataTest, RowsBelongToTheirScope)
{
    metadata.record(attachment, asset, QStringLiteral("a"), MediaOwner::uploadQueue());
    const QString firstScope = scope.selectedScopeId();
    scope.select(QStringLiteral("account:someone"));
    // The row of the first scope must not be visible from here.
    EXPECT_FALSE(metadata.row(attachment));
    metadata.record(attachment, asset, QStringLiteral("b"), MediaOwner::uploadQueue());
    EXPECT_EQ(metadata.row(attachment).checksum(), "b");
    scope.select(firstScope);
    const auto row = metadata.row(attachment);
    // Still "a": recording "b" for the same attachment in the other scope made a second row.
    EXPECT_EQ(row.checksum(), "a");
    EXPECT_EQ(row.ownerKind(), "uploadQueue");
    EXPECT_EQ(row.ownerId(), std::nullopt);
    // This kind has no owner id, so its name alone must be enough to restore the owner.
    EXPECT_EQ(MediaOwner::fromKindName(row.ownerKind(), row.ownerId()), MediaOwner::uploadQueue());
}

TEST_F(StoredMediaSyncMetadataTest, ForgettingAnAssetClearsEveryRowNamingIt)
{
    const QUuid other = QUuid::createUuid();
    metadata.record(attachment, asset, std::nullopt, MediaOwner::uploadQueue());
    metadata.record(other, asset, std::nullopt, MediaOwner::uploadQueue());
    EXPECT_EQ(metadata.localAttachmentIDs(asset), (std::vector<QUuid>{attachment, other}));
    EXPECT_EQ(metadata.clearRemoteAsset(asset), (std::vector<QUuid>{attachment, other}));
    // The first call already removed the asset from both rows, so none is left to report.
    EXPECT_TRUE(metadata.clearRemoteAsset(asset).empty());
    // Nothing was saved: a rollback discards the rows.
    context.rollback();
    EXPECT_FALSE(metadata.row(attachment));
}

} // namespace
} // namespace tavrel
