/*
 * Checks how a token pair is turned into a stored record and back, and how the store and the
 * client above it behave with a real keyring. The record tests work on bytes alone and run
 * anywhere. The keyring tests run only when the environment names their mode, and are skipped
 * otherwise. They treat each new store or client as a new start of the application, so whatever it
 * reads must have come from the keyring. Tests that save to an unlocked keyring clear the item at
 * the end, so it does not pass to the next test.
 */
#include "Accounts/KeychainTokenStore.h"

#include "Accounts/AuthenticatedHTTPClient.h"
#include "ScriptedAuthAPI.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include "TaskWaiting.h"

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace tavrel::keychaintests {

using testing::waitForTask;

using testing_support::ScriptedAuthAPI;

// Both instants end in odd milliseconds, 123 and 457, so a record that kept whole seconds would
// fail the comparisons.
const QDateTime accessExpiry = QDateTime::fromMSecsSinceEpoch(1'772'442'000'123, Qt::UTC);
const QDateTime refreshExpiry = QDateTime::fromMSecsSinceEpoch(1'775'034'000'457, Qt::UTC);

// The refresh token is derived from the access token, so the two always differ and a mix-up shows:
// tokens("A1") carries "refresh-of-A1". Passing std::nullopt gives a pair without an account.
AuthTokens tokens(const QString &access, std::optional<QString> accountID = QStringLiteral("user-1"))
{
    return AuthTokens{access, accessExpiry, QStringLiteral("refresh-of-") + access, refreshExpiry,
                      std::move(accountID)};
}

QJsonObject recordObject(const AuthTokens &value)
{
    return QJsonDocument::fromJson(KeychainTokenStore::encodeRecord(value)).object();
}

TEST(KeychainTokenRecord, KeepsTheInstantsToTheMillisecondAndLeavesOutAMissingAccount)
{
    for (const std::optional<QString> &accountID : {std::optional<QString>(QStringLiteral("user-1")),
                                                    std::optional<QString>()}) {
        SCOPED_TRACE(accountID.value_or(QStringLiteral("no account")).toStdString());
        const AuthTokens original = tokens(QStringLiteral("A1"), accountID);
        const QJsonObject object = recordObject(original);

        // The record holds seconds with a fraction: 1'772'442'000'123 ms becomes
        // 1'772'442'000.123. Such fractions are not exact in binary, so the round trip below also
        // shows that decoding returns to the same millisecond.
        EXPECT_DOUBLE_EQ(object.value("accessTokenExpiresAt").toDouble(), 1'772'442'000.123);
        EXPECT_DOUBLE_EQ(object.value("refreshTokenExpiresAt").toDouble(), 1'775'034'000.457);
        // A missing account leaves the member out altogether; it is not written as null.
        EXPECT_EQ(object.contains("accountID"), accountID.has_value());
        EXPECT_EQ(KeychainTokenStore::decodeRecord(KeychainTokenStore::encodeRecord(original)), original);
    }
}

TEST(KeychainTokenRecord, AnItemThatDoesNotReadAsTheRecordLoadsAsNothing)
{
    QJsonObject complete = recordObject(tokens(QStringLiteral("A1")));
    complete.insert("futureMember", true); // unknown members are ignored
    // Each change is made to a copy of the complete record, so every case differs from a readable
    // one in a single respect.
    const auto withChange = [&complete](const std::function<void(QJsonObject &)> &change) {
        QJsonObject object = complete;
        change(object);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };

    // The unchanged record must load, or the failures below would prove nothing about their
    // changes.
    EXPECT_EQ(KeychainTokenStore::decodeRecord(withChange([](QJsonObject &) {})), tokens(QStringLiteral("A1")));
    EXPECT_EQ(KeychainTokenStore::decodeRecord(withChange([](QJsonObject &o) { o.remove("accountID"); })),
              tokens(QStringLiteral("A1"), std::nullopt));
    // QJsonValue() is JSON null. Decoding treats it like a missing account, although encoding does
    // not produce it.
    EXPECT_EQ(KeychainTokenStore::decodeRecord(withChange([](QJsonObject &o) { o.insert("accountID", QJsonValue()); })),
              tokens(QStringLiteral("A1"), std::nullopt));

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The first four cases break one required member each, by absence or by wrong type. The last
    // three are not a JSON object at all; "[]" is valid JSON and must still load as nothing.
    const std::vector<Case> unreadable{
        {"no refreshTokenExpiresAt", withChange([](QJsonObject &o) { o.remove("refreshTokenExpiresAt"); })},
        {"no accessToken", withChange([](QJsonObject &o) { o.remove("accessToken"); })},
        {"an instant as text", withChange([](QJsonObject &o) { o.insert("accessTokenExpiresAt", "2026-03-02T09:00:00Z"); })},
        {"a number for a token", withChange([](QJsonObject &o) { o.insert("refreshToken", 7); })},
        {"not JSON", QByteArray("access=A1")},
        {"an array", QByteArray("[]")},
        {"empty", QByteArray()},
    };
    for (const Case &testCase : unreadable) {
        SCOPED_TRACE(testCase.name);
        EXPECT_FALSE(KeychainTokenStore::decodeRecord(testCase.bytes));
    }
}

TEST(KeychainTokenRecord, NamesTheItemAsTheApplicationDoes)
{
    const KeychainTokenStore store;
    // The names are spelled out instead of taken from the defaults. A changed default would make
    // the store look under another name, and sessions saved earlier would not be found.
    EXPECT_EQ(store.service(), "vaz.ozevuzudu.auth");
    EXPECT_EQ(store.account(), "session.tokens.direct.v1");
}

// The cases below need the private keyring of tests/support/keyring/with-keyring.sh, which names
// its mode in TAVREL_TEST_KEYRING; ctest's keyring entries run them there.
bool keyringModeIs(const char *mode)
{
    // An unset variable reads as an empty string, which matches none of the modes, so an ordinary
    // run skips these tests.
    return qEnvironmentVariable("TAVREL_TEST_KEYRING") == QLatin1String(mode);
}

// A macro because GTEST_SKIP() returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on. The mode must be a string literal, as it is
// joined to the message.
#define TAVREL_REQUIRE_KEYRING(mode)                                                                 \
    if (!keyringModeIs(mode)) {                                                                      \
        GTEST_SKIP() << "runs in the keyring test entry \"" mode "\" (tests/support/keyring)";     \
    }

// Every file below the run's own home and XDG folders whose bytes contain the text.
QStringList filesHolding(const QString &text)
{
    QStringList holding;
    // Without QDir::Hidden the search would pass over dot files and dot folders, where
    // applications commonly keep their data.
    QDirIterator files(qEnvironmentVariable("TAVREL_TEST_USER_FOLDERS"), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            holding.push_back(file.fileName());
    }
    return holding;
}

// Writes bytes under the store's own service and key without its encoder, so a test can plant an
// item that the store would not write. A failed job throws, so the test cannot go on with no item
// planted.
QCoro::Task<void> writeRawItem(const QString &service, const QString &account, QByteArray bytes)
{
    QKeychain::WritePasswordJob job(service);
    // The job lives in the coroutine's frame. By default a QKeychain job deletes itself when
    // finished, which must not happen to an object that was not made with new.
    job.setAutoDelete(false);
    job.setKey(account);
    job.setBinaryData(bytes);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError)
        throw std::runtime_error(job.errorString().toStdString());
}

// Stands for one run of the application. The member order is needed: client's initializer uses
// both clock and store, so it comes last, and it takes store because tokenStore has already been
// moved from.
class KeyringClient {
public:
    explicit KeyringClient(std::shared_ptr<KeychainTokenStore> tokenStore)
        : store(std::move(tokenStore))
        , client(store, std::make_shared<ScriptedAuthAPI>(*clock), QStringLiteral("device-1"), clock)
    {
    }

    // The clock starts an hour before the access token expires, so the pair is still current in
    // these tests.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(accessExpiry.addSecs(-3600));
    std::shared_ptr<KeychainTokenStore> store;
    AuthenticatedHTTPClient client;
};

TEST(KeyringUnlockedTokenStore, SavesReplaceTheOneItemAndAClearRemovesIt)
{
    TAVREL_REQUIRE_KEYRING("unlocked");
    KeychainTokenStore store;
    // The first clear removes whatever an earlier test may have left; the second then surely meets
    // an empty keyring.
    waitForTask(store.clear());
    waitForTask(store.clear()); // no item: no failure
    EXPECT_FALSE(waitForTask(store.load()));

    waitForTask(store.save(tokens(QStringLiteral("A1"))));
    EXPECT_FALSE(store.keepsTokensOnlyForThisRun());
    // The second pair has no account, so the load below would show it if a save merged with the
    // old item instead of replacing it.
    waitForTask(store.save(tokens(QStringLiteral("A2"), std::nullopt)));
    // Another store over the same item (the next start) reads the latest pair.
    KeychainTokenStore nextStart;
    EXPECT_EQ(waitForTask(nextStart.load()), tokens(QStringLiteral("A2"), std::nullopt));

    waitForTask(store.clear());
    // nextStart has already loaded A2, yet now finds nothing: a load reads the keyring again and
    // does not repeat an earlier result.
    EXPECT_FALSE(waitForTask(nextStart.load()));
}

TEST(KeyringUnlockedTokenStore, StoresOfTwoAccountNamesDoNotSeeEachOther)
{
    TAVREL_REQUIRE_KEYRING("unlocked");
    KeychainTokenStore direct(KeychainTokenStore::defaultService(), QStringLiteral("session.tokens.direct.v1"));
    // Same service, different account name, so the name alone must keep the items apart when
    // loading, saving and clearing.
    KeychainTokenStore other(KeychainTokenStore::defaultService(), QStringLiteral("session.tokens.v1"));
    waitForTask(direct.clear());
    waitForTask(other.clear());

    waitForTask(direct.save(tokens(QStringLiteral("D1"))));
    EXPECT_FALSE(waitForTask(other.load()));
    waitForTask(other.save(tokens(QStringLiteral("O1"))));
    EXPECT_EQ(waitForTask(direct.load()), tokens(QStringLiteral("D1")));
    waitForTask(other.clear());
    EXPECT_EQ(waitForTask(direct.load()), tokens(QStringLiteral("D1")));
    waitForTask(direct.clear());
}

TEST(KeyringUnlockedTokenStore, AnItemInAnotherFormLoadsAsNothingAndStaysUntilTheNextSave)
{
    TAVREL_REQUIRE_KEYRING("unlocked");
    KeychainTokenStore store;
    // The bytes are valid JSON but lack the other required members. The load gives nothing instead
    // of throwing, and the save after it replaces the item.
    waitForTask(writeRawItem(store.service(), store.account(), R"({"accessToken":"A1"})"));

    EXPECT_FALSE(waitForTask(store.load()));
    waitForTask(store.save(tokens(QStringLiteral("A2"))));
    EXPECT_EQ(waitForTask(store.load()), tokens(QStringLiteral("A2")));
    waitForTask(store.clear());
}

TEST(KeyringUnlockedTokenStore, ASessionBegunInOneRunIsThereInTheNextAndNeverInAFile)
{
    TAVREL_REQUIRE_KEYRING("unlocked");
    // The token is a long, unusual text because the file search below looks for it anywhere; a
    // short one such as "A1" could turn up in a file by chance.
    const AuthTokens signedIn = tokens(QStringLiteral("access-kept-in-the-keyring"));
    {
        // The block ends the first run, destroying its client and store, so the session restored
        // below cannot come from their memory.
        KeyringClient firstRun(std::make_shared<KeychainTokenStore>());
        waitForTask(firstRun.store->clear());
        waitForTask(firstRun.client.beginSession(signedIn));
    }
    KeyringClient nextRun(std::make_shared<KeychainTokenStore>());
    const std::optional<CredentialSession> restored = waitForTask(nextRun.client.currentCredentialSession());

    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->tokens, signedIn);
    EXPECT_EQ(restored->epoch, 0U);
    EXPECT_TRUE(filesHolding(signedIn.accessToken).isEmpty()) << filesHolding(signedIn.accessToken).join(", ").toStdString();
    EXPECT_TRUE(filesHolding(signedIn.refreshToken).isEmpty());

    // Ending the session must remove the stored item too, which a third run with a fresh store
    // confirms.
    waitForTask(nextRun.client.endSession(*restored));
    KeyringClient afterSignOut(std::make_shared<KeychainTokenStore>());
    EXPECT_FALSE(waitForTask(afterSignOut.client.currentCredentialSession()));
}

TEST(KeyringLockedTokenStore, ALockedKeyringFailsTheSaveAndTheSignInWithIt)
{
    TAVREL_REQUIRE_KEYRING("locked");
    KeyringClient run(std::make_shared<KeychainTokenStore>());

    // Caught by hand, not with EXPECT_THROW, because the error's code matters as well as its type.
    try {
        waitForTask(run.store->save(tokens(QStringLiteral("A1"))));
        ADD_FAILURE() << "a locked keyring took the save";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.code(), QKeychain::AccessDenied);
    }
    EXPECT_FALSE(run.store->keepsTokensOnlyForThisRun()) << "a locked keyring is no reason to keep tokens in memory";

    // The client passes the store's error on and begins nothing: the epoch stays at 0, and asking
    // for the session gives none instead of failing again.
    EXPECT_THROW(waitForTask(run.client.beginSession(tokens(QStringLiteral("A1")))), KeychainError);
    EXPECT_EQ(run.client.sessionEpoch(), 0U);
    EXPECT_FALSE(waitForTask(run.client.currentCredentialSession()));
}

TEST(KeyringNoneTokenStore, WithoutASecretServiceTheSessionLastsTheRunAndNoFileHoldsIt)
{
    TAVREL_REQUIRE_KEYRING("none");
    const AuthTokens signedIn = tokens(QStringLiteral("access-only-in-memory"));
    {
        KeyringClient thisRun(std::make_shared<KeychainTokenStore>());
        const CredentialSession begun = waitForTask(thisRun.client.beginSession(signedIn));
        // Read after the sign-in, whose save found no secret service. The sign-in still succeeds,
        // and the client and the store both return the pair for as long as this run lasts.
        EXPECT_TRUE(thisRun.store->keepsTokensOnlyForThisRun());
        EXPECT_EQ(waitForTask(thisRun.client.currentCredentialSession()), begun);
        EXPECT_EQ(waitForTask(thisRun.store->load()), signedIn);

        EXPECT_TRUE(filesHolding(signedIn.accessToken).isEmpty());
        EXPECT_TRUE(filesHolding(signedIn.refreshToken).isEmpty());
    }
    KeyringClient nextRun(std::make_shared<KeychainTokenStore>());
    EXPECT_FALSE(waitForTask(nextRun.client.currentCredentialSession())) << "the next start is signed out";
    // Nothing was saved in this run; the load made for the line above was enough for the store to
    // notice that there is no secret service.
    EXPECT_TRUE(nextRun.store->keepsTokensOnlyForThisRun());
}

} // namespace tavrel::keychaintests
