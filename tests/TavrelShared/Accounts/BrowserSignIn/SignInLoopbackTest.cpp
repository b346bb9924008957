#include "Accounts/BrowserSignIn/SignInLoopback.h"

#include "RawLoopbackClient.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::RawLoopbackConnection;
using testing::rawExchange;

const QUuid loopbackTestFlow = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));

const QByteArray loopbackAcceptedPage = QByteArrayLiteral(
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Connection: close\r\n"
    "Content-Length: 44\r\n"
    "\r\n"
    "You can close this tab and return to Tavrel.");

const QByteArray loopbackRefusedPage = QByteArrayLiteral(
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Connection: close\r\n"
    "Content-Length: 32\r\n"
    "\r\n"
    "No Tavrel sign-in callback here.");

QString loopbackFlowText()
{
    return loopbackTestFlow.toString(QUuid::WithoutBraces);
}

// A request head as a browser sends it, with the parts a case changes. Joined, not formatted: the
// queries hold percent signs.
QByteArray callbackRequest(quint16 port, const QString &query, const QString &extraHeaders = {},
                           const QString &requestLine = {})
{
    const QString line = requestLine.isEmpty() ? QStringLiteral("GET /auth/callback?") + query + QStringLiteral(" HTTP/1.1")
                                               : requestLine;
    return (line + QStringLiteral("\r\nHost: 127.0.0.1:") + QString::number(port) + QStringLiteral("\r\n") +
            extraHeaders + QStringLiteral("User-Agent: test\r\n\r\n"))
        .toUtf8();
}

QString codeQuery(const QString &code = QStringLiteral("c0de"))
{
    return QStringLiteral("flow=%1&code=%2").arg(loopbackFlowText(), code);
}

class SignInLoopbackTest : public ::testing::Test {
protected:
    // A loopback whose ready event has been read.
    void start(std::chrono::milliseconds timeLimit = 60s)
    {
        loopback = SignInLoopback::create(timeLimit);
        const std::optional<SignInLoopback::Event> first = QCoro::waitFor(loopback->nextEvent());
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(std::holds_alternative<SignInLoopback::Ready>(*first));
        port = std::get<SignInLoopback::Ready>(*first).port;
        ASSERT_NE(port, 0);
        ASSERT_EQ(port, loopback->port());
    }

    SignInLoopback::Callback nextCallback()
    {
        const std::optional<SignInLoopback::Event> event = QCoro::waitFor(loopback->nextEvent());
        if (!event || !std::holds_alternative<SignInLoopback::Callback>(*event)) {
            ADD_FAILURE() << "no callback event";
            return {};
        }
        return std::get<SignInLoopback::Callback>(*event);
    }

    std::unique_ptr<SignInLoopback> loopback;
    quint16 port = 0;
};

TEST_F(SignInLoopbackTest, TheArmedFlowsCallbackGetsTheExactPageThenIsReportedAndOnlyOnce)
{
    start();
    loopback->setExpectedFlow(loopbackTestFlow);

    const testing::RawExchange first = rawExchange(port, callbackRequest(port, codeQuery()));
    EXPECT_TRUE(first.closedByServer);
    EXPECT_EQ(first.received, loopbackAcceptedPage);
    EXPECT_EQ(nextCallback(), (SignInLoopback::Callback{SignInLoopback::Callback::Kind::code, QStringLiteral("c0de")}));
    EXPECT_FALSE(loopback->expectedFlow().has_value());

    // The same request again, on a new connection.
    const testing::RawExchange again = rawExchange(port, callbackRequest(port, codeQuery()));
    EXPECT_TRUE(again.closedByServer);
    EXPECT_EQ(again.received, loopbackRefusedPage);
    EXPECT_EQ(loopback->openConnectionCount(), 0);
}

TEST_F(SignInLoopbackTest, RequestsThatFailAnyCheckGetTheRefusedPageAndNoEvent)
{
    start();
    loopback->setExpectedFlow(loopbackTestFlow);
    const QString flow = loopbackFlowText();
    const QString otherFlow = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray validHead = callbackRequest(port, codeQuery());
    struct Case {
        const char *name;
        QByteArray request;
    };
    const std::vector<Case> cases = {
        {"host name in place of the address",
         QStringLiteral("GET /auth/callback?%1 HTTP/1.1\r\nHost: localhost:%2\r\n\r\n").arg(codeQuery()).arg(port).toUtf8()},
        {"two host lines",
         QStringLiteral("GET /auth/callback?%1 HTTP/1.1\r\nHost: 127.0.0.1:%2\r\nHost: 127.0.0.1:%2\r\n\r\n")
             .arg(codeQuery())
             .arg(port)
             .toUtf8()},
        {"no host", QStringLiteral("GET /auth/callback?%1 HTTP/1.1\r\nAccept: */*\r\n\r\n").arg(codeQuery()).toUtf8()},
        {"another port in the host",
         QStringLiteral("GET /auth/callback?%1 HTTP/1.1\r\nHost: 127.0.0.1:%2\r\n\r\n").arg(codeQuery()).arg(port + 1).toUtf8()},
        {"POST", callbackRequest(port, {}, {}, QStringLiteral("POST /auth/callback?%1 HTTP/1.1").arg(codeQuery()))},
        {"lower-case method", callbackRequest(port, {}, {}, QStringLiteral("get /auth/callback?%1 HTTP/1.1").arg(codeQuery()))},
        {"HTTP/2", callbackRequest(port, {}, {}, QStringLiteral("GET /auth/callback?%1 HTTP/2").arg(codeQuery()))},
        {"four request line pieces",
         callbackRequest(port, {}, {}, QStringLiteral("GET /auth/callback?%1 HTTP/1.1 x").arg(codeQuery()))},
        {"a scheme and host in the target",
         callbackRequest(port, {}, {}, QStringLiteral("GET http://127.0.0.1:%1/auth/callback?%2 HTTP/1.1").arg(port).arg(codeQuery()))},
        {"an authority in the target",
         callbackRequest(port, {}, {}, QStringLiteral("GET //127.0.0.1/auth/callback?%1 HTTP/1.1").arg(codeQuery()))},
        {"another path", callbackRequest(port, {}, {}, QStringLiteral("GET /auth/callbacks?%1 HTTP/1.1").arg(codeQuery()))},
        {"empty code", callbackRequest(port, QStringLiteral("flow=%1&code=").arg(flow))},
        {"code without a value", callbackRequest(port, QStringLiteral("flow=%1&code").arg(flow))},
        {"another flow", callbackRequest(port, QStringLiteral("flow=%1&code=c0de").arg(otherFlow))},
        {"a flow that is no identifier", callbackRequest(port, QStringLiteral("flow={%1}&code=c0de").arg(flow))},
        {"a third query item", callbackRequest(port, codeQuery() + QStringLiteral("&state=x"))},
        {"an empty third item", callbackRequest(port, codeQuery() + QStringLiteral("&"))},
        {"no flow item", callbackRequest(port, QStringLiteral("code=c0de&error=x"))},
        {"two flow items", callbackRequest(port, QStringLiteral("flow=%1&flow=%1").arg(flow))},
        {"an unknown outcome name", callbackRequest(port, QStringLiteral("flow=%1&token=c0de").arg(flow))},
        {"an outcome name in another case", callbackRequest(port, QStringLiteral("flow=%1&Code=c0de").arg(flow))},
        {"sec-fetch-mode other than navigate", callbackRequest(port, codeQuery(), QStringLiteral("Sec-Fetch-Mode: cors\r\n"))},
        {"sec-fetch-mode twice",
         callbackRequest(port, codeQuery(), QStringLiteral("Sec-Fetch-Mode: navigate\r\nSec-Fetch-Mode: navigate\r\n"))},
        {"sec-fetch-dest other than document", callbackRequest(port, codeQuery(), QStringLiteral("Sec-Fetch-Dest: iframe\r\n"))},
        {"sec-fetch-mode in another case", callbackRequest(port, codeQuery(), QStringLiteral("Sec-Fetch-Mode: Navigate\r\n"))},
        {"a head that is not UTF-8", QByteArray(validHead).replace("c0de", "c\xff" "de")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const testing::RawExchange reply = rawExchange(port, each.request);
        EXPECT_TRUE(reply.closedByServer);
        EXPECT_EQ(reply.received, loopbackRefusedPage);
        EXPECT_EQ(loopback->expectedFlow(), loopbackTestFlow);
    }

    // None of them was remembered: the valid callback is the next event.
    EXPECT_EQ(rawExchange(port, validHead).received, loopbackAcceptedPage);
    EXPECT_EQ(nextCallback().value, QStringLiteral("c0de"));
}

TEST_F(SignInLoopbackTest, AcceptedFormsOfTheCallback)
{
    using Kind = SignInLoopback::Callback::Kind;
    const QString flow = loopbackFlowText();
    struct Case {
        const char *name;
        std::function<QByteArray(quint16)> request;
        SignInLoopback::Callback expected;
    };
    const std::vector<Case> cases = {
        {"items in the other order",
         [&](quint16 p) { return callbackRequest(p, QStringLiteral("code=c0de&flow=%1").arg(flow)); },
         {Kind::code, QStringLiteral("c0de")}},
        {"the flow in upper case",
         [&](quint16 p) { return callbackRequest(p, QStringLiteral("flow=%1&code=c0de").arg(flow.toUpper())); },
         {Kind::code, QStringLiteral("c0de")}},
        {"a refusal",
         [&](quint16 p) { return callbackRequest(p, QStringLiteral("flow=%1&error=access_denied").arg(flow)); },
         {Kind::error, QStringLiteral("access_denied")}},
        {"a percent-encoded code keeps its plus signs",
         [&](quint16 p) { return callbackRequest(p, QStringLiteral("flow=") + flow + QStringLiteral("&code=a%2Bb+c%20d")); },
         {Kind::code, QStringLiteral("a+b+c d")}},
        {"the browser's fetch headers",
         [&](quint16 p) {
             return callbackRequest(p, codeQuery(), QStringLiteral("Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"));
         },
         {Kind::code, QStringLiteral("c0de")}},
        {"a host header without a space and names in any case",
         [&](quint16 p) {
             return QStringLiteral("GET /auth/callback?%1 HTTP/1.0\r\nhOsT:127.0.0.1:%2\r\nSEC-FETCH-MODE:\tnavigate \r\n\r\n")
                 .arg(codeQuery())
                 .arg(p)
                 .toUtf8();
         },
         {Kind::code, QStringLiteral("c0de")}},
        {"bytes after the blank line",
         [&](quint16 p) { return callbackRequest(p, codeQuery()) + QByteArrayLiteral("GET / HTTP/1.1\r\n\xff\xfe"); },
         {Kind::code, QStringLiteral("c0de")}},
        {"a head ending at the 8192nd byte",
         [&](quint16 p) {
             QByteArray head = callbackRequest(p, codeQuery());
             head.insert(head.size() - 4, "\r\nX-Pad: " + QByteArray(8192 - head.size() - 9, 'p'));
             EXPECT_EQ(head.size(), 8192);
             return head;
         },
         {Kind::code, QStringLiteral("c0de")}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        start();
        loopback->setExpectedFlow(loopbackTestFlow);
        const testing::RawExchange reply = rawExchange(port, each.request(port));
        EXPECT_EQ(reply.received, loopbackAcceptedPage);
        EXPECT_EQ(nextCallback(), each.expected);
        loopback->finish();
    }
}

TEST_F(SignInLoopbackTest, ARequestBeforeArmingIsRefusedAndNotRemembered)
{
    start();
    EXPECT_EQ(rawExchange(port, callbackRequest(port, codeQuery())).received, loopbackRefusedPage);

    loopback->setExpectedFlow(loopbackTestFlow);
    EXPECT_EQ(rawExchange(port, callbackRequest(port, QStringLiteral("flow=%1&code=second").arg(loopbackFlowText()))).received,
              loopbackAcceptedPage);
    EXPECT_EQ(nextCallback().value, QStringLiteral("second"));
}

TEST_F(SignInLoopbackTest, HeadsWithoutTheirEndInTheFirst8192BytesAreClosedWithoutAnAnswer)
{
    start();
    loopback->setExpectedFlow(loopbackTestFlow);
    QByteArray longHead = callbackRequest(port, codeQuery());
    longHead.insert(longHead.size() - 4, "\r\nX-Pad: " + QByteArray(8193 - longHead.size() - 9, 'p'));
    ASSERT_EQ(longHead.size(), 8193);
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"8192 bytes without a blank line", QByteArray(8192, 'a')},
        {"a head whose blank line ends at byte 8193", longHead},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const testing::RawExchange reply = rawExchange(port, bytes);
        EXPECT_TRUE(reply.closedByServer);
        EXPECT_TRUE(reply.received.isEmpty());
        EXPECT_LT(reply.elapsed, 4s); // closed at once, not by the five-second rule
    }
    EXPECT_EQ(loopback->expectedFlow(), loopbackTestFlow);
}

TEST_F(SignInLoopbackTest, APeerThatEndsBeforeTheBlankLineGetsNoAnswer)
{
    start();
    loopback->setExpectedFlow(loopbackTestFlow);
    {
        RawLoopbackConnection connection(port);
        connection.send("GET /auth/callback?" + codeQuery().toUtf8() + " HTTP/1.1\r\n");
        ASSERT_TRUE(testing::spinUntil([&] { return loopback->openConnectionCount() == 1; }));
    }
    EXPECT_TRUE(testing::spinUntil([&] { return loopback->openConnectionCount() == 0; }));
    EXPECT_EQ(loopback->expectedFlow(), loopbackTestFlow);
}

TEST_F(SignInLoopbackTest, AnIdleConnectionIsClosedFiveSecondsAfterItWasAccepted)
{
    start();
    RawLoopbackConnection idle(port);
    ASSERT_TRUE(idle.result().connected);
    EXPECT_FALSE(idle.waitForClose(4s).closedByServer);
    const testing::RawExchange &closed = idle.waitForClose(8s);
    EXPECT_TRUE(closed.closedByServer);
    EXPECT_TRUE(closed.received.isEmpty());
    EXPECT_GE(closed.elapsed, 4s);
    EXPECT_EQ(loopback->openConnectionCount(), 0);
}

TEST_F(SignInLoopbackTest, ANinthOpenConnectionIsClosedAtOnceAndTheEightStay)
{
    start();
    std::vector<std::unique_ptr<RawLoopbackConnection>> open;
    for (int i = 0; i < 8; ++i)
        open.push_back(std::make_unique<RawLoopbackConnection>(port));
    ASSERT_TRUE(testing::spinUntil([&] { return loopback->openConnectionCount() == 8; }));

    RawLoopbackConnection ninth(port);
    const testing::RawExchange &refused = ninth.waitForClose(3s);
    EXPECT_TRUE(refused.closedByServer);
    EXPECT_TRUE(refused.received.isEmpty());
    EXPECT_EQ(loopback->openConnectionCount(), 8);

    // One of the eight still gets its answer.
    loopback->setExpectedFlow(loopbackTestFlow);
    open.front()->send(callbackRequest(port, codeQuery()));
    EXPECT_EQ(open.front()->waitForClose(3s).received, loopbackAcceptedPage);
}

TEST_F(SignInLoopbackTest, APeerOtherThan127001IsClosedWithoutAnAnswer)
{
    start();
    loopback->setExpectedFlow(loopbackTestFlow);
    RawLoopbackConnection other(port, QHostAddress(QStringLiteral("127.0.0.2")));
    other.send(callbackRequest(port, codeQuery()));
    const testing::RawExchange &reply = other.waitForClose(3s);
    EXPECT_TRUE(reply.closedByServer);
    EXPECT_TRUE(reply.received.isEmpty());
    EXPECT_EQ(loopback->expectedFlow(), loopbackTestFlow);
}

TEST_F(SignInLoopbackTest, TheTimeLimitEndsTheEventsWithTimedOutAndClosesEverything)
{
    start(300ms);
    loopback->setExpectedFlow(loopbackTestFlow);
    // A request still being read when the time runs out.
    RawLoopbackConnection reading(port);
    reading.send("GET /auth/callback?");
    ASSERT_TRUE(testing::spinUntil([&] { return loopback->openConnectionCount() == 1; }));

    try {
        QCoro::waitFor(loopback->nextEvent());
        ADD_FAILURE() << "the events did not end with an error";
    } catch (const BrowserSignInError &error) {
        EXPECT_EQ(error.kind(), BrowserSignInError::Kind::timedOut);
    }
    EXPECT_TRUE(loopback->isFinished());
    EXPECT_TRUE(reading.waitForClose(3s).closedByServer);
    EXPECT_TRUE(reading.result().received.isEmpty());
    EXPECT_EQ(loopback->port(), 0);
}

TEST_F(SignInLoopbackTest, FinishingEndsTheEventsNormallyClosesThePortAndIsFinal)
{
    start();
    loopback->finish();
    EXPECT_EQ(QCoro::waitFor(loopback->nextEvent()), std::nullopt);
    loopback->finish(BrowserSignInError(BrowserSignInError::Kind::timedOut));
    EXPECT_EQ(QCoro::waitFor(loopback->nextEvent()), std::nullopt);

    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), port)) << "the port is still held";
}

TEST_F(SignInLoopbackTest, InterruptWakesAWaitWithoutAnEvent)
{
    start();
    QTimer::singleShot(20ms, loopback.get(), [this] { loopback->interrupt(); });
    EXPECT_EQ(QCoro::waitFor(loopback->nextEvent()), std::nullopt);
    EXPECT_FALSE(loopback->isFinished());
    // Nothing waited: an interrupt is not kept for the next wait.
    loopback->interrupt();
    loopback->setExpectedFlow(loopbackTestFlow);
    EXPECT_EQ(rawExchange(port, callbackRequest(port, codeQuery())).received, loopbackAcceptedPage);
    EXPECT_EQ(nextCallback().value, QStringLiteral("c0de"));
}

} // namespace
} // namespace tavrel
