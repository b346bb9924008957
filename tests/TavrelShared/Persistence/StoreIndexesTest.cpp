#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/PersistenceTestStore.h"
#include "ScopeStampingFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tavrel;
using namespace tavrel::persistence;
using Code = store::ObjectStoreError::Code;

namespace {

QStringList sqliteRows(const QString &path, const char *sql, int column = 0)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    QStringList rows;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)));
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return rows;
}

QStringList declaredIndexes(const QString &path)
{
    auto rows = sqliteRows(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '\\_declared\\_%' ESCAPE '\\'");
    rows.sort();
    return rows;
}

TEST(StoreIndexesTest, DeclaredIndexesAreMadeAtOpenAndLeaveTheShapeAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tavrel.store");
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    {
        auto container = store::ModelContainer::open(store::StoreLocation::file(path), persistence::testing::currentSchema(), nullptr, options);
    }
    const auto made = declaredIndexes(path);
    EXPECT_EQ(made.size(), currentIndexDeclarations().size());
    EXPECT_TRUE(made.contains("_declared_PersistedIncomingSyncEnvelope__statusOrder"));

    // The journal's apply query walks the index instead of sorting the table.
    const auto plan = sqliteRows(path, "EXPLAIN QUERY PLAN SELECT * FROM \"PersistedIncomingSyncEnvelope\" WHERE "
                                       "\"scopeId\" = 'a' AND \"statusRaw\" = 'pending' ORDER BY \"orderIndex\"", 3);
    EXPECT_TRUE(plan.join('\n').contains("statusOrder")) << plan.join('\n').toStdString();

    // A few cards by identifier are found in the index, not by walking every card of the scope.
    const auto cardPlan = sqliteRows(path, "EXPLAIN QUERY PLAN SELECT * FROM \"PersistedFlashcard\" WHERE "
                                           "\"scopeId\" = 'a' AND \"id\" IN (x'00', x'01')", 3);
    EXPECT_TRUE(cardPlan.join('\n').contains("scopeCardId")) << cardPlan.join('\n').toStdString();

    // A conflict the sheet names by its id, and the pending rows below an entity a resolution walks,
    // are found in their indexes.
    for (const auto &[lookup, index] : std::vector<std::pair<const char *, const char *>>{
             {"SELECT * FROM \"PersistedSyncConflict\" WHERE \"scopeId\" = 'a' AND \"conflictId\" = x'00'",
              "scopeConflictId"},
             {"SELECT * FROM \"PersistedSyncConflict\" WHERE \"scopeId\" = 'a' AND \"kind\" = 'card' ORDER BY "
              "\"createdAt\"",
              "scopeKindCreated"},
             {"SELECT \"kind\", \"entityId\" FROM \"PersistedContentOutboxEntry\" WHERE \"scopeId\" = 'a' AND "
              "\"parentId\" = x'00'",
              "scopeParent"}}) {
        const auto lookupPlan = sqliteRows(path, (QByteArray("EXPLAIN QUERY PLAN ") + lookup).constData(), 3);
        EXPECT_TRUE(lookupPlan.join('\n').contains(QLatin1String(index))) << lookupPlan.join('\n').toStdString();
        EXPECT_FALSE(lookupPlan.join('\n').contains("TEMP B-TREE")) << lookupPlan.join('\n').toStdString();
    }

    // The note summaries and a block edit read every block's key, id and time from the index alone,
    // never a block row with its payload.
    for (const char *blockRead :
         {"SELECT \"noteId\", \"id\", \"orderKey\", \"updatedAt\", \"_pk\" FROM \"PersistedStudyNoteBlock\" WHERE "
          "\"scopeId\" = 'a'",
          "SELECT \"_pk\", \"id\", \"orderKey\" FROM \"PersistedStudyNoteBlock\" WHERE \"scopeId\" = 'a' AND "
          "\"noteId\" = x'00'"}) {
        const auto blockPlan = sqliteRows(path, (QByteArray("EXPLAIN QUERY PLAN ") + blockRead).constData(), 3);
        EXPECT_TRUE(blockPlan.join('\n').contains("COVERING INDEX _declared_PersistedStudyNoteBlock__scopeNoteOrder"))
            << blockPlan.join('\n').toStdString();
    }

    // Opening with fewer declarations is the same stored shape; the dropped declaration goes.
    options.indexes.pop_back();
    {
        auto container = store::ModelContainer::open(store::StoreLocation::file(path), persistence::testing::currentSchema(), nullptr, options);
    }
    EXPECT_EQ(declaredIndexes(path).size(), currentIndexDeclarations().size() - 1);
    EXPECT_NO_THROW((void)store::ModelContainer::open(store::StoreLocation::file(path), persistence::testing::currentSchema()));
    EXPECT_TRUE(declaredIndexes(path).isEmpty());
}

TEST(StoreIndexesTest, DeclarationsNamingNoColumnAreRefused)
{
    const store::IndexDeclaration wrong[] = {
        {"PersistedNowhere", "x", {"scopeId"}},
        {"PersistedNote", "x", {"cards"}},
        {"PersistedNote", "x", {"missing"}},
        {"PersistedNote", "x", {}},
    };
    for (const auto &declaration : wrong) {
        SCOPED_TRACE(declaration.entity.toStdString());
        store::ContainerOptions options;
        options.indexes = {declaration};
        try {
            (void)store::ModelContainer::open(store::StoreLocation::inMemory(), persistence::testing::currentSchema(), nullptr, options);
            ADD_FAILURE() << "opened";
        } catch (const store::ObjectStoreError &e) {
            EXPECT_EQ(e.code(), Code::invalidSchema);
        }
    }
}

// The declared indexes of the review history, each with the statement that made it.
const char *const reviewIndexesSql = "SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                     "'PersistedReviewEventRecord' AND name LIKE '\\_declared\\_%' ESCAPE '\\' ORDER BY 1";

class DeclaredIndexDropTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("Tavrel.store");
    std::shared_ptr<store::ModelContainer> container;
    std::optional<store::ModelContext> context;
    QStringList declared;

    void SetUp() override
    {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        container = store::ModelContainer::open(store::StoreLocation::file(path), persistence::testing::currentSchema(),
                                                nullptr, options);
        context.emplace(container->mainContext());
        for (int seed = 1; seed <= 3; ++seed) {
            store::Record row = store::Record::create(context->schema(), u"PersistedReviewEventRecord");
            persistence::testing::fillRequiredAttributes(row, seed);
            row.set(u"scopeId", QStringLiteral("a"));
            row.set(u"scopedKey", QStringLiteral("a|%1").arg(seed));
            context->insert(row);
        }
        context->save();
        declared = sqliteRows(path, reviewIndexesSql);
        ASSERT_EQ(declared.size(), 2) << declared.join('\n').toStdString();
    }
    // The declared indexes as the context itself sees them, its unsaved changes included.
    QStringList seenByContext()
    {
        QStringList rows;
        for (const auto &row : context->select(reviewIndexesSql, {}, {store::PropertyType::text}))
            rows << *row[0].getIf<QString>();
        return rows;
    }
    std::int64_t moveAll(const QString &scope)
    {
        return context->execute({"PersistedReviewEventRecord", "UPDATE {@table} SET {scopeId} = ?1, {@version} = {@version} + 1",
                                 {scope}});
    }
    std::int64_t rowsIn(const QString &scope)
    {
        return context->count("PersistedReviewEventRecord", store::Predicate::equals("scopeId", scope));
    }
};

// The statement runs without the declared indexes; until the unit is saved the store on disk (what
// a kill leaves) still holds them, and after it they are there as they were, with the rows changed.
TEST_F(DeclaredIndexDropTest, TheBulkRunsWithoutThemAndTheyAreSavedBuiltAgain)
{
    context->withDeclaredIndexesDropped("PersistedReviewEventRecord", [&] {
        EXPECT_TRUE(seenByContext().isEmpty());
        EXPECT_EQ(moveAll("b"), 3);
        EXPECT_EQ(sqliteRows(path, reviewIndexesSql), declared);
    });
    EXPECT_EQ(seenByContext(), declared);
    context->save();
    EXPECT_EQ(sqliteRows(path, reviewIndexesSql), declared);
    EXPECT_EQ(rowsIn("b"), 3);
    // The other tables keep theirs throughout.
    EXPECT_EQ(declaredIndexes(path).size(), currentIndexDeclarations().size());
}

// A bulk that fails, or rolls the unit back, leaves the indexes in place (built once, not twice) and
// its own error goes on.
TEST_F(DeclaredIndexDropTest, AFailedOrRolledBackBulkLeavesThemInPlace)
{
    try {
        context->withDeclaredIndexesDropped("PersistedReviewEventRecord", [&] {
            (void)context->execute({"PersistedReviewEventRecord", "UPDATE {@table} SET {scopedKey} = ?1", {QStringLiteral("same")}});
        });
        ADD_FAILURE() << "a repeated key was written";
    } catch (const store::ObjectStoreError &e) {
        EXPECT_EQ(e.code(), Code::uniqueViolation);
    }
    EXPECT_EQ(seenByContext(), declared);
    context->save();
    EXPECT_EQ(sqliteRows(path, reviewIndexesSql), declared);
    EXPECT_EQ(rowsIn("a"), 3);

    EXPECT_NO_THROW(context->withDeclaredIndexesDropped("PersistedReviewEventRecord", [&] {
        EXPECT_EQ(moveAll("b"), 3);
        context->rollback();
    }));
    EXPECT_EQ(seenByContext(), declared);
    context->save();
    EXPECT_EQ(sqliteRows(path, reviewIndexesSql), declared);
    EXPECT_EQ(rowsIn("a"), 3);

    // A bulk that changed nothing leaves nothing to save.
    context->withDeclaredIndexesDropped("PersistedReviewEventRecord", [&] {
        EXPECT_EQ(context->execute({"PersistedReviewEventRecord", "UPDATE {@table} SET {scopeId} = 'c' WHERE 0", {}}), 0);
    });
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(seenByContext(), declared);

    EXPECT_THROW(context->withDeclaredIndexesDropped("PersistedNowhere", [] {}), store::ObjectStoreError);
}

} // namespace

namespace {

// A pass that saves as it goes runs without the indexes in its saves (what a kill in between leaves,
// which the next open mends) and ends with them built into the unit of work after it.
TEST_F(DeclaredIndexDropTest, ABulkThatSavesLeavesThemOutUntilItEnds)
{
    context->withDeclaredIndexesSetAside("PersistedReviewEventRecord", [&] {
        EXPECT_EQ(moveAll("b"), 3);
        context->save();
        EXPECT_TRUE(sqliteRows(path, reviewIndexesSql).isEmpty());
        // The file as a kill now would leave it opens with them made again.
        const QString killed = dir.filePath(QStringLiteral("Killed.store"));
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            ASSERT_TRUE(QFile::copy(path + suffix, killed + suffix));
        {
            store::ContainerOptions options;
            options.indexes = currentIndexDeclarations();
            auto reopened = store::ModelContainer::open(store::StoreLocation::file(killed),
                                                        persistence::testing::currentSchema(), nullptr, options);
        }
        EXPECT_EQ(sqliteRows(killed, reviewIndexesSql), declared);
        EXPECT_EQ(moveAll("c"), 3);
        context->save();
    });
    EXPECT_TRUE(context->hasChanges());
    context->save();
    EXPECT_EQ(sqliteRows(path, reviewIndexesSql), declared);
    EXPECT_EQ(rowsIn("c"), 3);

    // A failing bulk still gets them back into the unit of work after it.
    EXPECT_THROW(context->withDeclaredIndexesSetAside("PersistedReviewEventRecord", [&] {
        EXPECT_EQ(moveAll("d"), 3);
        context->save();
        (void)context->execute({"PersistedReviewEventRecord", "UPDATE {@table} SET {scopedKey} = ?1", {QStringLiteral("same")}});
    }),
                 store::ObjectStoreError);
    context->save();
    EXPECT_EQ(sqliteRows(path, reviewIndexesSql), declared);
    EXPECT_EQ(rowsIn("d"), 3);
}

} // namespace
