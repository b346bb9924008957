/*
 * Builds store files at older schema versions in a temporary directory, opens them with the
 * migration plan and checks the rows that come out, or that a refused open leaves the file byte
 * for byte as it was. Old rows are written by property name inside createStoreAtVersion, since
 * each version has its own shape. Two tests run the stamping of 2.0.0 rows in two ways on copies
 * of one file and compare the results, once through the object store and once with plain SQLite.
 * The order inside a test matters: bytes are read and copies made before the open, because opening
 * migrates the file.
 */
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ScopeStampingFixtures.h"
#include "Foundation/Uuid.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncJSON.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

using namespace tavrel;
using namespace tavrel::persistence;
using Code = store::ObjectStoreError::Code;

namespace {

// Fixed ids, as the keys made from them are compared as text or looked up after the migration.
// They are spelled in upper case here, while the keys hold them in lower case.
const QUuid stampedFolderId = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid version2DeckId = QUuid::fromString(QStringLiteral("5B3C9A2E-0D4F-4E61-8A7B-9C0D1E2F3A4B"));
const QUuid version2PlannedFolderId = QUuid::fromString(QStringLiteral("A1B2C3D4-E5F6-4789-ABCD-EF0123456789"));

// Each test has a temporary directory of its own with one store path in it; tests that build
// several stores in a loop delete the file at that path first.
class SchemaMigrationPlanTest : public ::testing::Test {
protected:
    // Declared before path, whose initialiser uses it; members are initialised in the order of
    // their declaration.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("library.store"));

    // A row of a shape through the generic setters.
    static store::Record row(store::ModelContext &context, const char *entity,
                             std::initializer_list<std::pair<const char *, store::Value>> values)
    {
        // The shape comes from the context's schema, so the helper writes whichever version the
        // store is being created at, and the names have to be those of that version.
        store::Record record = store::Record::create(context.schema(), QString::fromLatin1(entity));
        for (const auto &[name, value] : values)
            record.set(QString::fromLatin1(name), value);
        context.insert(record);
        // Handed back after the insert so that the caller can still connect the record to others
        // with setToOne.
        return record;
    }

    // Opening with the plan is the step under test: an older file has been migrated by the time
    // the container is returned.
    std::shared_ptr<store::ModelContainer> openCurrent()
    {
        return store::ModelContainer::open(store::StoreLocation::file(path), schemaOf(currentSchemaVersion),
                                           &schemaMigrationPlan());
    }

    // The whole content of the store file, for comparing it before and after a refused open. A
    // file that cannot be opened gives an empty array.
    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A 2.0.0 library: a folder and its deck, a plan for the deck (no kind, a payload that is not
    // JSON) and one for a folder, and the daily goals (20,1), (30,2), (30,3).
    void writeVersion2Library()
    {
        // Only the plan for the folder names its kind; the one for the deck leaves it unset, so
        // the migration has to settle what an absent kind means.
        store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v2), [&](store::ModelContext &context) {
            auto folder = row(context, "PersistedFolder",
                              {{"id", stampedFolderId}, {"order", 0}, {"name", "F"}, {"symbolName", "folder"}, {"accentRaw", "teal"}});
            auto deck = row(context, "PersistedDeck",
                            {{"id", version2DeckId}, {"folderId", stampedFolderId}, {"order", 0}, {"title", "D"}, {"subtitle", ""},
                             {"symbolName", "s"}, {"accentRaw", "blue"}});
            // The folderId value and the relationship are set separately. The relationship is
            // followed again after the migration, through folder.decks().
            deck.setToOne(u"folder", folder);
            row(context, "PersistedDeckStudyPlan", {{"deckId", version2DeckId}, {"payloadData", QByteArray("not json")}});
            row(context, "PersistedDeckStudyPlan",
                {{"deckId", version2PlannedFolderId}, {"scopeKindRaw", "folder"}, {"payloadData", QByteArray("{\"a\":1}")}});
            // Two goals tie at the highest target, so the migration has to choose between
            // completed 2 and completed 3 as well as drop the goal of 20.
            row(context, "PersistedDailyGoal", {{"target", 20}, {"completed", 1}});
            row(context, "PersistedDailyGoal", {{"target", 30}, {"completed", 2}});
            row(context, "PersistedDailyGoal", {{"target", 30}, {"completed", 3}});
        });
    }

    // Shared by the tests that migrate the 2.0.0 library. A failed ASSERT_ returns from this
    // helper alone, so the calling test goes on.
    void expectStampedLibrary(store::ModelContext &context) const
    {
        const auto folder = fetchFirst<PersistedFolder>(context, where<PersistedFolder>(PersistedFolder::Property::id, stampedFolderId));
        ASSERT_TRUE(folder);
        // The key is the placeholder scope, a bar and the folder's id in lower case, although the
        // id was given in upper case.
        EXPECT_EQ(folder.scopedKey(), "anonymous:unmigrated|e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
        EXPECT_EQ(folder.scopeId(), "anonymous:unmigrated");
        const auto decks = folder.decks();
        ASSERT_EQ(decks.size(), 1u);
        EXPECT_EQ(decks.front().scopedKey(), ScopedKeys::scopedKey(QStringLiteral("anonymous:unmigrated"), version2DeckId));

        // The plan stored without a kind is found as a deck plan and its key ends in deck, yet the
        // kind column itself stays absent. The payload is carried over without being parsed, which
        // is why the text that is not JSON comes through.
        const auto deckPlan = findStudyPlan(context, QStringLiteral("anonymous:unmigrated"), version2DeckId, QStringLiteral("deck"));
        ASSERT_TRUE(deckPlan);
        EXPECT_TRUE(deckPlan.scopedKey().endsWith(u"|deck"));
        EXPECT_EQ(deckPlan.scopeKindRaw(), std::nullopt);
        EXPECT_EQ(deckPlan.payloadData(), QByteArray("not json"));
        const auto folderPlan =
            findStudyPlan(context, QStringLiteral("anonymous:unmigrated"), version2PlannedFolderId, QStringLiteral("folder"));
        ASSERT_TRUE(folderPlan);
        EXPECT_TRUE(folderPlan.scopedKey().endsWith(u"|folder"));
        EXPECT_EQ(folderPlan.payloadData(), QByteArray("{\"a\":1}"));

        // Of (20,1), (30,2) and (30,3) the goal left is (30,2): the highest target, and of the two
        // with 30 the one written first.
        const auto goals = fetchAll<PersistedDailyGoal>(context);
        ASSERT_EQ(goals.size(), 1u);
        EXPECT_EQ(goals.front().target(), 30);
        EXPECT_EQ(goals.front().completed(), 2);
        EXPECT_EQ(goals.front().scopeId(), "anonymous:unmigrated");
    }

    // Gives the code of the error that the open fails with. If the open succeeds, the failure is
    // already recorded and openFailed is returned only to have a value.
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

TEST_F(SchemaMigrationPlanTest, TheStagesJoinTheFourteenVersions)
{
    const auto &plan = schemaMigrationPlan();
    // The sizes are asserted first because the loop reads schemas()[i + 1], which for the last
    // stage, i = 12, is the fourteenth schema.
    ASSERT_EQ(plan.schemas().size(), 14u);
    ASSERT_EQ(plan.stages().size(), 13u);
    for (std::size_t i = 0; i < plan.stages().size(); ++i) {
        SCOPED_TRACE(i);
        // Each stage has to start at the version where the one before it ends; a gap would leave
        // files of some version with no way forward.
        EXPECT_EQ(plan.stages()[i].from, plan.schemas()[i]);
        EXPECT_EQ(plan.stages()[i].to, plan.schemas()[i + 1]);
        // Four stages run code besides changing the schema. As 2.1.0 stands between 2.0.0 and
        // 3.0.0, index 1 leaves 2.0.0, and from index 3 on the index equals the main version
        // number: 3, 11 and 12. Each of the four has tests of its own below.
        EXPECT_EQ(bool(plan.stages()[i].didMigrate), i == 1 || i == 3 || i == 11 || i == 12);
    }
}

TEST_F(SchemaMigrationPlanTest, AVersion2StoreIsStampedWithThePlaceholderScope)
{
    writeVersion2Library();
    auto container = openCurrent();
    auto context = container->mainContext();
    expectStampedLibrary(context);
}

TEST_F(SchemaMigrationPlanTest, AFaultInsideTheMigrationLeavesTheFileAsItWas)
{
    // One fault to put into a migration and the error code the open has to report for it.
    struct Case {
        const char *name;
        QStringList failNextFetch;
        bool failNextSave;
        Code expected;
    };
    // The library holds no conflicts, so the last case fails on the fetch itself and not on a row.
    // It lies in a later stage than the stamping, whose finished work must then be undone as well.
    const Case cases[] = {
        {"the study plans' stamping", {QStringLiteral("PersistedDeckStudyPlan")}, false, Code::fetchFailed},
        {"the daily goals' stamping", {QStringLiteral("PersistedDailyGoal")}, false, Code::fetchFailed},
        {"the save of the stamping", {}, true, Code::saveFailed},
        {"the conflicts' fetch three stages later", {QStringLiteral("PersistedSyncConflict")}, false, Code::fetchFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a new 2.0.0 library, because the round before ended by migrating the
        // file at this path.
        QFile::remove(path);
        writeVersion2Library();
        const QByteArray before = fileBytes();
        // These options go to the first open alone; the second open of the round runs without
        // faults.
        store::ContainerOptions faulty;
        faulty.migrationFaults.failNextFetch = c.failNextFetch;
        faulty.migrationFaults.failNextSave = c.failNextSave;
        try {
            (void)store::ModelContainer::open(store::StoreLocation::file(path), schemaOf(currentSchemaVersion),
                                              &schemaMigrationPlan(), faulty);
            ADD_FAILURE() << "the open succeeded";
        } catch (const store::ObjectStoreError &e) {
            EXPECT_EQ(e.code(), c.expected) << e.what();
        }
        // Equal bytes mean that nothing of the half-done migration stayed in the file. SQLite
        // names its rollback journal after the database with -journal added, and one left behind
        // would point to a transaction that was never finished.
        EXPECT_EQ(fileBytes(), before);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));

        // The same file then migrates in full, so a failed try can simply be repeated once its
        // cause is gone.
        auto container = openCurrent();
        auto context = container->mainContext();
        expectStampedLibrary(context);
    }
}

// The set-based stamping against the walk over every row, on stores with rows of all twelve types
// and different sets of daily goals: every stored value of every row is the same.
TEST_F(SchemaMigrationPlanTest, StampingGivesWhatTheRowWalkGives)
{
    // The sets cover no goal, a single goal, ties at the highest target and negative targets. In
    // {-4, 0, -1, 0} the highest is 0, and it comes twice.
    const std::vector<std::vector<std::int64_t>> goalSets = {{}, {7}, {20, 30, 30}, {30, 30}, {5, 40, 12, 40, 3}, {-4, 0, -1, 0}};
    const auto &version2 = schemaOf(SchemaVersionName::v2);
    const auto &version2_1 = schemaOf(SchemaVersionName::v2_1);
    for (const auto &goalTargets : goalSets) {
        // The six sets have six different sizes, so the size is enough to name the set in a
        // failure message.
        SCOPED_TRACE(goalTargets.size());
        QFile::remove(path);
        store::createStoreAtVersion(path, version2, [&](store::ModelContext &context) {
            // Counts on across the entities, so no two rows are filled from the same number.
            std::int64_t seed = 0;
            for (const store::Entity &entity : version2->entities()) {
                // The goals are written separately below, since their number and targets come from
                // the set being tried.
                if (entity.name == u"PersistedDailyGoal")
                    continue;
                for (int i = 0; i < 3; ++i) {
                    store::Record row = store::Record::create(version2, entity.name);
                    persistence::testing::fillRequiredAttributes(row, ++seed);
                    // Row 0 keeps the kind as the filler left it, row 1 is a folder plan and row 2
                    // takes a default QString, so the stamping does not meet folder plans alone.
                    if (entity.name == u"PersistedDeckStudyPlan" && i > 0)
                        row.set(u"scopeKindRaw", i == 1 ? QStringLiteral("folder") : QString());
                    context.insert(row);
                }
            }
            for (const std::int64_t target : goalTargets) {
                store::Record goal = store::Record::create(version2, u"PersistedDailyGoal");
                persistence::testing::fillRequiredAttributes(goal, ++seed);
                goal.set(u"target", target);
                context.insert(goal);
            }
        });
        const QString walked = dir.filePath(QStringLiteral("walked.store"));
        // QFile::copy does not overwrite, so the copy from the round before has to go first.
        // Copying before either open gives both steps the same rows with the same ids.
        QFile::remove(walked);
        ASSERT_TRUE(QFile::copy(path, walked));

        // The plan has two versions and one stage, so nothing but the step handed in works on the
        // rows, and the store is opened at 2.1.0 instead of the current version.
        const auto openStamped = [&](const QString &file, std::function<void(store::ModelContext &)> step) {
            const store::MigrationPlan plan({version2, version2_1}, {store::MigrationStage{version2, version2_1, std::move(step)}});
            return store::ModelContainer::open(store::StoreLocation::file(file), version2_1, &plan);
        };
        auto stamped = openStamped(path, stampScopes);
        auto reference = openStamped(walked, persistence::testing::stampScopesRowWalk);
        auto stampedContext = stamped->mainContext();
        auto referenceContext = reference->mainContext();
        for (const store::Entity &entity : version2_1->entities()) {
            SCOPED_TRACE(entity.name.toStdString());
            // Neither fetch asks for an order. Rows are matched by position, which the size check
            // makes possible and the id check confirms; for the goals the ids also show that both
            // ways kept the same row.
            const auto rows = stampedContext.fetch(store::FetchRequest{entity.name, {}, {}, {}});
            const auto expected = referenceContext.fetch(store::FetchRequest{entity.name, {}, {}, {}});
            ASSERT_EQ(rows.size(), expected.size());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                EXPECT_EQ(rows[r].id(), expected[r].id());
                for (const store::Property &p : entity.properties) {
                    // Relationships are skipped here; the comparison is of attribute values.
                    if (!p.isRelationship()) {
                        EXPECT_EQ(rows[r].value(p.name), expected[r].value(p.name)) << p.name.toStdString();
                    }
                }
            }
        }
        // Agreement between the two ways does not prove the number of goals, so it is checked by
        // itself: no goals stay none, and one or more become exactly one.
        EXPECT_EQ(stampedContext.count(QStringLiteral("PersistedDailyGoal")), goalTargets.empty() ? 0 : 1);
    }
}

// The plan writes the stamp as it copies the rows and copies the tables changed again by 3.0.0 once:
// the current store it makes of a 2.0.0 library with rows of all twelve types (and of one without
// goals) holds what the stamp run as its statements after the copy gives, row for row, with the
// same row numbers, versions, sequences and tables.
TEST_F(SchemaMigrationPlanTest, TheStampWrittenWithTheCopyGivesWhatTheStampAfterItGives)
{
    const auto &version2 = schemaOf(SchemaVersionName::v2);
    const auto &current = schemaOf(currentSchemaVersion);
    const auto &plan = schemaMigrationPlan();
    // A copy of the real plan in which the stage leaving 2.0.0 gets stampScopes as its step; the
    // other stages are the same in both plans.
    std::vector<store::MigrationStage> stages = plan.stages();
    for (store::MigrationStage &stage : stages)
        if (stage.from == version2)
            stage.didMigrate = stampScopes;
    const store::MigrationPlan stampAfterTheCopy(plan.schemas(), stages);
    // Reads the file with plain SQLite, because row numbers, versions, sequences and table
    // definitions are compared as they are stored. Each row becomes one text with bars between its
    // columns. A failed open or prepare gives an empty list.
    const auto storeText = [](const QString &file, const std::string &sql) {
        sqlite3 *db = nullptr;
        QStringList rows;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
                while (sqlite3_step(s) == SQLITE_ROW) {
                    QStringList columns;
                    // For NULL SQLite returns a null pointer, which fromUtf8 turns into an empty
                    // text. This can happen in sqlite_master, where automatic indexes have no sql.
                    for (int c = 0; c < sqlite3_column_count(s); ++c)
                        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
                    rows << columns.join(QLatin1Char('|'));
                }
            }
            // Finalizing a null statement does nothing, and SQLite wants a handle closed even
            // after a failed open, so neither call depends on the step before it having worked.
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return rows;
    };
    for (const int goals : {0, 3}) {
        SCOPED_TRACE(goals);
        QFile::remove(path);
        store::createStoreAtVersion(path, version2, [&](store::ModelContext &context) {
            std::int64_t seed = 0;
            for (const store::Entity &entity : version2->entities()) {
                // Each type gets three rows except the goals, which are tried with none and with
                // three.
                const int count = entity.name == u"PersistedDailyGoal" ? goals : 3;
                for (int i = 0; i < count; ++i) {
                    store::Record row = store::Record::create(version2, entity.name);
                    persistence::testing::fillRequiredAttributes(row, ++seed);
                    if (entity.name == u"PersistedDeckStudyPlan" && i > 0)
                        row.set(u"scopeKindRaw", i == 1 ? QStringLiteral("folder") : QString());
                    // Gives the targets 0, 10 and 0, so the highest one is in the middle row,
                    // neither first nor last.
                    if (entity.name == u"PersistedDailyGoal")
                        row.set(u"target", std::int64_t(10 * (i % 2)));
                    context.insert(row);
                }
            }
            // A deleted row: its number stays retired.
            context.save();
            // Three review events were inserted, so two are left to migrate; the size check at the
            // end of the test relies on that.
            context.remove(context.fetch(store::FetchRequest{QStringLiteral("PersistedReviewEventRecord"), {}, {}, {}}).back().id());
        });
        // Copied before either open, so both plans start from equal files, with the gap left by
        // the deleted row in both.
        const QString reference = dir.filePath(QStringLiteral("reference.store"));
        QFile::remove(reference);
        ASSERT_TRUE(QFile::copy(path, reference));
        (void)store::ModelContainer::open(store::StoreLocation::file(path), current, &plan);
        (void)store::ModelContainer::open(store::StoreLocation::file(reference), current, &stampAfterTheCopy);

        // Sorting by type and name leaves out the order in which the plans created their tables,
        // while the text of each definition still has to agree.
        const std::string tables = "SELECT type, name, sql FROM sqlite_master ORDER BY type, name";
        EXPECT_EQ(storeText(path, tables), storeText(reference, tables));
        // For an AUTOINCREMENT table sqlite_sequence keeps the highest row number ever used, even
        // after that row is deleted. It can therefore differ from the highest number in the table
        // and is compared separately.
        const std::string sequences = "SELECT name, seq FROM sqlite_sequence ORDER BY name";
        EXPECT_EQ(storeText(path, sequences), storeText(reference, sequences));
        for (const store::Entity &entity : current->entities()) {
            SCOPED_TRACE(entity.name.toStdString());
            // Every stored column as text (blobs as hex), in row order.
            std::string columns = "\"_pk\", \"_version\"";
            // The SQL function quote() writes each value as a literal, so NULL, an empty text and
            // a number stay distinct in the comparison. The names stand in double quotes because
            // some, such as order, are SQL keywords. Columns and properties are numbered
            // separately, and propertyOfColumn leads from one to the other.
            for (int c = 0; c < entity.columnCount(); ++c)
                columns += ", quote(\"" + entity.properties[std::size_t(entity.propertyOfColumn[std::size_t(c)])].name.toStdString() + "\")";
            const std::string rows = "SELECT " + columns + " FROM \"" + entity.name.toStdString() + "\" ORDER BY \"_pk\"";
            const QStringList written = storeText(path, rows);
            EXPECT_EQ(written, storeText(reference, rows));
            // Checks one entity against fixed values too, not just one plan against the other: two
            // of three events are left, and the first holds a text starting with the placeholder
            // scope and a bar. The leading apostrophe in the search comes from quote().
            if (entity.name == u"PersistedReviewEventRecord") {
                ASSERT_EQ(written.size(), 2);
                EXPECT_TRUE(written.front().contains(QStringLiteral("'anonymous:unmigrated|"))) << written.front().toStdString();
            }
        }
    }
}

// A stage's statement reads and writes its own table, names only what the schema has, and runs
// only inside a stage's step.
TEST_F(SchemaMigrationPlanTest, AStageStatementStaysWithinItsEntity)
{
    const auto &version2 = schemaOf(SchemaVersionName::v2);
    const auto &version2_1 = schemaOf(SchemaVersionName::v2_1);
    store::createStoreAtVersion(path, version2, [&](store::ModelContext &context) {
        for (int i = 0; i < 2; ++i) {
            store::Record folder = store::Record::create(version2, u"PersistedFolder");
            persistence::testing::fillRequiredAttributes(folder, i);
            // The first folder has a known id, so a statement can pick it out; the second is there
            // to show that the WHERE clause spares it.
            folder.set(u"id", i == 0 ? stampedFolderId : QUuid::createUuid());
            context.insert(folder);
        }
    });
    struct Case {
        const char *sql;
        std::vector<store::Value> parameters;
        Code expected;
    };
    // In order: a subquery reading another table, a delete on another table, two statements in one
    // text, a SELECT, a ?1 with no value for it, a brace left open, and two names that do not
    // resolve to a column of the folder. Those last two give unknownProperty, the others
    // invalidOperation.
    const std::vector<Case> refused = {
        {"UPDATE {@table} SET {scopeId} = (SELECT max(\"title\") FROM \"PersistedDeck\")", {}, Code::invalidOperation},
        {"DELETE FROM \"PersistedDeck\"", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {scopeId} = 'a'; DROP TABLE {@table}", {}, Code::invalidOperation},
        {"SELECT {scopeId} FROM {@table}", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {scopeId} = ?1", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {scopeId = 'a'", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {nothing} = ?1", {QStringLiteral("a")}, Code::unknownProperty},
        {"UPDATE {@table} SET {folder} = 1", {}, Code::unknownProperty},
    };
    // No row count can be -1, so this value would show that the step never got as far as its
    // update.
    std::int64_t changed = -1;
    // Gets one entry per case, refused or not, so codes[i] belongs to refused[i]. No case expects
    // openFailed, so a statement that was accepted shows up as a mismatch.
    std::vector<Code> codes;
    // The step catches each refusal itself, as an error that left it would end the open. The valid
    // update then runs in the same stage and has to work in spite of the refusals before it.
    const store::MigrationPlan plan({version2, version2_1}, {store::MigrationStage{version2, version2_1, [&](store::ModelContext &context) {
        for (const Case &c : refused) {
            try {
                (void)store::executeInStage(context, {QStringLiteral("PersistedFolder"), QString::fromUtf8(c.sql), c.parameters});
                codes.push_back(Code::openFailed); // stands for "no error"
            } catch (const store::ObjectStoreError &e) {
                codes.push_back(e.code());
            }
        }
        // Here {@table} stands for the entity's own table, a name in braces for its column and ?1
        // for the first parameter. One of the two folders has the id, so the returned count is 1.
        changed = store::executeInStage(
            context, {QStringLiteral("PersistedFolder"), QStringLiteral("UPDATE {@table} SET {scopedKey} = tavrel_uuid_text({id}) WHERE {id} = ?1"),
                      {stampedFolderId}});
        context.save();
    }}});
    // The step runs during this open, so codes and changed can only be checked after it.
    auto container = store::ModelContainer::open(store::StoreLocation::file(path), version2_1, &plan);
    ASSERT_EQ(codes.size(), refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(codes[i], refused[i].expected) << refused[i].sql;
    EXPECT_EQ(changed, 1);
    auto context = container->mainContext();
    const auto keyed = context.fetch(store::FetchRequest{QStringLiteral("PersistedFolder"),
                                                         store::Predicate::equals(QStringLiteral("id"), stampedFolderId), {}, {}});
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.front().get<QString>(u"scopedKey"), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // The other folder still has an empty key, so the update reached one row and no more.
    EXPECT_EQ(context.count(QStringLiteral("PersistedFolder"), store::Predicate::equals(QStringLiteral("scopedKey"), QString())), 1);

    // Outside a stage there is no transaction of a migration to join.
    try {
        (void)store::executeInStage(context, {QStringLiteral("PersistedFolder"), QStringLiteral("DELETE FROM {@table}"), {}});
        ADD_FAILURE() << "a statement ran outside a stage";
    } catch (const store::ObjectStoreError &e) {
        EXPECT_EQ(e.code(), Code::invalidOperation);
    }
    // The refused DELETE took nothing away: both folders are still there.
    EXPECT_EQ(context.count(QStringLiteral("PersistedFolder")), 2);
}

TEST_F(SchemaMigrationPlanTest, AVersion1StoreRunsEveryStageAndKeepsItsLibrary)
{
    // Fixed because the deck's key is compared as literal text; for the card, whose id is compared
    // as a value, a random one will do.
    const QUuid deckId = QUuid::fromString(QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100"));
    const QUuid cardId = QUuid::createUuid();
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v1), [&](store::ModelContext &context) {
        auto deck = row(context, "PersistedDeck",
                        {{"id", deckId}, {"order", 2}, {"title", "D"}, {"subtitle", "s"}, {"symbolName", "s"},
                         {"accentRaw", "warm"}, {"schedulerAlgorithmRaw", "fsrs"}});
        auto card = row(context, "PersistedFlashcard",
                        {{"id", cardId}, {"deckId", deckId}, {"order", 0}, {"typeRaw", "basic"},
                         {"frontData", QByteArray("{}")}, {"backData", QByteArray("{}")}, {"optionsData", QByteArray("[]")}});
        // The card hangs on its deck and the review state on its card. The checks after the
        // migration follow the same chain, so a relationship lost in one stage would show.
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
    // The version 1 row says nothing of an archive date or a scope: the first has to read as
    // absent, the second comes from the stamping.
    EXPECT_EQ(decks.front().archivedAt(), std::nullopt);
    EXPECT_EQ(decks.front().scopedKey(), "anonymous:unmigrated|0f0e0d0c-0b0a-4908-8706-050403020100");
    EXPECT_EQ(decks.front().schedulerAlgorithmRaw(), "fsrs");
    const auto cards = decks.front().cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.front().id(), cardId);
    // Asserted first, because the lines below read through the review state.
    ASSERT_TRUE(cards.front().reviewState());
    // The number 1.1 has no exact binary form, so this equality needs the double to come through
    // every stage unchanged.
    EXPECT_EQ(cards.front().reviewState().easeFactor(), 1.1);
    EXPECT_EQ(cards.front().reviewState().scopeId(), "anonymous:unmigrated");
    // The step that reduces several goals to one has to leave a single goal in place.
    EXPECT_EQ(fetchAll<PersistedDailyGoal>(context).size(), 1u);
}

TEST_F(SchemaMigrationPlanTest, AVersion3ConflictTakesItsPendingChangeAsTheLocalSide)
{
    // The two conflicts differ only in their entity: the first has a change waiting in the outbox,
    // the second has none.
    const QUuid withChange = QUuid::createUuid();
    const QUuid without = QUuid::createUuid();
    const QUuid mutation = QUuid::createUuid();
    const QString scope = QStringLiteral("account:a");
    // This is 1,099,511,627,776, beyond the range of 32 bits, so a revision cut down on the way
    // would show.
    const std::int64_t revision = std::int64_t(1) << 40;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v3), [&](store::ModelContext &context) {
        for (const QUuid &entity : {withChange, without}) {
            row(context, "PersistedSyncConflict",
                {{"scopedEntityKey", ScopedKeys::scopedEntityKey(scope, u"card", entity)}, {"scopeId", scope},
                 {"kind", "card"}, {"entityId", entity}, {"serverRevision", revision}, {"message", "m"},
                 {"createdAt", store::instantFromDateTime(at)}});
        }
        // Scope, kind and entity are those of the first conflict, so both rows have the same
        // scopedEntityKey.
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
    // The fetch asks for no order, so each conflict is recognised by its entity id.
    for (const auto &conflict : conflicts) {
        SCOPED_TRACE(conflict.entityId().toString().toStdString());
        // The version 3 rows set no state, origin or conflict id. Both conflicts get the same
        // state and origin, with or without a local change, and an id that is not null.
        EXPECT_EQ(conflict.resolutionStateRaw(), "needsRemoteSnapshot");
        EXPECT_EQ(conflict.originRaw(), "pushConflict");
        EXPECT_EQ(conflict.serverRevision(), revision);
        EXPECT_FALSE(conflict.conflictId().isNull());
        // Without an outbox row the local side stays absent, rather than becoming a snapshot with
        // nothing in it.
        if (conflict.entityId() == without) {
            EXPECT_EQ(conflict.localMutationData(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(conflict.localMutationData());
        const auto side = decodeLocalMutationSnapshot(*conflict.localMutationData());
        // The snapshot takes op, kind, entity, position, mutation id and time from the outbox row,
        // and its payload bytes {"x":1} as a JSON value. The two nullopt members have nothing in
        // that row to come from.
        EXPECT_EQ(side, (SyncLocalMutationSnapshot{QStringLiteral("upsert"), QStringLiteral("card"), withChange,
                                                   JSONValue::object({{"x", JSONValue::integer(1)}}), std::nullopt,
                                                   QStringLiteral("3"), std::nullopt, mutation, at}));
    }
    // The outbox row comes through with no base revision.
    const auto outbox = fetchAll<PersistedContentOutboxEntry>(context);
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox.front().baseRevision(), std::nullopt);
}

TEST_F(SchemaMigrationPlanTest, AVersion11JournalRowGetsTheEntityItsEnvelopeNames)
{
    const QString scope = QStringLiteral("account:a");
    const QUuid card = QUuid::createUuid();
    // Envelopes are written by the sync encoder itself, so the migration has to read the form that
    // encoder gives.
    const auto encoded = [](const char *kind, const QUuid &id) {
        RawSyncEnvelope envelope;
        envelope.kind = QString::fromLatin1(kind);
        envelope.entityID = id;
        envelope.revision = 2;
        return QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
    };
    // The encoded text is searched for this spelling of the id, which is then put in upper case.
    // The expected entity stays the same QUuid, so the id must be read as a value and not matched
    // as text.
    const QByteArray lower = uuidLowerText(card).toLatin1();
    const struct {
        const char *kind;
        QByteArray data;
        std::optional<QUuid> entity;
    } cases[] = {
        // The id in upper case, as another client may spell it.
        {"card", encoded("card", card).replace(lower, lower.toUpper()), card},
        // Every settings envelope names the one settings entity.
        {"settings", encoded("settings", QUuid::createUuid()), settingsEntityId()},
        {"note", QByteArray("not json"), std::nullopt},
    };
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v11), [&](store::ModelContext &context) {
        std::int64_t order = 0;
        for (const auto &c : cases) {
            // The number is raised before its first use, so the first row has the key delta:1 and
            // orderIndex 1. Sorting by orderIndex below brings the rows back in the order of
            // cases.
            const QString key = QStringLiteral("delta:%1").arg(++order);
            row(context, "PersistedIncomingSyncEnvelope",
                {{"scopedDeliveryKey", ScopedKeys::scopedDeliveryKey(scope, key)}, {"scopeId", scope}, {"deliveryKey", key},
                 {"orderIndex", order}, {"rawEnvelopeData", c.data}, {"kind", c.kind}, {"compatibilityRaw", "required"},
                 {"statusRaw", "parked"}, {"receivedAt", store::instantFromDateTime(at)}});
        }
    });

    auto container = openCurrent();
    auto context = container->mainContext();
    const auto rows = fetchAll<PersistedIncomingSyncEnvelope>(context, {}, {{QStringLiteral("orderIndex")}});
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].kind);
        // The card is found in spite of its upper-case id, the settings row gets the shared
        // settings id and not the random one in its bytes, and the unreadable envelope gets no
        // entity without stopping the migration.
        EXPECT_EQ(rows[i].entityId(), cases[i].entity);
        // The envelope is read but not written anew, so the upper-case id stays in the bytes. The
        // length is there too because the open goes on through the stage after this one.
        EXPECT_EQ(rows[i].rawEnvelopeData(), cases[i].data);
        EXPECT_EQ(rows[i].rawEnvelopeLength(), cases[i].data.size());
        EXPECT_EQ(rows[i].statusRaw(), "parked");
    }
}

TEST_F(SchemaMigrationPlanTest, AVersion12JournalRowGetsItsEnvelopesLengthInBytes)
{
    const QString scope = QStringLiteral("account:a");
    // The lengths are 15, 18 and 0 bytes. In the second, 6 bytes come before the two special
    // characters, which take 2 and 3, then 2 close the JSON, 1 is the zero byte and 4 are the
    // tail; in characters that would be 15. It is joined from parts because a QByteArray made from
    // a C string ends at the first zero byte.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"plain", QByteArray(R"({"kind":"card"})")},
        // Counted in bytes, not characters, and a zero byte ends nothing.
        {"multi-byte and zero bytes", QByteArray("{\"t\":\"\xc3\xa9\xe2\x82\xac\"}") + QByteArray(1, '\0') + "tail"},
        {"empty", QByteArray()},
    };
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v12), [&](store::ModelContext &context) {
        std::int64_t order = 0;
        for (const auto &c : cases) {
            const QString key = QStringLiteral("delta:%1").arg(++order);
            // The first row is applied and the others are pending, so the length has to be filled
            // in whatever the status.
            row(context, "PersistedIncomingSyncEnvelope",
                {{"scopedDeliveryKey", ScopedKeys::scopedDeliveryKey(scope, key)}, {"scopeId", scope}, {"deliveryKey", key},
                 {"orderIndex", order}, {"rawEnvelopeData", c.data}, {"kind", "card"}, {"compatibilityRaw", "required"},
                 {"statusRaw", order == 1 ? "applied" : "pending"}, {"receivedAt", store::instantFromDateTime(at)}});
        }
    });

    auto container = openCurrent();
    auto context = container->mainContext();
    const auto rows = fetchAll<PersistedIncomingSyncEnvelope>(context, {}, {{QStringLiteral("orderIndex")}});
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i].rawEnvelopeData(), cases[i].data);
        EXPECT_EQ(rows[i].rawEnvelopeLength(), cases[i].data.size());
    }
    // The same figure the stored envelopes give.
    const QString entity = QStringLiteral("PersistedIncomingSyncEnvelope");
    // The sum over the new column has to equal the sum over the data itself, here 15 + 18 + 0 =
    // 33.
    EXPECT_EQ(context.total(entity, QStringLiteral("rawEnvelopeLength")),
              context.totalLength(entity, QStringLiteral("rawEnvelopeData")));
}

TEST_F(SchemaMigrationPlanTest, RefusedFilesStayByteIdentical)
{
    // A newer file is refused.
    store::createStoreAtVersion(path, store::Schema::make({14, 0, 0}, models(SchemaVersionName::v13)),
                                [](store::ModelContext &) {});
    // The file has the models of version 13 under the number 14.0.0, so the refusal goes by the
    // number and not by a difference in shape.
    QByteArray before = fileBytes();
    EXPECT_EQ(openError(), Code::newerVersion);
    EXPECT_EQ(fileBytes(), before);

    // 2.1.0 files whose rows repeat what 3.0.0 keeps unique (one folder id twice with equal keys,
    // two daily goals of one scope): the whole chain fails naming the entity and the value, and the
    // file stays as it was.
    struct Case {
        const char *entity;
        const char *property;
        QString value;
    };
    // The key that the stamping would make for the shared id; both folders are given it outright.
    const QString folderKey = ScopedKeys::scopedKey(QStringLiteral("anonymous:unmigrated"), stampedFolderId);
    const Case cases[] = {{"PersistedFolder", "scopedKey", folderKey}, {"PersistedDailyGoal", "scopeId", QStringLiteral("anonymous:unmigrated")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        QFile::remove(path);
        // The file starts at 2.1.0, so the stage that stamps a 2.0.0 library and keeps one goal
        // does not run on it, and the repeated values reach 3.0.0 as they are.
        store::createStoreAtVersion(path, schemaOf(SchemaVersionName::v2_1), [&](store::ModelContext &context) {
            for (int i = 0; i < 2; ++i) {
                // The goals are given no scopeId, and still the value reported as repeated is the
                // placeholder scope: a 2.1.0 goal has it by default.
                if (QLatin1String(c.entity) == u"PersistedFolder")
                    row(context, "PersistedFolder",
                        {{"scopedKey", folderKey}, {"id", stampedFolderId}, {"order", i}, {"name", "F"}, {"symbolName", "f"},
                         {"accentRaw", "blue"}});
                else
                    row(context, "PersistedDailyGoal", {{"target", 10 + i}, {"completed", 0}});
            }
        });
        before = fileBytes();
        try {
            (void)openCurrent();
            ADD_FAILURE() << "the open succeeded";
        } catch (const store::RepeatedUniqueValueError &e) {
            // This error has a handler of its own because it also carries the entity, the property
            // and the repeated value; the handler after it counts other store errors as a failure.
            EXPECT_EQ(e.code(), Code::uniqueViolation);
            EXPECT_EQ(e.entity(), QLatin1String(c.entity));
            EXPECT_EQ(e.property(), QLatin1String(c.property));
            EXPECT_EQ(e.value(), c.value);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.value)) << e.what();
        } catch (const store::ObjectStoreError &e) {
            ADD_FAILURE() << "another error: " << e.what();
        }
        // Reached in each round whichever way the open ended, so the bytes are compared even when
        // the wrong error came.
        EXPECT_EQ(fileBytes(), before);
    }
}

} // namespace
