/*
 * Checks the object that holds the selected data scope together with an epoch, and the registry
 * rows that record which scope is active. Selecting a scope changes the pair in memory, while
 * activating a scope row writes to the store, and the tests keep the two apart. The provider
 * writes through a context of its own and the fixture reads through another, so the assertions see
 * what was saved. A provider built without a context is pinned: it reports its scope and leaves
 * the registry alone.
 */
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/PersistenceTestStore.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavrel::scope_provider_tests {

using namespace tavrel::persistence;
using persistence::testing::PersistenceTest;

LocalDataScope accountScope(const char *id)
{
    return LocalDataScope::account(QString::fromUtf8(id));
}

class ScopeProviderTest : public PersistenceTest {
protected:
    // Separate from the fixture's context, so a test can ask whether the provider left changes
    // unsaved. It must be declared before the provider that takes it.
    store::ModelContext providerContext = container->newContext();
    LocalDataScopeProvider provider{accountScope("a"), providerContext};

    // Inserts the row without saving it; the test calls save once its rows are in place, before
    // the provider looks for them.
    PersistedLocalDataScope registryRow(const QString &scopeId, const QString &state, bool active)
    {
        auto row = PersistedLocalDataScope::create(schema);
        row.setScopeId(scopeId);
        row.setCreatedAt(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
        row.setMigrationStateRaw(state);
        row.setIsActive(active);
        context.insert(row.record());
        return row;
    }

    std::map<QString, std::pair<QString, bool>> registry()
    {
        std::map<QString, std::pair<QString, bool>> rows;
        for (const auto &row : fetchAll<PersistedLocalDataScope>(context))
            rows[row.scopeId()] = {row.migrationStateRaw(), row.isActive()};
        return rows;
    }
};

TEST_F(ScopeProviderTest, SelectingTheSameScopeKeepsTheEpochAndAnotherRenewsIt)
{
    const auto before = provider.syncSnapshot();
    EXPECT_EQ(before.scope, accountScope("a"));
    EXPECT_FALSE(before.awaitsOwnershipDecision);
    EXPECT_EQ(provider.selectedScopeId(), "account:a");

    provider.setSelected(accountScope("a"));
    // The whole snapshot is compared, so selecting the current scope again must leave the epoch
    // alone too.
    EXPECT_EQ(provider.syncSnapshot(), before);

    // A scope of this kind has no settled owner yet, which is what the flag in the snapshot
    // reports.
    provider.setSelected(LocalDataScope::legacyAmbiguous(QUuid::createUuid()));
    const auto after = provider.syncSnapshot();
    EXPECT_NE(after.epoch, before.epoch);
    EXPECT_TRUE(after.awaitsOwnershipDecision);

    // Renewing changes the epoch and keeps the scope, the reverse of what selecting the same scope
    // might suggest.
    provider.renewEpoch();
    EXPECT_EQ(provider.currentScope(), after.scope);
    EXPECT_NE(provider.syncSnapshot().epoch, after.epoch);
}

TEST_F(ScopeProviderTest, ReadersNeverSeeANewScopeWithTheOldEpoch)
{
    // Scope and epoch change together: one epoch is never seen with two scopes.
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        // Remembers the first scope seen with each epoch. If the two were published separately, a
        // read in between would pair the new scope with the old epoch, and that epoch would show
        // up with two scopes.
        std::map<QUuid, QString> scopeOfEpoch;
        while (!stop) {
            const auto snapshot = provider.syncSnapshot();
            const auto [seen, fresh] = scopeOfEpoch.emplace(snapshot.epoch.rawValue, snapshot.scope.rawValue());
            if (!fresh) {
                ASSERT_EQ(seen->second, snapshot.scope.rawValue());
            }
        }
    });
    // Starts with "b" because the provider begins at "a", so each of the 2,000 calls really
    // changes the scope.
    for (int i = 0; i < 2000; ++i)
        provider.setSelected(i % 2 ? accountScope("a") : accountScope("b"));
    stop = true;
    reader.join();
}

TEST_F(ScopeProviderTest, APinnedProviderReportsItsScopeAndWritesNothing)
{
    LocalDataScopeProvider pinned(accountScope("b"));
    EXPECT_TRUE(pinned.isPinned());
    EXPECT_EQ(pinned.selectedScopeId(), "account:b");
    EXPECT_NE(pinned.syncSnapshot().epoch, provider.syncSnapshot().epoch);
    // Having no registry to write to counts as success, and the empty registry below confirms that
    // no row was made.
    EXPECT_TRUE(pinned.activateScopeRow(accountScope("c")));
    EXPECT_TRUE(registry().empty());
}

TEST_F(ScopeProviderTest, ActivationInsertsAMissingRowAndLeavesTheOthersInactive)
{
    registryRow(QStringLiteral("anonymous:x"), QStringLiteral("complete"), true);
    registryRow(QStringLiteral("account:b"), QStringLiteral("migrating"), false);
    context.save();

    ASSERT_TRUE(provider.activateScopeRow(accountScope("c")));
    auto rows = registry();
    ASSERT_EQ(rows.size(), 3u);
    // A row made by activation starts as "complete", since a new scope has nothing to migrate.
    EXPECT_EQ(rows["account:c"], std::make_pair(QStringLiteral("complete"), true));
    EXPECT_EQ(rows["anonymous:x"], std::make_pair(QStringLiteral("complete"), false));
    EXPECT_EQ(rows["account:b"], std::make_pair(QStringLiteral("migrating"), false));

    // An existing row keeps its state when it becomes active.
    ASSERT_TRUE(provider.activateScopeRow(accountScope("b")));
    rows = registry();
    EXPECT_EQ(rows["account:b"], std::make_pair(QStringLiteral("migrating"), true));
    EXPECT_EQ(rows["account:c"], std::make_pair(QStringLiteral("complete"), false));
    // Both activations were saved by the provider itself, with nothing left pending in its
    // context.
    EXPECT_FALSE(providerContext.hasChanges());
}

TEST_F(ScopeProviderTest, AFailedActivationRollsBackAndAnswersFalse)
{
    registryRow(QStringLiteral("anonymous:x"), QStringLiteral("complete"), true);
    context.save();
    const auto epoch = provider.syncSnapshot();

    // The save fails after the new row and the changed flags are already in the context, so the
    // provider has to roll them back.
    container->failNextSave();
    EXPECT_FALSE(provider.activateScopeRow(accountScope("c")));
    EXPECT_FALSE(providerContext.hasChanges());
    EXPECT_EQ(registry().size(), 1u);
    EXPECT_TRUE(registry()["anonymous:x"].second);

    // Fails earlier than the case above, when the registry is read and before anything has been
    // changed.
    container->failNextFetch(QStringLiteral("PersistedLocalDataScope"));
    EXPECT_FALSE(provider.activateScopeRow(accountScope("c")));
    // Activation does not touch the selection, so the scope and its epoch are the same after both
    // failures.
    EXPECT_EQ(provider.syncSnapshot(), epoch);
}

TEST_F(ScopeProviderTest, KeyBuildersUseTheIdentityFieldsOnly)
{
    auto plan = PersistedDeckStudyPlan::create(schema);
    plan.setDeckId(QUuid(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}")));
    // The id appears in lower case and without braces. No kind has been set on the plan yet, so
    // the key ends in "deck"; once a kind is set, it is used exactly as written, capital included.
    EXPECT_EQ(LocalDataScopeProvider::studyPlanKey(plan, QStringLiteral("account:a")),
              "account:a|aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee|deck");
    plan.setScopeKindRaw(QStringLiteral("Folder"));
    EXPECT_EQ(LocalDataScopeProvider::studyPlanKey(plan, QStringLiteral("account:a")),
              "account:a|aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee|Folder");

    auto revision = PersistedKnownRevision::create(schema);
    // A stored key that must be ignored: the result is built afresh from the given scope, the kind
    // and the entity id.
    revision.setScopedEntityKey(QStringLiteral("stale"));
    revision.setKind(QStringLiteral("studyNoteBlock"));
    revision.setEntityId(QUuid(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}")));
    EXPECT_EQ(LocalDataScopeProvider::entityKey(revision, QStringLiteral("anonymous:x")),
              "anonymous:x|studyNoteBlock|aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
}

} // namespace tavrel::scope_provider_tests
