#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tavrel;
using namespace tavrel::persistence;
using Code = store::ObjectStoreError::Code;

namespace {

const QUuid folderId = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

class SchemaMigrationPlanTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("library.store"));

    // A row of a shape through the generic setters.
    static store::Record row(store::ModelContext &context, const char *entity,
                             std::initializer_list<std::pair<const char *, store::Value>> values)
    {
        store::Record record = store::Record::create(context.schema(), QString::fromLatin1(entity));
        for (const auto &[name, value] : values)
            record.set(QString::fromLatin1(name), value);
        context.insert(record);
        return record;
    }

    std::shared_ptr<store::ModelContainer> openCurrent()
    {
        return store::ModelContainer::open(store::StoreLocation::file(path), schemaOf(currentSchemaVersion),
                                           &schemaMigrationPlan());
    }

    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Code openError()
    {
        try {
            (void)openCurrent();
        } catch (const store::ObjectStoreError &e) {
            return e.code();
        }
        ADD_FAILURE() << "the open succeeded";
        return Code::openFailed;
    }
};

TEST_F(SchemaMigrationPlanTest, TheStagesJoinTheTwelveVersions)
{
    const auto &plan = schemaMigrationPlan();
    ASSERT_EQ(plan.schemas().size(), 12u);
    ASSERT_EQ(plan.stages().size(), 11u);
    for (std::size_t i = 0; i < plan.stages().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.stages()[i].from, plan.schemas()[i]);
        EXPECT_EQ(plan.stages()[i].to, plan.schemas()[i + 1]);
        EXPECT_EQ(bool(plan.stages()[i].didMigrate), i == 1 || i == 3);
    }
}

TEST_F(SchemaMigrationPlanTest, AVersion2StoreIsStampedWithThePlaceholderScope)
{
    const QUuid deckId = QUuid::createUuid();
    const QUuid folderPlanTarget = QUuid::createUuid();
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v2), [&](store::ModelContext &context) {
        auto folder = row(context, "PersistedFolder",
                          {{"id", folderId}, {"order", 0}, {"name", "F"}, {"symbolName", "folder"}, {"accentRaw", "teal"}});
        auto deck = row(context, "PersistedDeck",
                        {{"id", deckId}, {"folderId", folderId}, {"order", 0}, {"title", "D"}, {"subtitle", ""},
                         {"symbolName", "s"}, {"accentRaw", "blue"}});
        deck.setToOne(u"folder", folder);
        row(context, "PersistedDeckStudyPlan", {{"deckId", deckId}, {"payloadData", QByteArray("not json")}});
        row(context, "PersistedDeckStudyPlan",
            {{"deckId", folderPlanTarget}, {"scopeKindRaw", "folder"}, {"payloadData", QByteArray("{\"a\":1}")}});
        row(context, "PersistedDailyGoal", {{"target", 20}, {"completed", 1}});
        row(context, "PersistedDailyGoal", {{"target", 30}, {"completed", 2}});
        row(context, "PersistedDailyGoal", {{"target", 30}, {"completed", 3}});
    });

    auto container = openCurrent();
    auto context = container->mainContext();
    const auto folder = fetchFirst<PersistedFolder>(context, where<PersistedFolder>(PersistedFolder::Property::id, folderId));
    EXPECT_EQ(folder.scopedKey(), "anonymous:unmigrated|e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(folder.scopeId(), "anonymous:unmigrated");
    const auto decks = folder.decks();
    ASSERT_EQ(decks.size(), 1u);
    EXPECT_EQ(decks.front().scopedKey(), ScopedKeys::scopedKey(QStringLiteral("anonymous:unmigrated"), deckId));

    const auto deckPlan = findStudyPlan(context, QStringLiteral("anonymous:unmigrated"), deckId, QStringLiteral("deck"));
    ASSERT_TRUE(deckPlan);
    EXPECT_TRUE(deckPlan.scopedKey().endsWith(u"|deck"));
    EXPECT_EQ(deckPlan.scopeKindRaw(), std::nullopt);
    EXPECT_EQ(deckPlan.payloadData(), QByteArray("not json"));
    const auto folderPlan =
        findStudyPlan(context, QStringLiteral("anonymous:unmigrated"), folderPlanTarget, QStringLiteral("folder"));
    ASSERT_TRUE(folderPlan);
    EXPECT_TRUE(folderPlan.scopedKey().endsWith(u"|folder"));
    EXPECT_EQ(folderPlan.payloadData(), QByteArray("{\"a\":1}"));

    const auto goals = fetchAll<PersistedDailyGoal>(context);
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_EQ(goals.front().target(), 30);
    EXPECT_EQ(goals.front().completed(), 2);
    EXPECT_EQ(goals.front().scopeId(), "anonymous:unmigrated");
}

TEST_F(SchemaMigrationPlanTest, AVersion1StoreRunsEveryStageAndKeepsItsLibrary)
{
    const QUuid deckId = QUuid::fromString(QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100"));
    const QUuid cardId = QUuid::createUuid();
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v1), [&](store::ModelContext &context) {
        auto deck = row(context, "PersistedDeck",
                        {{"id", deckId}, {"order", 2}, {"title", "D"}, {"subtitle", "s"}, {"symbolName", "s"},
                         {"accentRaw", "warm"}, {"schedulerAlgorithmRaw", "fsrs"}});
        auto card = row(context, "PersistedFlashcard",
                        {{"id", cardId}, {"deckId", deckId}, {"order", 0}, {"typeRaw", "basic"},
                         {"frontData", QByteArray("{}")}, {"backData", QByteArray("{}")}, {"optionsData", QByteArray("[]")}});
        card.setToOne(u"deck", deck);
        auto state = row(context, "PersistedReviewState",
                         {{"repetitions", 1}, {"intervalDays", 2}, {"easeFactor", 1.1}, {"lapses", 0}});
        card.setToOne(u"reviewState", state);
        row(context, "PersistedDailyGoal", {{"target", 5}, {"completed", 0}});
    });

    auto container = openCurrent();
    auto context = container->mainContext();
    const auto decks = fetchAll<PersistedDeck>(context);
    ASSERT_EQ(decks.size(), 1u);
    EXPECT_EQ(decks.front().archivedAt(), std::nullopt);
    EXPECT_EQ(decks.front().scopedKey(), "anonymous:unmigrated|0f0e0d0c-0b0a-4908-8706-050403020100");
    EXPECT_EQ(decks.front().schedulerAlgorithmRaw(), "fsrs");
    const auto cards = decks.front().cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.front().id(), cardId);
    ASSERT_TRUE(cards.front().reviewState());
    EXPECT_EQ(cards.front().reviewState().easeFactor(), 1.1);
    EXPECT_EQ(cards.front().reviewState().scopeId(), "anonymous:unmigrated");
    EXPECT_EQ(fetchAll<PersistedDailyGoal>(context).size(), 1u);
}

TEST_F(SchemaMigrationPlanTest, AVersion3ConflictTakesItsPendingChangeAsTheLocalSide)
{
    const QUuid withChange = QUuid::createUuid();
    const QUuid without = QUuid::createUuid();
    const QUuid mutation = QUuid::createUuid();
    const QString scope = QStringLiteral("account:a");
    const std::int64_t revision = std::int64_t(1) << 40;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v3), [&](store::ModelContext &context) {
        for (const QUuid &entity : {withChange, without}) {
            row(context, "PersistedSyncConflict",
                {{"scopedEntityKey", ScopedKeys::scopedEntityKey(scope, u"card", entity)}, {"scopeId", scope},
                 {"kind", "card"}, {"entityId", entity}, {"serverRevision", revision}, {"message", "m"},
                 {"createdAt", store::instantFromDateTime(at)}});
        }
        row(context, "PersistedContentOutboxEntry",
            {{"scopedEntityKey", ScopedKeys::scopedEntityKey(scope, u"card", withChange)}, {"scopeId", scope},
             {"clientMutationId", mutation}, {"kind", "card"}, {"entityId", withChange}, {"op", "upsert"},
             {"position", "3"}, {"updatedAt", store::instantFromDateTime(at)}, {"payloadData", QByteArray("{\"x\":1}")},
             {"deferredForMedia", false}, {"dirtyGeneration", 1}});
    });

    auto container = openCurrent();
    auto context = container->mainContext();
    const auto conflicts = fetchAll<PersistedSyncConflict>(context);
    ASSERT_EQ(conflicts.size(), 2u);
    for (const auto &conflict : conflicts) {
        SCOPED_TRACE(conflict.entityId().toString().toStdString());
        EXPECT_EQ(conflict.resolutionStateRaw(), "needsRemoteSnapshot");
        EXPECT_EQ(conflict.originRaw(), "pushConflict");
        EXPECT_EQ(conflict.serverRevision(), revision);
        EXPECT_FALSE(conflict.conflictId().isNull());
        if (conflict.entityId() == without) {
            EXPECT_EQ(conflict.localMutationData(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(conflict.localMutationData());
        const auto side = decodeLocalMutationSnapshot(*conflict.localMutationData());
        EXPECT_EQ(side, (SyncLocalMutationSnapshot{QStringLiteral("upsert"), QStringLiteral("card"), withChange,
                                                   JSONValue::object({{"x", JSONValue::integer(1)}}), std::nullopt,
                                                   QStringLiteral("3"), std::nullopt, mutation, at}));
    }
    // The outbox row comes through with no base revision.
    const auto outbox = fetchAll<PersistedContentOutboxEntry>(context);
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox.front().baseRevision(), std::nullopt);
}

TEST_F(SchemaMigrationPlanTest, RefusedFilesStayByteIdentical)
{
    // A newer file is refused.
    store::createStoreAtVersion(path, store::Schema::make({12, 0, 0}, models(SchemaVersionName::v11)),
                                [](store::ModelContext &) {});
    QByteArray before = fileBytes();
    EXPECT_EQ(openError(), Code::newerVersion);
    EXPECT_EQ(fileBytes(), before);

    // A 2.1.0 file whose keys repeat cannot take the unique keys of 3.0.0: the whole chain fails and
    // the file stays as it was.
    QFile::remove(path);
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v2_1), [&](store::ModelContext &context) {
        for (int i = 0; i < 2; ++i)
            row(context, "PersistedFolder",
                {{"id", folderId}, {"order", i}, {"name", "F"}, {"symbolName", "f"}, {"accentRaw", "blue"}});
    });
    before = fileBytes();
    try {
        (void)openCurrent();
        ADD_FAILURE() << "the open succeeded";
    } catch (const store::ObjectStoreError &e) {
        EXPECT_EQ(e.code(), Code::uniqueViolation);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"PersistedFolder")) << e.what();
    }
    EXPECT_EQ(fileBytes(), before);
}

} // namespace
