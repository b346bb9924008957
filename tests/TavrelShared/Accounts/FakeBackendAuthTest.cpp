// BackendAuthAPI over the real transport against the tests' backend: the account endpoints with
// their state, and the browser role that the browser sign-in's tests lean on.

#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "FakeBackend.h"
#include "Foundation/Uuid.h"

#include "EventLoopGapWatch.h"
#include "TaskWaiting.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

namespace tavrel {

namespace {

using testing::FakeBackend;
using testing::FakeBrowserOutcome;
using testing::FakeReply;

// Joins the backend and the API under test for one test case. The member order matters: api's
// initializer calls backend.configuration(), so backend must be constructed first, and it is
// destroyed after api. Each test makes its own harness, so tokens, scripts and recorded requests
// start afresh.
struct LiveAuthHarness {
    FakeBackend backend;
    BackendAuthAPI api{backend.configuration(),
                       std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>())};
};

// A stand-in for the application's loopback listener: keeps the request line, answers 200 "Tavrel".
class RecordingLoopback {
public:
    // Port 0 lets the system choose a free port, which port() then reports. The slots run on the
    // thread that made the object, so a visit is answered only while that thread turns its event
    // loop.
    RecordingLoopback()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The accepted socket is a child of m_server and goes with it. As m_server is declared
            // after received, both the server and its sockets are destroyed before the buffer that
            // this slot appends to.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                // A request may arrive in several pieces, so the answer waits for the blank line
                // that ends the headers. Content-Length is 6 to match the six bytes of "Tavrel",
                // and disconnectFromHost() closes only after the pending bytes are written.
                if (received.contains("\r\n\r\n")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nTavrel");
                    socket->disconnectFromHost();
                }
            });
        });
    }
    [[nodiscard]] std::uint16_t port() const { return m_server.serverPort(); }
    QByteArray received;

private:
    QTcpServer m_server;
};

// Reads a query item out of the raw request. The request line is "GET target HTTP/1.1", so
// splitting at spaces puts the target at index 1: "/auth/callback?flow=F&code=C" gives "C" for
// "code". A missing target or item gives an empty string, which is why callers check the code
// before using it.
QString loopbackQueryValue(const QByteArray &request, const QString &name)
{
    const QByteArray target = request.split(' ').value(1);
    return QUrlQuery(QUrl(QString::fromUtf8(target))).queryItemValue(name);
}

} // namespace

TEST(FakeBackendAuth, SignInRotatesTokensOnRefreshAndSpendsTheOldRefreshToken)
{
    LiveAuthHarness harness;
    const AuthSession signedIn =
        testing::waitForTask(harness.api.signInWithApple(AppleCredential{QStringLiteral("apple-token"), QStringLiteral("n"), {}},
                                                   QStringLiteral("device-1")));
    EXPECT_EQ(signedIn.tokens().accessToken, QStringLiteral("A1"));
    EXPECT_EQ(signedIn.tokens().refreshToken, QStringLiteral("R1"));
    EXPECT_EQ(signedIn.account(), (Account{FakeBackend::firstUserID, QStringLiteral("learner@example.com")}));

    const AuthSession rotated = testing::waitForTask(harness.api.refresh(QStringLiteral("R1"), QStringLiteral("device-1")));
    EXPECT_EQ(rotated.tokens().accessToken, QStringLiteral("A2"));
    // Taken before R1 is tried again below, so the list holds the one successful refresh. Read
    // after that second call, it would hold both.
    const std::vector<testing::FakeRequest> refreshes = harness.backend.requests("POST", QStringLiteral("/v1/auth/refresh"));
    ASSERT_EQ(refreshes.size(), 1u);
    // The body is compared byte for byte, so member names, their order and the compact form all
    // count. The refresh token travels here, and the next check shows that no Authorization header
    // goes with it.
    EXPECT_EQ(refreshes[0].body, R"({"refreshToken":"R1","deviceInstallationId":"device-1"})");
    EXPECT_EQ(refreshes[0].header("Authorization"), std::nullopt);

    // R1 was exchanged for the second pair above, so offering it again is refused, while A2 from
    // that exchange still opens the account.
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.refresh(QStringLiteral("R1"), QStringLiteral("device-1"))),
              AuthError::unauthorized());
    EXPECT_EQ(testing::waitForTask(harness.api.fetchMe(QStringLiteral("A2"))).id, FakeBackend::firstUserID);
    EXPECT_EQ(harness.backend.requests("GET", QStringLiteral("/v1/me"))[0].header("Authorization"),
              QByteArray("Bearer A2"));
}

TEST(FakeBackendAuth, ADeletedAccountRefusesItsTokensWithTheDeletionCode)
{
    LiveAuthHarness harness;
    // issueTokens() puts a valid pair into the backend directly, so the test needs no sign-in
    // request first.
    const AuthTokens tokens = harness.backend.issueTokens(FakeBackend::firstUserID);
    testing::waitForTask(harness.api.deleteAccount(tokens.accessToken));
    EXPECT_TRUE(harness.backend.isDeleted(FakeBackend::firstUserID));
    // Both tokens of the pair must report the deletion and not a plain refusal, because the API
    // turns the two into different AuthError values. The logout below is the contrast: its access
    // token ends as unauthorized.
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.refresh(tokens.refreshToken, std::nullopt)), AuthError::accountDeleted());
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.fetchMe(tokens.accessToken)), AuthError::accountDeleted());

    const AuthTokens other = harness.backend.issueTokens(QStringLiteral("user-2"));
    testing::waitForTask(harness.api.logout(other.accessToken));
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.fetchMe(other.accessToken)), AuthError::unauthorized());
}

TEST(FakeBackendAuth, ScriptedRefusalsAndSlowRepliesReachTheAPI)
{
    LiveAuthHarness harness;
    // The scripted reply goes ahead of the endpoint's own token check: no A1 was issued in this
    // test, yet the first call reports 503 with the reply's code. The second call finds the script
    // used up and gets the endpoint's own refusal.
    harness.backend.respondOnce("GET", QStringLiteral("/v1/me"),
                                FakeReply::error(503, QStringLiteral("maintenance")).after(std::chrono::milliseconds(50)));
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.fetchMe(QStringLiteral("A1"))),
              AuthError::server(503, QStringLiteral("maintenance")));
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.fetchMe(QStringLiteral("nobody"))), AuthError::unauthorized())
        << "the script was used once; the endpoint answers again";
}

TEST(FakeBackendAuth, TheBrowserFollowsTheFlowToTheLoopbackAndTheCodeBuysASession)
{
    LiveAuthHarness harness;
    harness.backend.addUser(QStringLiteral("user-7"), std::nullopt);
    // Chooses who the browser signs in as. user-7 has no email address, so the session at the end
    // must carry an account without one, and cannot be mistaken for the default first user.
    harness.backend.setSignInUser(QStringLiteral("user-7"));
    RecordingLoopback loopback;
    // PKCE asks for a verifier of at least 43 characters, so this is the shortest allowed. The
    // flow is created with the challenge derived from it, and the verifier itself is shown only at
    // the exchange.
    const QString verifier = QStringLiteral("v").repeated(43);
    const BrowserSignInFlow flow =
        testing::waitForTask(harness.api.createBrowserFlow(BrowserSignInProvider::google, loopback.port(),
                                                     FakeBackend::codeChallengeFor(verifier), QStringLiteral("device-1")));
    EXPECT_EQ(flow.authorizeURL.scheme(), QStringLiteral("https"));
    // Asserted, not expected, because the next line dereferences the result.
    ASSERT_TRUE(harness.backend.flow(flow.flowId));
    EXPECT_EQ(harness.backend.flow(flow.flowId)->redirectPort, loopback.port());

    const std::function<bool(const QUrl &)> openBrowser = harness.backend.browser();
    ASSERT_TRUE(openBrowser(flow.authorizeURL));
    // The loopback lives on this thread, so its answer depends on events being handled during this
    // wait. The status and the received request may be read only afterwards.
    ASSERT_TRUE(harness.backend.waitForLoopbackVisits(1));
    EXPECT_EQ(harness.backend.loopbackVisits()[0].status(), 200);
    EXPECT_TRUE(loopback.received.contains("Host: 127.0.0.1:" + QByteArray::number(loopback.port()) + "\r\n"));
    EXPECT_EQ(loopbackQueryValue(loopback.received, QStringLiteral("flow")), uuidLowerText(flow.flowId));
    const QString code = loopbackQueryValue(loopback.received, QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());

    // The wrong verifier has to be tried before the right one. The refusal leaves the code usable,
    // as the next exchange with the same code shows; after a successful exchange the code is
    // spent, and this call would fail whatever the verifier.
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.exchangeBrowserFlow(flow.flowId, code, QStringLiteral("wrong"), {})),
              AuthError::server(400, QStringLiteral("invalid_grant")));
    const AuthSession session =
        testing::waitForTask(harness.api.exchangeBrowserFlow(flow.flowId, code, verifier, QStringLiteral("device-1")));
    EXPECT_EQ(session.account(), (Account{QStringLiteral("user-7"), std::nullopt}));
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.exchangeBrowserFlow(flow.flowId, code, verifier, {})),
              AuthError::server(400, QStringLiteral("invalid_grant")))
        << "a code is used once";
}

TEST(FakeBackendAuth, TheBrowsersOtherOutcomesCallBackWithTheirErrorOrNotAtAll)
{
    LiveAuthHarness harness;
    const std::vector<std::pair<FakeBrowserOutcome, QString>> cases{
        {FakeBrowserOutcome::denied, QStringLiteral("access_denied")},
        {FakeBrowserOutcome::expired, QStringLiteral("flow_expired")},
        {FakeBrowserOutcome::providerError, QStringLiteral("server_error")},
    };
    for (const auto &[outcome, error] : cases) {
        SCOPED_TRACE(error.toStdString());
        // A fresh listener for each case starts with an empty buffer, so the error read below
        // belongs to this case and not to an earlier one.
        RecordingLoopback loopback;
        // The challenge "c" can be arbitrary, since no flow in this test reaches an exchange.
        const BrowserSignInFlow flow = testing::waitForTask(
            harness.api.createBrowserFlow(BrowserSignInProvider::apple, loopback.port(), QStringLiteral("c"), {}));
        // The backend's list of visits grows across the cases, so each case waits for one more
        // than it found: 1, then 2, then 3.
        const std::size_t before = harness.backend.loopbackVisits().size();
        ASSERT_TRUE(harness.backend.browser(outcome)(flow.authorizeURL));
        ASSERT_TRUE(harness.backend.waitForLoopbackVisits(before + 1));
        EXPECT_EQ(loopbackQueryValue(loopback.received, QStringLiteral("error")), error);
    }
    RecordingLoopback loopback;
    const BrowserSignInFlow flow = testing::waitForTask(
        harness.api.createBrowserFlow(BrowserSignInProvider::apple, loopback.port(), QStringLiteral("c"), {}));
    // Two ways of getting no callback. With false as the second argument the opener itself reports
    // failure; with silent it reports success, but nothing follows. The short wait below for a
    // fourth visit must therefore run out.
    EXPECT_FALSE(harness.backend.browser(FakeBrowserOutcome::signIn, false)(flow.authorizeURL));
    EXPECT_TRUE(harness.backend.browser(FakeBrowserOutcome::silent)(flow.authorizeURL));
    EXPECT_FALSE(harness.backend.waitForLoopbackVisits(cases.size() + 1, std::chrono::milliseconds(200)));
    // Three cases and two openings make 5, so the opening that reported failure is recorded too.
    EXPECT_EQ(harness.backend.openedURLs().size(), cases.size() + 2);

    // The same flow can still be finished later by hand. This gives the fourth visit that the wait
    // above did not see, and shows that the listener was reachable all along.
    harness.backend.callBack(flow.flowId, FakeBrowserOutcome::signIn);
    ASSERT_TRUE(harness.backend.waitForLoopbackVisits(cases.size() + 1));
    EXPECT_EQ(loopbackQueryValue(loopback.received, QStringLiteral("code")), harness.backend.flow(flow.flowId)->code);
}

// The provider's redirect, which a stand-in browser outside the test follows itself: the flow's
// loopback callback with a code the exchange takes; none for a silent outcome or an unknown flow.
TEST(FakeBackendAuth, TheProvidersRedirectLeadsToTheLoopbackWithACodeThatBuysASession)
{
    LiveAuthHarness harness;
    const QString verifier = QStringLiteral("w").repeated(43);
    // Nothing listens on port 40123 here, and nothing has to: providerRedirect() returns the URL
    // without visiting it, so a fixed port can be spelled out in the expected address below.
    const BrowserSignInFlow flow = testing::waitForTask(harness.api.createBrowserFlow(
        BrowserSignInProvider::apple, 40123, FakeBackend::codeChallengeFor(verifier), QStringLiteral("device-1")));

    EXPECT_FALSE(harness.backend.providerRedirect(flow.flowId, FakeBrowserOutcome::silent));
    EXPECT_FALSE(harness.backend.providerRedirect(QUuid::createUuid(), FakeBrowserOutcome::signIn));
    // Asking for the denied redirect does not end the flow: the sign-in redirect for the same flow
    // follows, and its code is accepted by the exchange.
    const std::optional<QUrl> denied = harness.backend.providerRedirect(flow.flowId, FakeBrowserOutcome::denied);
    ASSERT_TRUE(denied);
    EXPECT_EQ(QUrlQuery(*denied).queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));

    const std::optional<QUrl> callback = harness.backend.providerRedirect(flow.flowId, FakeBrowserOutcome::signIn);
    ASSERT_TRUE(callback);
    // Removing the query leaves scheme, host, port and path to compare as one text. The query's
    // items are checked one by one, since the code differs from flow to flow.
    EXPECT_EQ(callback->toString(QUrl::RemoveQuery), QStringLiteral("http://127.0.0.1:40123/auth/callback"));
    const QUrlQuery query(*callback);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("flow")), uuidLowerText(flow.flowId));
    const QString code = query.queryItemValue(QStringLiteral("code"));
    EXPECT_EQ(code, harness.backend.flow(flow.flowId)->code);
    EXPECT_TRUE(harness.backend.loopbackVisits().empty()) << "the backend calls no loopback itself";
    const AuthSession session =
        testing::waitForTask(harness.api.exchangeBrowserFlow(flow.flowId, code, verifier, QStringLiteral("device-1")));
    EXPECT_EQ(session.account().id, FakeBackend::firstUserID);
}

} // namespace tavrel

namespace tavrel {

// QtNetwork sends a request again on a new connection when the first was closed before any byte of
// an answer, so a dropped request is seen only when every attempt is dropped; a cut reply is a network
// failure at once. Scripted replies never reach the endpoint: the refresh token stays unspent.
TEST(FakeBackendAuth, ACutRefreshFailsOnceAndADroppedOneOnlyWhenEveryAttemptIsDropped)
{
    LiveAuthHarness harness;
    const AuthTokens tokens = harness.backend.issueTokens(FakeBackend::firstUserID);
    const QString refreshPath = QStringLiteral("/v1/auth/refresh");
    // Scripted for one request only. Had the transport sent the refresh again after the cut, the
    // second attempt would have reached the real endpoint and spent the token; the single recorded
    // request rules that out.
    harness.backend.respondOnce("POST", refreshPath, FakeReply::faulty(FakeReply::Fault::cut));
    std::optional<AuthError> failure = testing::taskFailure<AuthError>(harness.api.refresh(tokens.refreshToken, std::nullopt));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::network);
    EXPECT_EQ(harness.backend.requests("POST", refreshPath).size(), 1u);

    // This script must hold for every request, since a single drop could be hidden by the
    // transport's own second attempt.
    harness.backend.respondAlways("POST", refreshPath, FakeReply::faulty(FakeReply::Fault::drop));
    failure = testing::taskFailure<AuthError>(harness.api.refresh(tokens.refreshToken, std::nullopt));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::network);

    // Without this the refresh below would be dropped as well. Its A2 follows directly on the
    // first pair from issueTokens(), so neither failed refresh used up the token or a number.
    harness.backend.clearScript();
    EXPECT_EQ(testing::waitForTask(harness.api.refresh(tokens.refreshToken, std::nullopt)).tokens().accessToken,
              QStringLiteral("A2"));
}

// The backend answers on the test's thread, which a window's thread never does: the time it takes is
// counted, and a watch of the loop's turns given that count leaves it out of its gaps and nothing else.
TEST(FakeBackendAuth, TheTimeAnAnswerTakesIsCountedAndAGapWatchCanLeaveItOut)
{
    // Spins instead of waiting in an event loop, so the thread handles no events for at least 150
    // ms. That makes one gap of known size.
    const auto busyFor150Milliseconds = [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 150) {
        }
    };
    // Turns the event loop until the condition ends or 10 seconds have passed. The limit keeps a
    // reply that doesn't come from hanging the test, so callers must check afterwards why the loop
    // stopped.
    const auto runEventsWhile = [](const std::function<bool()> &going) {
        QElapsedTimer waited;
        waited.start();
        while (going() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    LiveAuthHarness harness;
    // The handler refers to busyFor150Milliseconds by reference, so that lambda is declared before
    // the harness and outlives it. Returning nothing for other paths leaves them to the remaining
    // endpoints.
    harness.backend.addEndpoints([&](const testing::FakeRequest &request) -> std::optional<FakeReply> {
        if (request.path != QStringLiteral("/v1/slow"))
            return std::nullopt;
        busyFor150Milliseconds();
        return FakeReply::json(200, "{}");
    });
    QNetworkAccessManager network;

    // servingTime() is a running total, so the cost of this one answer is the difference from the
    // value taken here.
    const std::chrono::nanoseconds before = harness.backend.servingTime();
    testing::EventLoopGapWatch everything;
    // Both watches see the same turns of the loop, but this one is also given the backend's count.
    // A gap of 152 ms with 150 ms of serving in it would count as 2 ms here and as 152 ms in the
    // other.
    testing::EventLoopGapWatch ownWork(std::chrono::milliseconds(5), [&] { return harness.backend.servingTime(); });
    QNetworkReply *reply = network.get(QNetworkRequest(harness.backend.configuration().url(QStringLiteral("/v1/slow"))));
    runEventsWhile([reply] { return !reply->isFinished(); });
    EXPECT_TRUE(reply->isFinished());
    reply->deleteLater();
    EXPECT_GE(harness.backend.servingTime() - before, std::chrono::milliseconds(150));
    EXPECT_GE(everything.longestGapMilliseconds(), 150);
    // The bound lies well under the 150 ms of the answer but leaves room for ordinary delays of
    // the machine. It must be checked before the thread's own work below, because the longest gap
    // does not shrink again.
    EXPECT_LT(ownWork.longestGapMilliseconds(), 100);

    // Work of the thread's own in a turn still counts in full.
    QTimer::singleShot(0, busyFor150Milliseconds);
    QElapsedTimer waited;
    waited.start();
    // The timer's function runs inside one of these turns and not in the backend, so servingTime()
    // does not grow and nothing is taken off the gap. 300 ms leaves time for the 150 ms of work
    // and for turns after it.
    runEventsWhile([&waited] { return waited.elapsed() < 300; });
    EXPECT_GE(ownWork.longestGapMilliseconds(), 150);
}

} // namespace tavrel
