/*
 * Reads the account through the whole chain of repository, authenticated client, auth API and
 * network transport, and checks what reached a fake backend. signInWith starts a session from
 * tokens the backend issued, and the lifetime set before issuing them decides whether the first
 * read has to refresh. Scripted replies then replace single endpoints to bring about refusals,
 * deletions and unreadable answers. The results are judged by the requests the backend recorded,
 * the tokens left in the store and the client's session epoch.
 */
#include "Accounts/BackendAccountRepository.h"

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Accounts/TokenStore.h"
#include "FakeBackend.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QCoro/QCoroTask>
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace tavrel::accountrepositorytests {

using testing::waitForTask;

using testing::FakeBackend;
using testing::FakeReply;
using testing::FakeRequest;

// Given to the client as its device identifier; it comes back in the refresh body as
// deviceInstallationId.
const QString installation = QStringLiteral("5b0f7c1e-8d4a-4c37-9a43-2f1e6b7d9c10");

// Gives the AuthError a read failed with, or nullopt when it succeeded. A failure of another type
// also gives nullopt, but marks the test as failed first, so it cannot pass for a success.
std::optional<AuthError> authErrorOf(QCoro::Task<Account> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const AuthError &error) {
        return error;
    } catch (...) {
        ADD_FAILURE() << "another failure than AuthError";
    }
    return std::nullopt;
}

// The account road of the application over the tests' backend: the real transport, the backend's
// auth API, the authenticated client and the repository, with tokens the backend issued.
class AccountOverFakeBackend : public ::testing::Test {
protected:
    // Declared first because the API's initializer asks it for its configuration. Members are
    // destroyed in reverse order, so the backend also outlasts the client and repository that talk
    // to it.
    FakeBackend backend;
    // Real time, unlike a clock moved by hand, so a test steers expiry through the lifetime of the
    // tokens the backend issues.
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<BackendAuthAPI> api = std::make_shared<BackendAuthAPI>(
        backend.configuration(), std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>()));
    std::shared_ptr<InMemoryTokenStore> store;
    std::shared_ptr<AuthenticatedHTTPClient> client;
    std::unique_ptr<BackendAccountRepository> repository;

    // The repository needs the client and the client needs the store, which fixes the order.
    // Calling it again starts a new session at epoch 0, while the backend keeps its record of
    // earlier requests.
    void signInWith(const AuthTokens &tokens)
    {
        store = std::make_shared<InMemoryTokenStore>(tokens);
        client = std::make_shared<AuthenticatedHTTPClient>(store, api, installation, clock);
        repository = std::make_unique<BackendAccountRepository>(client, api);
    }

    [[nodiscard]] std::vector<FakeRequest> meRequests() const { return backend.requests("GET", "/v1/me"); }
    [[nodiscard]] std::vector<FakeRequest> refreshRequests() const
    {
        return backend.requests("POST", "/v1/auth/refresh");
    }
};

TEST_F(AccountOverFakeBackend, FiveConcurrentReadsOfAnExpiringSessionShareOneRefresh)
{
    // Ten seconds lie inside the span in which the client refreshes before it sends.
    backend.setAccessTokenLifetime(10s);
    const AuthTokens first = backend.issueTokens(FakeBackend::firstUserID);
    ASSERT_EQ(first.accessToken, "A1");
    ASSERT_EQ(first.refreshToken, "R1");
    // Applies to the pair the refresh will issue. With the short lifetime still in force, "A2"
    // would itself count as expiring.
    backend.setAccessTokenLifetime(1h);
    signInWith(first);

    // The five reads are started before the first is awaited; awaiting each in turn would let the
    // first one refresh alone.
    std::vector<QCoro::Task<Account>> reads;
    for (int i = 0; i < 5; ++i)
        reads.push_back(repository->currentAccount());
    for (QCoro::Task<Account> &read : reads)
        EXPECT_EQ(waitForTask(std::move(read)).id, FakeBackend::firstUserID);

    const std::vector<FakeRequest> refreshes = refreshRequests();
    ASSERT_EQ(refreshes.size(), 1U);
    // QJsonObject keeps its keys sorted, so the two compact texts are equal whatever order the
    // keys were sent in.
    EXPECT_EQ(QJsonDocument(refreshes.front().json()).toJson(QJsonDocument::Compact),
              QJsonDocument(QJsonObject{{"refreshToken", "R1"}, {"deviceInstallationId", installation}})
                  .toJson(QJsonDocument::Compact));
    EXPECT_FALSE(refreshes.front().header("Authorization")) << "the refresh carries no bearer token";

    const std::vector<FakeRequest> sentReads = meRequests();
    ASSERT_EQ(sentReads.size(), 5U);
    // None of the reads went out with "A1": each one waited for the shared refresh.
    for (const FakeRequest &read : sentReads)
        EXPECT_EQ(read.header("Authorization"), QByteArray("Bearer A2"));
    EXPECT_EQ(waitForTask(store->load())->accessToken, "A2");
}

TEST_F(AccountOverFakeBackend, ASessionTheBackendRefusesTwiceExpires)
{
    signInWith(backend.issueTokens(FakeBackend::firstUserID));
    // Scripted for good, so the retry after the refresh is refused too. The refresh endpoint keeps
    // its normal behaviour and issues a new pair.
    backend.respondAlways("GET", "/v1/me", FakeReply::error(401, QStringLiteral("token_revoked")));

    const std::optional<AuthError> failure = authErrorOf(repository->currentAccount());

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::sessionExpired);
    // The first read and one retry, with a single refresh between them.
    EXPECT_EQ(meRequests().size(), 2U);
    EXPECT_EQ(refreshRequests().size(), 1U);
    EXPECT_FALSE(waitForTask(store->load())) << "the refused session's tokens are gone";
    EXPECT_EQ(client->sessionEpoch(), 1U);
}

TEST_F(AccountOverFakeBackend, ARefreshAnsweredAccountDeletedRunsTheDeletionHandlerOnce)
{
    backend.setAccessTokenLifetime(10s);
    signInWith(backend.issueTokens(FakeBackend::firstUserID));
    // The code in the body makes the difference here. A 401 without it would end the session too,
    // but would not run the deletion handler.
    backend.respondAlways("POST", "/v1/auth/refresh", FakeReply::error(401, QStringLiteral("account_deleted")));
    std::vector<CredentialSession> handed;
    client->accountDeletionRelay().setHandler([&handed](CredentialSession session) -> QCoro::Task<void> {
        handed.push_back(std::move(session));
        co_return;
    });

    std::vector<QCoro::Task<Account>> reads;
    for (int i = 0; i < 3; ++i)
        reads.push_back(repository->currentAccount());
    for (QCoro::Task<Account> &read : reads) {
        const std::optional<AuthError> failure = authErrorOf(std::move(read));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), AuthError::Kind::sessionExpired);
    }

    ASSERT_EQ(handed.size(), 1U);
    EXPECT_EQ(handed.front().epoch, 0U);
    EXPECT_EQ(handed.front().tokens.accessToken, "A1");
    // The tokens were about to expire, so the refresh came first and its answer stopped the reads
    // before they were sent.
    EXPECT_TRUE(meRequests().empty());
    EXPECT_FALSE(waitForTask(store->load()));
}

TEST_F(AccountOverFakeBackend, AnAccountDeletedAnswerToTheReadEndsItAfterOneRequest)
{
    signInWith(backend.issueTokens(FakeBackend::firstUserID));
    // Scripted once: a retry would get the backend's ordinary answer and succeed, so the failure
    // below also shows that there was none.
    backend.respondOnce("GET", "/v1/me", FakeReply::error(401, QStringLiteral("account_deleted")));

    const std::optional<AuthError> failure = authErrorOf(repository->currentAccount());

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::accountDeleted);
    EXPECT_EQ(meRequests().size(), 1U);
    // The status is 401, yet the account_deleted code keeps it from being treated as an expired
    // access token, and no refresh is tried.
    EXPECT_TRUE(refreshRequests().empty());
}

TEST_F(AccountOverFakeBackend, AnswersTheAccountAsTheBackendKnowsIt)
{
    backend.addUser(QStringLiteral("user-2"), std::nullopt);
    signInWith(backend.issueTokens(QStringLiteral("user-2")));
    // A user without an address has to arrive as nullopt, not as an empty string.
    EXPECT_EQ(waitForTask(repository->currentAccount()), (Account{QStringLiteral("user-2"), std::nullopt}));

    signInWith(backend.issueTokens(FakeBackend::firstUserID));
    EXPECT_EQ(waitForTask(repository->currentAccount()),
              (Account{FakeBackend::firstUserID, QStringLiteral("learner@example.com")}));
    // Covers both sessions, since the backend's record runs on across the second signInWith.
    EXPECT_TRUE(refreshRequests().empty());
}

TEST_F(AccountOverFakeBackend, ARefreshAnswerThatDoesNotReadFailsAsDecodingAndKeepsTheSession)
{
    // Starts from a complete answer and applies one change, so each case differs from a readable
    // body in a single point.
    const auto answer = [](const std::function<void(QJsonObject &)> &change) {
        QJsonObject body{{"accessToken", "A9"},
                         {"tokenType", "Bearer"},
                         {"accessTokenExpiresAt", "2030-01-01T00:00:00Z"},
                         {"refreshToken", "R9"},
                         {"refreshTokenExpiresAt", "2030-02-01T00:00:00.250Z"},
                         {"user", QJsonObject{{"id", "user-1"}}}};
        change(body);
        return FakeReply::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
    };
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
    };
    const std::vector<Case> unreadable{
        {"no tokenType", [](QJsonObject &body) { body.remove("tokenType"); }},
        {"an instant without its zone", [](QJsonObject &body) { body.insert("accessTokenExpiresAt", "2030-01-01T00:00:00"); }},
    };
    for (const Case &testCase : unreadable) {
        SCOPED_TRACE(testCase.name);
        // Set in each round because the read has to refresh before sending; only then does the
        // scripted refresh answer come into play.
        backend.setAccessTokenLifetime(10s);
        const AuthTokens expiring = backend.issueTokens(FakeBackend::firstUserID);
        signInWith(expiring);
        backend.respondOnce("POST", "/v1/auth/refresh", answer(testCase.change));

        const std::optional<AuthError> failure = authErrorOf(repository->currentAccount());

        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), AuthError::Kind::decoding);
        EXPECT_EQ(waitForTask(store->load()), expiring) << "the session's tokens are kept";
        EXPECT_EQ(client->sessionEpoch(), 0U);
        // The store and the client's own copy are checked separately; a half-read answer must not
        // have replaced either.
        EXPECT_EQ(waitForTask(client->currentCredentialSession())->tokens, expiring);
    }

    // The same answer whole is taken: the cases above failed for what they changed.
    backend.setAccessTokenLifetime(10s);
    signInWith(backend.issueTokens(FakeBackend::firstUserID));
    backend.respondOnce("POST", "/v1/auth/refresh", answer([](QJsonObject &) {}));
    // The pair with "A9" comes from the script and was not issued by the backend, so the answer to
    // the read is scripted as well.
    backend.respondOnce("GET", "/v1/me", FakeReply::json(200, R"({"user":{"id":"user-1"}})"));
    EXPECT_EQ(waitForTask(repository->currentAccount()).id, "user-1");
    EXPECT_EQ(waitForTask(store->load())->accessToken, "A9");
}

TEST_F(AccountOverFakeBackend, WithoutASessionNothingIsSent)
{
    // Put together by hand because signInWith wants tokens and this store has to start empty.
    store = std::make_shared<InMemoryTokenStore>();
    client = std::make_shared<AuthenticatedHTTPClient>(store, api, installation, clock);
    repository = std::make_unique<BackendAccountRepository>(client, api);

    const std::optional<AuthError> failure = authErrorOf(repository->currentAccount());

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::signedOut);
    // Asks for the requests to every endpoint, so a refresh attempted without a session would be
    // noticed too.
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace tavrel::accountrepositorytests
