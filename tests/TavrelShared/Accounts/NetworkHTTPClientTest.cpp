/*
 * Drives the HTTP client through real local sockets against a fake backend, which scripts the
 * replies and records the requests that reach it. Tests queue a reply for a method and path, send
 * a request and compare the answer with the backend's record, so they see both what the caller
 * gets and what went over the wire. An HTTP status, even 500 or a refused redirect, comes back as
 * an answer; a dropped, stalled, cancelled or untrusted connection ends as an AuthError of the
 * network kind. Replies must be set before the request is sent.
 */
#include "Accounts/AuthModel.h"
#include "Accounts/NetworkHTTPClient.h"
#include "FakeBackend.h"

#include "TaskWaiting.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrel {

namespace {

using testing::FakeBackend;
using testing::FakeReply;

// Each test builds its own harness, so the backend's request counts start from zero and no
// connection is shared between tests.
struct TransportHarness {
    FakeBackend backend;
    NetworkHTTPClient client{std::make_shared<QNetworkAccessManager>()};

    HTTPRequest get(const QString &path) const
    {
        HTTPRequest request;
        request.url = backend.configuration().url(path);
        return request;
    }
};

// The request is taken by value, so a caller keeps its own and can send it again, as the
// cancellation test does with a token that has been set in between.
std::optional<AuthError> transportFailure(NetworkHTTPClient &client, HTTPRequest request)
{
    return testing::taskFailure<AuthError>(client.send(std::move(request)));
}

} // namespace

TEST(SameOriginRedirectPolicy, ComparesSchemeHostAndEffectivePort)
{
    // A missing port counts as the scheme's default where one is known: 443 for https, 80 for
    // http. For ftp none is filled in, so a written 21 differs from no port, while two ftp
    // addresses without a port still match. A mailto address has no host and matches nothing, not
    // even itself. Scheme and host compare without regard to case.
    const std::vector<std::tuple<const char *, const char *, bool>> cases{
        {"https://api.example.com/a", "HTTPS://API.EXAMPLE.COM:443/b", true},
        {"http://api.example.com/a", "http://api.example.com:80/b", true},
        {"https://api.example.com/a", "http://api.example.com/a", false},
        {"https://api.example.com/a", "https://api.example.com:8443/a", false},
        {"https://api.example.com/a", "https://other.example.com/a", false},
        {"ftp://files.example.com/a", "ftp://files.example.com/b", true},
        {"ftp://files.example.com:21/a", "ftp://files.example.com/b", false},
        {"mailto:someone@example.com", "mailto:someone@example.com", false},
    };
    for (const auto &[a, b, same] : cases) {
        SCOPED_TRACE(std::string(a) + " -> " + b);
        EXPECT_EQ(SameOriginRedirectPolicy::isSameOrigin(QUrl(QString::fromLatin1(a)), QUrl(QString::fromLatin1(b))), same);
    }
}

TEST(NetworkHTTPClient, AnswersAnyStatusWithItsBodyAndHeaders)
{
    TransportHarness harness;
    FakeReply failing = FakeReply::error(500, QStringLiteral("boom"));
    // Added to whatever headers the error reply already has. It is read back below as
    // "retry-after", so the lookup has to ignore case.
    failing.headers.emplaceBack("Retry-After", "7");
    harness.backend.respondOnce("GET", QStringLiteral("/v1/sync/pull"), failing);
    HTTPRequest request = harness.get(QStringLiteral("/v1/sync/pull"));
    request.setHeader("X-Sync-Envelope-Version", "2");
    // The wait returns normally for a 500: judging the status is left to the caller, and only a
    // failure to get an answer is an error.
    const HTTPAnswer answer = testing::waitForTask(harness.client.send(request));
    EXPECT_EQ(answer.response.statusCode, 500);
    EXPECT_EQ(answer.body, failing.body);
    EXPECT_EQ(answer.response.header("retry-after"), QByteArray("7"));
    ASSERT_EQ(harness.backend.requests().size(), 1u);
    EXPECT_EQ(harness.backend.requests()[0].header("X-Sync-Envelope-Version"), QByteArray("2"));
}

TEST(NetworkHTTPClient, ABodyLimitStopsReadingOneBytePastIt)
{
    TransportHarness harness;
    // Large enough to come in several reads: the limit must stop the body, not merely trim it.
    const QByteArray large(4 * 1024 * 1024, 'x');
    // Set for repeated use because the loop below asks for the same path three times.
    harness.backend.respondAlways("GET", QStringLiteral("/v1/media/blobs/a"), FakeReply::json(200, large));
    struct Case {
        qint64 limit;
        qsizetype answered;
    };
    // With a limit of 10 the answer has 11 bytes: the extra one lets a caller tell a body that is
    // too long from one that fits exactly. A limit equal to the size, 4194304, gives the whole
    // body with nothing past it, and a limit 5 bytes larger changes nothing.
    for (const Case c : {Case{10, 11}, Case{large.size(), large.size()}, Case{large.size() + 5, large.size()}}) {
        SCOPED_TRACE(c.limit);
        HTTPRequest request = harness.get(QStringLiteral("/v1/media/blobs/a"));
        request.bodyLimit = c.limit;
        const HTTPAnswer answer = testing::waitForTask(harness.client.send(request));
        EXPECT_EQ(answer.response.statusCode, 200);
        EXPECT_EQ(answer.body.size(), c.answered);
    }
}

TEST(NetworkHTTPClient, FollowsSameOriginRedirectsOnlyAndHandsBackTheRefusedOne)
{
    TransportHarness harness;
    // A second backend on the same host but another port, so the port alone makes it a different
    // origin.
    FakeBackend elsewhere;
    const QString target = QStringLiteral("/v1/target");
    harness.backend.respondAlways("GET", target, FakeReply::json(200, R"({"arrived":true})"));
    harness.backend.respondOnce("POST", QStringLiteral("/v1/form"), FakeReply::redirect(303, target));
    // The location is absolute, with the scheme in capitals and the port written out, yet it names
    // the same origin and must be followed. The 303 above gives a bare path, which is resolved
    // against the request's address.
    harness.backend.respondOnce(
        "GET", QStringLiteral("/v1/upper"),
        FakeReply::redirect(307, QStringLiteral("HTTP://127.0.0.1:%1/v1/target").arg(harness.backend.port())));
    // Kept in a variable because the refused redirect has to come back with this very body.
    const FakeReply away = FakeReply::redirect(302, elsewhere.baseURL().toString() + target);
    harness.backend.respondOnce("GET", QStringLiteral("/v1/away"), away);

    HTTPRequest form = harness.get(QStringLiteral("/v1/form"));
    form.method = "POST";
    form.body = R"({"a":1})";
    form.setHeader("Content-Type", "application/json");
    const HTTPAnswer followed = testing::waitForTask(harness.client.send(form));
    EXPECT_EQ(followed.response.statusCode, 200);
    EXPECT_EQ(followed.response.url.path(), target);
    // Filtering by GET shows that the method changed on the way, and the empty body shows that the
    // form's JSON was not sent on. This is checked before the "/v1/upper" request, which lands on
    // the same target and would raise the count to 2.
    const std::vector<testing::FakeRequest> arrived = harness.backend.requests("GET", target);
    ASSERT_EQ(arrived.size(), 1u) << "303 turns the POST into a GET";
    EXPECT_TRUE(arrived[0].body.isEmpty());

    EXPECT_EQ(testing::waitForTask(harness.client.send(harness.get(QStringLiteral("/v1/upper")))).response.statusCode, 200);

    // A refused redirect is no error: the caller receives the 302 itself, and the other backend's
    // empty record shows that nothing was sent there.
    const HTTPAnswer refused = testing::waitForTask(harness.client.send(harness.get(QStringLiteral("/v1/away"))));
    EXPECT_EQ(refused.response.statusCode, 302);
    EXPECT_EQ(refused.body, away.body);
    EXPECT_TRUE(elsewhere.requests().empty()) << "another port is another origin";
}

TEST(NetworkHTTPClient, FailuresToGetAnAnswerAreNetworkErrors)
{
    TransportHarness harness;
    // Always, not once: the transport may send an idempotent request again on a fresh connection.
    for (const FakeReply::Fault fault : {FakeReply::Fault::drop, FakeReply::Fault::cut, FakeReply::Fault::stall}) {
        SCOPED_TRACE(static_cast<int>(fault));
        harness.backend.respondAlways("GET", QStringLiteral("/v1/me"), FakeReply::faulty(fault));
        HTTPRequest request = harness.get(QStringLiteral("/v1/me"));
        // The stalled reply would otherwise keep the request waiting; the timeout turns it into a
        // network failure after 300 ms. Dropped and cut connections fail without needing it.
        request.timeout = std::chrono::milliseconds(300);
        const std::optional<AuthError> failure = transportFailure(harness.client, request);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), AuthError::Kind::network);
    }

    // Listening on port 0 lets the system pick a free port, and leaving the block closes the
    // server. The number then belongs to a port nobody listens on, so the connection is refused
    // rather than left to time out.
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost, 0);
        closedPort = gone.serverPort();
    }
    HTTPRequest refused;
    refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/me").arg(closedPort));
    const std::optional<AuthError> connectionRefused = transportFailure(harness.client, refused);
    ASSERT_TRUE(connectionRefused);
    EXPECT_EQ(connectionRefused->kind(), AuthError::Kind::network);
}

TEST(NetworkHTTPClient, ACancelledLoadEndsAtOnceAsANetworkError)
{
    TransportHarness harness;
    harness.backend.respondAlways("GET", QStringLiteral("/v1/me"), FakeReply::faulty(FakeReply::Fault::stall));
    HTTPRequest request = harness.get(QStringLiteral("/v1/me"));
    // The lambda holds a copy of the token, and cancelling the copy also cancels the request's
    // own, so copies share one state. The 50 ms delay lets the request reach the backend first,
    // which the count of 1 below confirms. The timer fires while the wait runs the event loop.
    QTimer::singleShot(50, [cancellation = request.cancellation] { cancellation.cancel(); });
    const std::optional<AuthError> failure = transportFailure(harness.client, request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::network);
    EXPECT_EQ(harness.backend.requests().size(), 1u);
    // The token stays set after the first send, so the same request now fails at once and the
    // backend's count stays at 1.
    EXPECT_EQ(transportFailure(harness.client, request)->kind(), AuthError::Kind::network)
        << "a request whose token is already set is not sent";
    EXPECT_EQ(harness.backend.requests().size(), 1u);
}

TEST(NetworkHTTPClient, ASelfSignedCertificateIsRefused)
{
    FakeBackend secure(FakeBackend::Options{true});
    NetworkHTTPClient client(std::make_shared<QNetworkAccessManager>());
    HTTPRequest request;
    request.url = secure.configuration().url(QStringLiteral("/v1/me"));
    // Guards the setup: over plain http there would be no certificate to refuse, and the failure
    // below could have some other cause.
    ASSERT_EQ(request.url.scheme(), QStringLiteral("https"));
    const std::optional<AuthError> failure = transportFailure(client, request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::network);
    // The TLS handshake fails before any HTTP is sent, so the backend records no request and no
    // header has left the client.
    EXPECT_TRUE(secure.requests().empty());
}

} // namespace tavrel
