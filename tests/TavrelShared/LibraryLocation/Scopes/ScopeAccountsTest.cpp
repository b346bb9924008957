/*
 * Follows the stored rows of local data scopes while accounts sign in, are reconciled or are
 * deleted. Each test seeds rows through the main context, then open() saves them and builds a
 * LocalDataScopeProvider on a second context. After a provider call the tests look at four things:
 * the selection with its epoch, the scope the rows now belong to, the registry of scopes with
 * their active flags, and the scopes passed to the staging callback. Failures are injected in
 * staging, in a fetch and before the commit to show what each leaves behind.
 */
#include "ScopeMoveFixtures.h"

namespace tavrel::scope_accounts_tests {

using namespace tavrel::persistence;

// A raw scope value is its kind, a colon and an id. open() dereferences the parsed result
// unchecked, so it may only be given values that parse.
const QString signedOut = QStringLiteral("anonymous:00000000-0000-4000-8000-00000000000a");

class ScopeAccountsTest : public scope_fixtures::ScopeStoreTest {
protected:
    std::unique_ptr<LocalDataScopeProvider> provider;
    // Targets passed to the staging callback, in call order. open() does not clear the list, so it
    // adds up when a test opens more than once.
    std::vector<QString> staged;

    // Seed rows before calling this: the provider works on its own context and sees only what the
    // save here has stored. A second call replaces the provider, and with it any hook or selection
    // set on the old one.
    void open(const QString &selected)
    {
        context.save();
        provider = std::make_unique<LocalDataScopeProvider>(*LocalDataScope::fromRawValue(selected), providerContext);
        provider->setClock([this] { return now; });
        provider->setStageAdoptedRows([this](store::ModelContext &, const LocalDataScope &target, int batchSize) {
            EXPECT_EQ(batchSize, 100);
            staged.push_back(target.rawValue());
        });
    }

    QString selected() const { return provider->currentScope().rawValue(); }
};

TEST_F(ScopeAccountsTest, SelectingTheSelectedAccountWritesNothingAndKeepsTheEpoch)
{
    open(QStringLiteral("account:ab"));
    const auto before = provider->syncSnapshot();
    EXPECT_TRUE(provider->selectAccount(QStringLiteral("ab")));
    EXPECT_EQ(provider->syncSnapshot(), before);
    // No registry row was seeded, so an empty registry shows that choosing the same account again
    // did not even write one for it.
    EXPECT_TRUE(activeRegistry().empty());
    EXPECT_TRUE(staged.empty());
}

TEST_F(ScopeAccountsTest, SigningInMergesEveryOtherScopeIntoTheAccountAfterDetachingAccounts)
{
    // Three review events with different ids, one each in another account, a signed-out scope and
    // an ambiguous one. All three must end up in account b, which gives the count of 3 below.
    reviewEvent(QStringLiteral("account:a"), 1);
    syncState(QStringLiteral("account:a"), now);
    insert(initKnownRevision(schema, QStringLiteral("account:a"), QStringLiteral("deck"), uuid(1), 3, true));
    registryRow(QStringLiteral("account:a"), QStringLiteral("complete"), true);
    reviewEvent(signedOut, 2);
    reviewEvent(QStringLiteral("legacyAmbiguous:x"), 3);
    open(QStringLiteral("account:a"));
    const auto before = provider->syncSnapshot();

    ASSERT_TRUE(provider->selectAccount(QStringLiteral("b")));
    EXPECT_EQ(selected(), "account:b");
    EXPECT_NE(provider->syncSnapshot().epoch, before.epoch);
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", QStringLiteral("account:b")), 3);
    // A's server bookkeeping was dropped before its rows moved; its sync state became B's.
    EXPECT_EQ(context.count(QStringLiteral("PersistedKnownRevision")), 0);
    // Account a had a sync date, and b must start without one: the date describes a's exchange
    // with the server and would make b look synced already.
    EXPECT_EQ(scopeRow<PersistedSyncState>(context, QStringLiteral("account:b")).lastSyncedAt(), std::nullopt);
    // The map has one entry, so the registry row of the absorbed account is gone and not merely
    // inactive.
    EXPECT_EQ(activeRegistry(), (std::map<QString, bool>{{QStringLiteral("account:b"), true}}));
    EXPECT_EQ(staged, std::vector<QString>{QStringLiteral("account:b")});
}

TEST_F(ScopeAccountsTest, SigningInWithNoRowsStillAdoptsTheSelectedScope)
{
    // Only a registry row is seeded. The selection and the registry still have to move to the
    // account although there are no library rows to carry over.
    registryRow(signedOut, QStringLiteral("complete"), true);
    open(signedOut);
    ASSERT_TRUE(provider->selectAccount(QStringLiteral("b")));
    EXPECT_EQ(selected(), "account:b");
    EXPECT_EQ(activeRegistry(), (std::map<QString, bool>{{QStringLiteral("account:b"), true}}));
}

TEST_F(ScopeAccountsTest, AFailedStagingAfterSigningInLeavesTheAccountToBeStagedAtTheNextOpen)
{
    reviewEvent(signedOut, 1);
    registryRow(signedOut, QStringLiteral("complete"), true);
    open(signedOut);
    // Set after open(), which installs the recording callback and would otherwise replace this
    // one.
    provider->setStageAdoptedRows([](store::ModelContext &, const LocalDataScope &, int) {
        throw std::runtime_error("staging failed");
    });
    // Staging failed, yet the call succeeds, because the rows have already moved and the account
    // is selected.
    ASSERT_TRUE(provider->selectAccount(QStringLiteral("b")));
    EXPECT_EQ(selected(), "account:b");
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", QStringLiteral("account:b")), 1);
    const auto row = fetchFirst<PersistedLocalDataScope>(
        context, where<PersistedLocalDataScope>(PersistedLocalDataScope::Property::scopeId, QStringLiteral("account:b")));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row.isActive());
    // The state has not advanced to "complete", which marks the account as still having staging to
    // do.
    EXPECT_EQ(row.migrationStateRaw(), "migrating");
}

TEST_F(ScopeAccountsTest, AFailedAdoptionKeepsSelectionEpochAndRowsButTheActivatedRow)
{
    reviewEvent(signedOut, 1);
    registryRow(signedOut, QStringLiteral("complete"), true);
    open(signedOut);
    const auto before = provider->syncSnapshot();
    // The failure strikes inside selectAccount, once the adoption has begun to fetch rows.
    container->failNextFetch(QStringLiteral("PersistedActivityEvent"));
    EXPECT_FALSE(provider->selectAccount(QStringLiteral("b")));
    EXPECT_EQ(provider->syncSnapshot(), before);
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", signedOut), 1);
    // The provider has discarded the half-done adoption itself. Pending changes left in its
    // context would be written by the next save.
    EXPECT_FALSE(providerContext.hasChanges());
    // The account's registry row was saved active before the adoption began.
    EXPECT_EQ(activeRegistry(), (std::map<QString, bool>{{QStringLiteral("account:b"), true}, {signedOut, false}}));
    EXPECT_TRUE(staged.empty());
}

TEST_F(ScopeAccountsTest, ReconciliationGathersIntoTheAccountSyncedLast)
{
    struct Case {
        const char *name;
        std::optional<QDateTime> syncedA;
        std::optional<QDateTime> syncedB;
        const char *winner;
    };
    const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const Case cases[] = {
        {"no sync states: the raw value sorting last", std::nullopt, std::nullopt, "account:b"},
        {"a date beats none", earlier, std::nullopt, "account:a"},
        {"the later date", earlier.addDays(1), earlier, "account:a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store. The events gathered by the previous case would otherwise
        // raise the count of 3 further on, and its sync dates would decide the next winner.
        for (const auto &row : fetchAll<PersistedSyncState>(context))
            context.remove(row.record());
        for (const auto &row : fetchAll<PersistedReviewEventRecord>(context))
            context.remove(row.record());
        reviewEvent(QStringLiteral("account:a"), 1);
        reviewEvent(QStringLiteral("account:b"), 2);
        reviewEvent(signedOut, 3);
        if (c.syncedA)
            syncState(QStringLiteral("account:a"), c.syncedA);
        if (c.syncedB)
            syncState(QStringLiteral("account:b"), c.syncedB);
        // The signed-out scope is the selected one in each case, so the winner is chosen from the
        // stored accounts and not from the current selection.
        open(signedOut);
        ASSERT_TRUE(provider->reconcileStoredScopes());
        EXPECT_EQ(selected(), QString::fromUtf8(c.winner));
        // One event from each of the three scopes, the winner's own included.
        EXPECT_EQ(countIn(u"PersistedReviewEventRecord", QString::fromUtf8(c.winner)), 3);
    }
}

TEST_F(ScopeAccountsTest, ReconciliationReplacesAnAmbiguousScopeAndLeavesALoneSignedOutScopeAlone)
{
    // With no stored rows at all, reconciling must leave the snapshot, epoch included, as it was
    // and nothing pending.
    open(signedOut);
    const auto before = provider->syncSnapshot();
    EXPECT_TRUE(provider->reconcileStoredScopes());
    EXPECT_EQ(provider->syncSnapshot(), before);
    EXPECT_FALSE(providerContext.hasChanges());

    const QString ambiguous = QStringLiteral("legacyAmbiguous:00000000-0000-4000-8000-00000000000b");
    registryRow(ambiguous, QStringLiteral("legacyAmbiguous"), true);
    open(ambiguous);
    EXPECT_TRUE(provider->syncSnapshot().awaitsOwnershipDecision);
    ASSERT_TRUE(provider->reconcileStoredScopes());
    // Only the kind of the new scope is checked; the later expectation takes its id from the
    // provider.
    EXPECT_TRUE(selected().startsWith(QStringLiteral("anonymous:")));
    EXPECT_FALSE(provider->syncSnapshot().awaitsOwnershipDecision);
    EXPECT_EQ(activeRegistry(), (std::map<QString, bool>{{selected(), true}}));
}

TEST_F(ScopeAccountsTest, DeletingTheSelectedAccountMovesItsRowsIntoAFreshSignedOutScope)
{
    const QString account = QStringLiteral("account:ab");
    reviewEvent(account, 1);
    syncState(account, now);
    registryRow(account, QStringLiteral("complete"), true);
    // The deletion is stored without a confirmation date. Completing it must still work and remove
    // this record, as the count of zero below shows.
    insert(initAccountDeletion(schema, QStringLiteral("ab"), now, std::nullopt));
    open(account);
    const auto before = provider->syncSnapshot();

    ASSERT_TRUE(provider->completeAccountDeletion(QStringLiteral("ab")));
    EXPECT_TRUE(selected().startsWith(QStringLiteral("anonymous:")));
    EXPECT_NE(provider->syncSnapshot().epoch, before.epoch);
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", selected()), 1);
    EXPECT_EQ(scopeRow<PersistedSyncState>(context, selected()).lastSyncedAt(), std::nullopt);
    EXPECT_EQ(context.count(QStringLiteral("PersistedAccountDeletion")), 0);
    EXPECT_EQ(activeRegistry(), (std::map<QString, bool>{{selected(), true}}));
    // The moved rows are staged for the new signed-out scope, not for the deleted account.
    EXPECT_EQ(staged, std::vector<QString>{selected()});
}

TEST_F(ScopeAccountsTest, DeletingAnotherAccountMovesItsCardsOrDeletesWhatIsLeft)
{
    // The account "other" has a review event worth keeping, which moves to the selected scope.
    // "gone" has only a sync state and a registry row, so these are deleted and nothing moves.
    reviewEvent(QStringLiteral("account:other"), 1);
    syncState(QStringLiteral("account:gone"));
    registryRow(QStringLiteral("account:gone"));
    open(signedOut);
    const auto before = provider->syncSnapshot();

    ASSERT_TRUE(provider->completeAccountDeletion(QStringLiteral("other")));
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", signedOut), 1);
    ASSERT_TRUE(provider->completeAccountDeletion(QStringLiteral("gone")));
    EXPECT_EQ(countIn(u"PersistedSyncState", QStringLiteral("account:gone")), 0);
    EXPECT_EQ(countIn(u"PersistedLocalDataScope", QStringLiteral("account:gone")), 0);
    // Neither account was selected, so the selection and the epoch must not change.
    EXPECT_EQ(provider->syncSnapshot(), before);
    EXPECT_EQ(context.count(QStringLiteral("PersistedAccountDeletion")), 0);
}

TEST_F(ScopeAccountsTest, AFailingCommitHookKeepsTheConfirmationForALaterCompletion)
{
    reviewEvent(QStringLiteral("account:ab"), 1);
    open(signedOut);
    // Throws just before the commit, so the moved rows are given up and the event stays in the
    // account.
    provider->beforeReleaseCommit = [] { throw Error("keychain refused"); };
    EXPECT_FALSE(provider->completeAccountDeletion(QStringLiteral("ab")));
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", QStringLiteral("account:ab")), 1);
    // No deletion was stored beforehand: the failed call recorded it itself, already confirmed,
    // and that record outlives the abandoned move.
    EXPECT_EQ(provider->pendingAccountDeletions(),
              (std::vector<LocalDataScopeProvider::PendingAccountDeletion>{{QStringLiteral("ab"), true}}));
    // A confirmed deletion is not withdrawn by a sign-in; an unconfirmed one is.
    provider->clearAccountDeletion(QStringLiteral("ab"));
    EXPECT_EQ(provider->pendingAccountDeletions().size(), 1u);
    // Has no confirmation date, so it is listed with false. Its time is five seconds later, and it
    // is expected after "ab".
    insert(initAccountDeletion(schema, QStringLiteral("cd"), now.addSecs(5), std::nullopt));
    context.save();
    EXPECT_EQ(provider->pendingAccountDeletions(),
              (std::vector<LocalDataScopeProvider::PendingAccountDeletion>{{QStringLiteral("ab"), true},
                                                                           {QStringLiteral("cd"), false}}));
    provider->clearAccountDeletion(QStringLiteral("cd"));
    EXPECT_EQ(provider->pendingAccountDeletions().size(), 1u);

    // Without the hook the same call now goes through, moving the event and removing the pending
    // entry.
    provider->beforeReleaseCommit = nullptr;
    ASSERT_TRUE(provider->completeAccountDeletion(QStringLiteral("ab")));
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", signedOut), 1);
    EXPECT_TRUE(provider->pendingAccountDeletions().empty());
}

} // namespace tavrel::scope_accounts_tests
