/*
 * Fills several scopes with the same mix of rows, deletes one through the provider, and compares
 * row counts per scope before and after. deleteScope leaves its deletions pending in
 * providerContext: the first test saves them, the second makes a class fail midway and rolls them
 * back.
 */
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "ScopeMoveFixtures.h"

namespace tavrel::scope_deletion_tests {

using namespace tavrel::persistence;

class ScopeDeletionTest : public scope_fixtures::ScopeStoreTest {
protected:
    // Uses the ids base + 1 to base + 6, so callers must keep their bases apart; 0, 100 and 200
    // do. Folder, deck and note come before the rows that take them as arguments.
    void fillScope(const QString &scope, int base)
    {
        const auto f = folder(scope, base + 1);
        const auto d = deck(scope, base + 2, f);
        card(scope, base + 3, d);
        reviewEvent(scope, base + 4);
        syncState(scope);
        insert(initDailyGoal(schema, scope, 10, 0));
        const auto n = studyNote(scope, base + 5);
        block(scope, base + 6, n);
    }

    std::int64_t rowsOf(const QString &scope)
    {
        // Sync state is counted separately because it adds no scope to the census, yet it must
        // disappear with the scope.
        std::int64_t rows = countIn(u"PersistedSyncState", scope);
        for (const auto *scoped : scopes::censusClasses())
            rows += countIn(scoped->entity, scope);
        return rows;
    }
};

TEST_F(ScopeDeletionTest, DeletesExactlyTheScopesRowsAndSparesLookalikes)
{
    const QString deleted = QStringLiteral("account:ab");
    fillScope(deleted, 0);
    fillScope(QStringLiteral("account:abc"), 100);
    fillScope(QStringLiteral("Account:ab"), 200);
    registryRow(deleted);
    auto media = PersistedMediaRecord::create(schema);
    media.setAttachmentId(uuid(50));
    media.setFilename(QStringLiteral("a.png"));
    media.setMimeType(QStringLiteral("image/png"));
    media.setByteCount(3);
    media.setChecksum(QStringLiteral("sum"));
    media.setOwnerKeysData("[]");
    insert(media);
    context.save();
    const auto lookalikeRows = rowsOf(QStringLiteral("account:abc"));

    LocalDataScopeProvider::deleteScope(providerContext, *LocalDataScope::fromRawValue(deleted));
    providerContext.save();
    EXPECT_EQ(rowsOf(deleted), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("account:abc")), lookalikeRows);
    // One count serves for both lookalikes since fillScope gave them the same rows; this one
    // differs from the deleted id just in case.
    EXPECT_EQ(rowsOf(QStringLiteral("Account:ab")), lookalikeRows);
    // The registry row is the caller's; media records carry no scope.
    EXPECT_EQ(countIn(u"PersistedLocalDataScope", deleted), 1);
    EXPECT_EQ(context.count(QStringLiteral("PersistedMediaRecord")), 1);
}

TEST_F(ScopeDeletionTest, AFailedClassLeavesOnlyPendingDeletionsThatARollbackUndoes)
{
    const QString deleted = QStringLiteral("account:ab");
    fillScope(deleted, 0);
    context.save();
    const auto before = rowsOf(deleted);
    container->failNextFetch(QStringLiteral("PersistedDailyGoal"));
    EXPECT_THROW(LocalDataScopeProvider::deleteScope(providerContext, *LocalDataScope::fromRawValue(deleted)),
                 store::ObjectStoreError);
    providerContext.rollback();
    EXPECT_EQ(rowsOf(deleted), before);
}

} // namespace tavrel::scope_deletion_tests
