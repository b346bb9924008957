/*
 * Stores rows under various scope ids, then checks which ids storedScopes reports and what
 * scopeHasRows answers. The tests write to the store first, save context, and then query through
 * providerContext; census() joins the save and the query, while tests that call the provider
 * directly save for themselves. Expected results are sets, so neither row order nor the number of
 * rows per scope matters.
 */
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "ScopeMoveFixtures.h"

namespace tavrel::scope_census_tests {

using namespace tavrel::persistence;

class ScopeCensusTest : public scope_fixtures::ScopeStoreTest {
protected:
    QSet<QString> census()
    {
        context.save();
        return LocalDataScopeProvider::storedScopes(providerContext);
    }
};

TEST_F(ScopeCensusTest, AnEmptyStoreHasNoScopesAndDefaultRowsHaveTheUnmigratedOne)
{
    EXPECT_TRUE(census().isEmpty());
    // A row created without a scope carries the placeholder.
    auto row = PersistedReviewEventRecord::create(schema);
    row.setId(uuid(1));
    row.setMemoryUnitId(uuid(2));
    row.setOccurredAt(now);
    row.setPayloadData("{}");
    insert(row);
    EXPECT_EQ(census(), QSet<QString>{QStringLiteral("anonymous:unmigrated")});
}

TEST_F(ScopeCensusTest, EachScopeIdOfAnyClassIsListedOnceAndOtherTextsAreSkipped)
{
    const QString account = QStringLiteral("account:ab");
    reviewEvent(account, 1);
    reviewEvent(account, 2);
    folder(account, 3);
    insert(initStateCheckpoint(schema, QStringLiteral("account:"), uuid(4), "{}"));
    insert(initDeckInstallation(schema, QStringLiteral("anonymous:"), uuid(5), "{}"));
    insert(initDailyGoal(schema, QStringLiteral("legacyAmbiguous:x"), 1, 0));
    // The event id is derived from the text's length, which differs for the four texts: 0, 7, 10
    // and 11 give uuid(10), uuid(17), uuid(20) and uuid(21), so the rows do not collide.
    for (const char *other : {"", "nocolon", "Account:ab", "ANONYMOUS:x"})
        insert(initActivityEvent(schema, ActivityEvent{uuid(10 + int(qstrlen(other))), ActivityEvent::Kind::reviewed,
                                                        QStringLiteral("t"), QStringLiteral("d"), now, std::nullopt},
                                 QString::fromUtf8(other)));
    // The registry and the sync state never add a scope.
    registryRow(QStringLiteral("account:registry-only"));
    syncState(QStringLiteral("account:sync-only"));

    EXPECT_EQ(census(), (QSet<QString>{account, QStringLiteral("account:"), QStringLiteral("anonymous:"),
                                       QStringLiteral("legacyAmbiguous:x")}));
}

TEST_F(ScopeCensusTest, AFailingClassFailsTheWholeCensus)
{
    folder(QStringLiteral("account:ab"), 1);
    context.save();
    for (const auto *scoped : scopes::censusClasses()) {
        SCOPED_TRACE(scoped->entity.toStdString());
        // The failure is armed for one class per pass, so a class whose error was swallowed,
        // giving a census that lacks its scopes, shows up by name in the trace.
        container->failNextFetch(scoped->entity);
        EXPECT_THROW((void)LocalDataScopeProvider::storedScopes(providerContext), store::ObjectStoreError);
    }
}

TEST_F(ScopeCensusTest, ScopeHasRowsLooksForTheExactScopeId)
{
    syncState(QStringLiteral("account:ab"));
    reviewEvent(QStringLiteral("account:abc"), 1);
    context.save();
    // A sync state row does not count as content, and "account:ab" is a prefix of the id that does
    // have a review event, so a prefix match would wrongly answer true here.
    EXPECT_FALSE(LocalDataScopeProvider::scopeHasRows(providerContext, QStringLiteral("account:ab")));
    EXPECT_TRUE(LocalDataScopeProvider::scopeHasRows(providerContext, QStringLiteral("account:abc")));
}

} // namespace tavrel::scope_census_tests
