/*
 * Checks how a stored sync conflict is completed when it is read. Each test inserts conflict and
 * outbox rows into an in-memory store without saving, calls normalizeConflictOnRead and inspects
 * the same row handle. A missing local side is built from the outbox row with the same scope and
 * entity, and a missing server snapshot changes the resolution state. Rollback clears the rows
 * between the steps of a test.
 */
#include "Persistence/Schema/SchemaMigrationPlan.h"

#include "Foundation/Uuid.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <gtest/gtest.h>

namespace tavrel::legacy_conflict_tests {

using namespace persistence;

namespace {

const QString conflictScope = QStringLiteral("account:reader");
// Shared by both row builders, so a conflict and an outbox row made for the same scope belong
// together.
const QUuid conflictEntity(QStringLiteral("c0ffee00-0000-4000-8000-000000000001"));

class LegacyConflictNormalisationTest : public ::testing::Test {
protected:
    // Members are initialised in this order: the container needs the schema, and the context comes
    // from the container.
    std::shared_ptr<const store::Schema> schema = schemaOf(currentSchemaVersion);
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext context = container->mainContext();
    // The 123 milliseconds make a snapshot that keeps whole seconds fail the time comparison.
    QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);

    // Leaves both the local and the server side unset; tests add the side they need.
    PersistedSyncConflict conflict(const QString &scope = conflictScope)
    {
        auto row = initSyncConflict(schema, scope, QStringLiteral("deck"), conflictEntity, 7, QStringLiteral("m"), at);
        context.insert(row.record());
        return row;
    }

    PersistedContentOutboxEntry outboxRow(const QString &scope, std::optional<QByteArray> payload)
    {
        auto row = PersistedContentOutboxEntry::create(schema);
        row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, u"deck", conflictEntity));
        row.setScopeId(scope);
        row.setClientMutationId(QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000002")));
        row.setKind(QStringLiteral("deck"));
        row.setEntityId(conflictEntity);
        row.setOp(QStringLiteral("upsert"));
        row.setParentId(QUuid(QStringLiteral("bbbbbbbb-0000-4000-8000-000000000003")));
        row.setPosition(QStringLiteral("3"));
        row.setUpdatedAt(at);
        row.setPayloadData(std::move(payload));
        // Set so that the test can show this value is left out of the snapshot.
        row.setBaseRevision(5);
        row.setDeferredForMedia(false);
        row.setDirtyGeneration(1);
        context.insert(row.record());
        return row;
    }
};

TEST_F(LegacyConflictNormalisationTest, AConflictWithoutItsLocalSideTakesThePendingChangeOfItsScope)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> payload;
        std::optional<JSONValue> expected;
    };
    // An absent or unreadable payload leaves just the payload empty; the other fields are still
    // expected from the outbox row.
    const std::vector<Case> cases{
        {"a JSON payload", QByteArray(R"({"title":"T"})"), JSONValue::object({{QStringLiteral("title"), JSONValue::string(QStringLiteral("T"))}})},
        {"no payload", std::nullopt, std::nullopt},
        {"bytes that are not JSON", QByteArray("{not"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto outbox = outboxRow(conflictScope, c.payload);
        auto row = conflict();
        // With a server side present the state stays unresolved, which keeps this test to the
        // local side.
        row.setServerSnapshotData(QByteArray("{}"));
        normalizeConflictOnRead(row, context);

        ASSERT_TRUE(row.localMutationData());
        const auto side = decodeLocalMutationSnapshot(*row.localMutationData());
        EXPECT_EQ(side.payload, c.expected);
        EXPECT_EQ(side.op, QStringLiteral("upsert"));
        EXPECT_EQ(side.entityID, conflictEntity);
        EXPECT_EQ(side.parentID, outbox.parentId());
        EXPECT_EQ(side.position, QStringLiteral("3"));
        EXPECT_EQ(side.clientMutationID, outbox.clientMutationId());
        EXPECT_EQ(side.updatedAt, at);
        EXPECT_FALSE(side.baseRevision); // never carried, whatever the row holds
        // Looks at the raw bytes as well, since a decoded empty value alone would not prove that
        // the key is absent.
        EXPECT_FALSE(row.localMutationData()->contains("baseRevision"));
        EXPECT_EQ(row.resolutionStateRaw(), QStringLiteral("unresolved")); // it has the cloud's side

        // A second pass changes nothing.
        const auto before = row.values();
        // The local side is now filled, so this pass must neither rebuild it nor touch any other
        // value.
        normalizeConflictOnRead(row, context);
        EXPECT_EQ(row.values(), before);
        // Drops both unsaved rows, so the next case doesn't find this case's outbox row under the
        // same key.
        context.rollback();
    }
}

TEST_F(LegacyConflictNormalisationTest, AMissingCloudSideNeedsTheRemoteSnapshotAndAnotherScopesChangeIsNotTaken)
{
    // Same entity, different scope: matching by entity alone would wrongly fill the local side.
    outboxRow(QStringLiteral("account:other"), QByteArray("{}"));
    auto bare = conflict();
    normalizeConflictOnRead(bare, context);
    EXPECT_FALSE(bare.localMutationData());
    EXPECT_EQ(bare.resolutionStateRaw(), QStringLiteral("needsRemoteSnapshot"));
    context.rollback();

    // A row with its local side keeps it; only the state changes.
    outboxRow(conflictScope, QByteArray("{}"));
    auto local = conflict();
    // These bytes are not JSON, so they also show that an existing local side is left as it is,
    // even with a matching outbox row at hand.
    local.setLocalMutationData(QByteArray("kept"));
    normalizeConflictOnRead(local, context);
    EXPECT_EQ(local.localMutationData(), QByteArray("kept"));
    EXPECT_EQ(local.resolutionStateRaw(), QStringLiteral("needsRemoteSnapshot"));
    // The inserted rows are still pending, which would not hold if normalising had saved the
    // context.
    EXPECT_TRUE(context.hasChanges()); // not saved
}

} // namespace

} // namespace tavrel::legacy_conflict_tests
