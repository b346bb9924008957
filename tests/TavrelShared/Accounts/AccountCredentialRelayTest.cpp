/*
 * Checks how the relay pairs a signed-in account with its credential and tells others about it.
 * update() takes a session state and a credential, asks the selection callback whether the account
 * is accepted, and only then offers the pair through currentAccountCredential(). The credentials
 * callback fires when the session changes, not when tokens are renewed within an epoch. The
 * fixture records these callbacks for the single-threaded tests, while the last test builds its
 * own relay to hold one update inside its callback as another arrives.
 */
#include "Accounts/AccountCredentialRelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::relaytests {

// Only the epoch and the access token vary, so two calls with the same arguments compare equal and
// a test can rebuild the session it expects.
CredentialSession sessionOf(SessionEpoch epoch, const QString &accessToken)
{
    const QDateTime expiry(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    return CredentialSession{epoch, AuthTokens{accessToken, expiry, QStringLiteral("R"), expiry.addDays(30),
                                               QStringLiteral("user-1")}};
}

AuthSessionState signedIn(const QString &accountID)
{
    return AuthSessionState::signedIn(Account{accountID, std::nullopt});
}

class CredentialRelay : public ::testing::Test {
protected:
    AccountCredentialRelay relay;
    std::vector<QString> selected;
    int credentialChanges = 0;
    // The answer the selection callback gives; a test sets it to false to have the next account
    // refused.
    bool acceptAccounts = true;

    void SetUp() override
    {
        relay.setOnAccountSelected([this](const QString &accountID) {
            // Recorded before the answer is given, so refused accounts are listed too.
            selected.push_back(accountID);
            return acceptAccounts;
        });
        relay.setOnCredentialsChanged([this] { ++credentialChanges; });
    }
};

TEST_F(CredentialRelay, CarriesTheAcceptedAccountAndTellsEachChangeOfSessionOnce)
{
    EXPECT_TRUE(relay.update(AuthSessionState::restoring(), std::nullopt));
    EXPECT_EQ(credentialChanges, 0) << "nothing before, nothing now";

    EXPECT_TRUE(relay.update(signedIn("user-1"), sessionOf(1, "A1")));
    EXPECT_EQ(selected, std::vector<QString>{"user-1"});
    EXPECT_EQ(relay.currentAccountCredential(),
              (AccountCredentialRelay::AccountCredential{"user-1", sessionOf(1, "A1")}));
    EXPECT_EQ(credentialChanges, 1);

    // A refresh within the epoch is the same session: no change told, the new tokens kept.
    EXPECT_TRUE(relay.update(signedIn("user-1"), sessionOf(1, "A2")));
    EXPECT_EQ(credentialChanges, 1);
    EXPECT_EQ(relay.currentAccountCredential()->credential, sessionOf(1, "A2"));

    // The account is unchanged, but the epoch goes from 1 to 2, and that alone counts as a new
    // session.
    EXPECT_TRUE(relay.update(signedIn("user-1"), sessionOf(2, "A3")));
    EXPECT_EQ(credentialChanges, 2);

    // A signed-out state clears the pair, even when handed a credential.
    EXPECT_TRUE(relay.update(AuthSessionState::signedOut(), sessionOf(2, "A3")));
    EXPECT_FALSE(relay.currentAccountCredential());
    EXPECT_EQ(credentialChanges, 3);
    EXPECT_TRUE(relay.update(AuthSessionState::signedOut(), std::nullopt));
    EXPECT_EQ(credentialChanges, 3);
}

TEST_F(CredentialRelay, ARefusedAccountLeavesNoneSelected)
{
    ASSERT_TRUE(relay.update(signedIn("user-1"), sessionOf(1, "A1")));
    acceptAccounts = false;

    // A refusal does not bring back user-1: the old pair is dropped, which takes the count from 1
    // to 2.
    EXPECT_FALSE(relay.update(signedIn("user-2"), sessionOf(2, "B1")));
    EXPECT_FALSE(relay.currentAccountCredential());
    EXPECT_EQ(credentialChanges, 2) << "the credential that was there is gone: a change";

    EXPECT_FALSE(relay.update(signedIn("user-2"), sessionOf(3, "B1")));
    EXPECT_EQ(credentialChanges, 2) << "none before, none now";

    AccountCredentialRelay unwired;
    EXPECT_FALSE(unwired.update(signedIn("user-1"), sessionOf(1, "A1"))) << "nobody to select the account";
    EXPECT_FALSE(unwired.currentAccountCredential());
}

TEST_F(CredentialRelay, ReportsReachTheirCallbacksAndNothingHappensWithoutOne)
{
    relay.reportAccountDeleted(QStringLiteral("user-1")); // no callback yet: nothing
    relay.reportAccountDeletionRequested(QStringLiteral("user-1"));

    std::vector<QString> deleted;
    std::vector<QString> requested;
    relay.setOnAccountDeleted([&deleted](const QString &id) {
        deleted.push_back(id);
        return false; // the answer is not used
    });
    relay.setOnAccountDeletionRequested([&requested](const QString &id) {
        requested.push_back(id);
        return true;
    });
    relay.reportAccountDeletionRequested(QStringLiteral("user-1"));
    relay.reportAccountDeleted(QStringLiteral("user-1"));

    // Exactly one entry in each list also shows that the reports made before the callbacks were
    // set were dropped, not kept and delivered later.
    EXPECT_EQ(requested, std::vector<QString>{"user-1"});
    EXPECT_EQ(deleted, std::vector<QString>{"user-1"});
}

// Updates from two threads run one after the other, callbacks included, and a reader during the
// selection callback sees no account (not the previous one, not the one being selected).
TEST(CredentialRelayThreads, UpdatesRunOneAfterTheOtherAndReadersSeeNoAccountWhileOneIsSelected)
{
    AccountCredentialRelay relay;
    std::mutex mutex;
    std::condition_variable changed;
    bool firstInside = false;
    bool releaseFirst = false;
    std::atomic_int inside = 0;
    std::atomic_int mostInside = 0;
    std::vector<QString> order;

    relay.setOnAccountSelected([&](const QString &accountID) {
        // Counted before the mutex is taken, so a second callback still waiting for that mutex
        // would show up as being inside as well.
        const int now = ++inside;
        mostInside = std::max(mostInside.load(), now);
        {
            std::unique_lock lock(mutex);
            order.push_back(accountID);
            if (accountID == "first") {
                firstInside = true;
                changed.notify_all();
                // Waiting gives up the mutex, which lets the main thread look at the order while
                // this callback is held open. The condition is tested before sleeping and after
                // each wake-up, so an early or spurious notification does no harm.
                changed.wait(lock, [&] { return releaseFirst; });
            }
        }
        --inside;
        return true;
    });
    // Puts an account in place first; without it, the empty read below could not show that the
    // previous account is hidden during a selection.
    ASSERT_TRUE(relay.update(signedIn("earlier"), sessionOf(1, "E")));

    std::thread first([&] { relay.update(signedIn("first"), sessionOf(2, "F")); });
    {
        // Holds the main thread until the first update is known to be inside its callback, so the
        // read that follows falls within the selection.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return firstInside; });
    }
    // This read must return without waiting for the running update, because the first callback is
    // released only further down.
    EXPECT_FALSE(relay.currentAccountCredential()) << "read during the selection callback";
    std::thread second([&] { relay.update(signedIn("second"), sessionOf(3, "S")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // time for the second to try to enter
    {
        std::scoped_lock lock(mutex);
        // The two entries are "earlier" and "first"; a third would mean that the second update had
        // entered its callback too soon.
        EXPECT_EQ(order.size(), 2U) << "the second update waits for the first";
        releaseFirst = true;
    }
    changed.notify_all();
    // Both threads must have ended before the order is read without the mutex and before the
    // locals their lambdas refer to go away.
    first.join();
    second.join();

    EXPECT_EQ(mostInside.load(), 1);
    EXPECT_EQ(order, (std::vector<QString>{"earlier", "first", "second"}));
    EXPECT_EQ(relay.currentAccountCredential()->accountID, "second");
}

} // namespace tavrel::relaytests
