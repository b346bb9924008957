// The browser sign-in against the tests' backend over the real transport, with the backend's
// browser role calling the sign-in's loopback over real TCP.

#include "Accounts/BrowserSignIn/DesktopBrowserSignIn.h"

#include "Accounts/BackendAuthAPI.h"
#include "Accounts/BrowserSignInError.h"
#include "Accounts/NetworkHTTPClient.h"
#include "FakeBackend.h"
#include "Foundation/Uuid.h"

#include "TaskWaiting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::FakeBrowserOutcome;
using testing::FakeReply;

const QString browserFlowsPath = QStringLiteral("/v1/auth/web/flows");
const QString browserExchangePath = QStringLiteral("/v1/auth/web/exchange");

bool isPkceText(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return shape.match(text).hasMatch();
}

class DesktopBrowserSignInTest : public ::testing::Test {
protected:
    DesktopBrowserSignIn makeSignIn(DesktopBrowserSignIn::OpenBrowser openBrowser, std::chrono::milliseconds timeLimit = 60s,
                                    DesktopBrowserSignIn::SecureRandomBytes random = {})
    {
        return DesktopBrowserSignIn(api, std::move(openBrowser), timeLimit, std::move(random));
    }

    // The loopback port that the attempt told the backend about.
    [[nodiscard]] quint16 reportedPort() const
    {
        const std::vector<testing::FakeRequest> flows = backend.requests("POST", browserFlowsPath);
        return flows.empty() ? 0 : static_cast<quint16>(flows.back().json().value(QStringLiteral("redirectPort")).toInt());
    }

    // True when nobody listens on the port any more.
    [[nodiscard]] static bool portIsFree(quint16 port)
    {
        QTcpServer probe;
        return port != 0 && probe.listen(QHostAddress(QHostAddress::LocalHost), port);
    }

    [[nodiscard]] std::size_t exchangeCount() const { return backend.requests("POST", browserExchangePath).size(); }

    // The flow answer with another authorize address, after the delay.
    void answerFlowWith(const QString &authorizeURL, std::chrono::milliseconds delay = 0ms)
    {
        const QJsonObject answer{{QStringLiteral("flowId"), uuidUpperText(QUuid::createUuid())},
                                 {QStringLiteral("authorizeURL"), authorizeURL}};
        backend.respondOnce("POST", browserFlowsPath, FakeReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact)).after(delay));
    }

    FakeBackend backend;
    std::shared_ptr<BackendAuthAPI> api = std::make_shared<BackendAuthAPI>(
        backend.configuration(), std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>()));
};

TEST_F(DesktopBrowserSignInTest, SignsInThroughTheBrowserWithAVerifierThatHashesToTheChallenge)
{
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn));
    const AuthSession session =
        testing::waitForTask(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));

    EXPECT_EQ(session.account(), (Account{FakeBackend::firstUserID, QStringLiteral("learner@example.com")}));
    EXPECT_EQ(session.tokens().accountID, FakeBackend::firstUserID);
    EXPECT_TRUE(backend.acceptsAccessToken(session.tokens().accessToken));

    const std::vector<testing::FakeBrowserFlow> flows = backend.flows();
    ASSERT_EQ(flows.size(), 1u);
    const testing::FakeBrowserFlow &flow = flows.front();
    EXPECT_EQ(flow.provider, QStringLiteral("google"));
    EXPECT_EQ(flow.intent, QStringLiteral("sign_in"));
    EXPECT_EQ(flow.deviceInstallationId, QStringLiteral("device-1"));
    EXPECT_NE(flow.redirectPort, 0);
    EXPECT_TRUE(isPkceText(flow.codeChallenge)) << flow.codeChallenge.toStdString();
    EXPECT_TRUE(flow.exchanged);

    // The browser was sent to the flow's page, and the loopback answered it with the page.
    ASSERT_EQ(backend.openedURLs().size(), 1u);
    EXPECT_EQ(backend.openedURLs().front().scheme(), QStringLiteral("https"));
    ASSERT_TRUE(backend.waitForLoopbackVisits(1));
    EXPECT_EQ(backend.loopbackVisits().front().status(), 200);
    EXPECT_TRUE(backend.loopbackVisits().front().response.endsWith("You can close this tab and return to Tavrel."));

    const std::vector<testing::FakeRequest> exchanges = backend.requests("POST", browserExchangePath);
    ASSERT_EQ(exchanges.size(), 1u);
    const QJsonObject exchange = exchanges.front().json();
    const QString verifier = exchange.value(QStringLiteral("codeVerifier")).toString();
    EXPECT_TRUE(isPkceText(verifier)) << verifier.toStdString();
    EXPECT_EQ(FakeBackend::codeChallengeFor(verifier), flow.codeChallenge);
    EXPECT_EQ(DesktopBrowserSignIn::codeChallenge(verifier), flow.codeChallenge);
    // The backend answered the flow's identifier in upper case; the exchange sends it in lower case.
    EXPECT_EQ(exchange.value(QStringLiteral("flowId")).toString(), uuidLowerText(flow.id));
    EXPECT_EQ(exchange.value(QStringLiteral("code")).toString(), flow.code.value_or(QString()));
    EXPECT_EQ(exchange.value(QStringLiteral("deviceInstallationId")).toString(), QStringLiteral("device-1"));

    EXPECT_TRUE(portIsFree(flow.redirectPort));
}

TEST_F(DesktopBrowserSignInTest, EveryAttemptDrawsANewVerifier)
{
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn));
    testing::waitForTask(signIn.signIn(BrowserSignInProvider::apple, QStringLiteral("device-1")));
    testing::waitForTask(signIn.signIn(BrowserSignInProvider::apple, QStringLiteral("device-1")));
    const std::vector<testing::FakeRequest> exchanges = backend.requests("POST", browserExchangePath);
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_NE(exchanges[0].json().value(QStringLiteral("codeVerifier")), exchanges[1].json().value(QStringLiteral("codeVerifier")));
    EXPECT_EQ(backend.flows().front().provider, QStringLiteral("apple"));
}

TEST_F(DesktopBrowserSignInTest, ThePKCEEncodingIsBase64URLWithoutPadding)
{
    // RFC 7636, appendix B.
    const QByteArray octets = QByteArray::fromHex("7418dfb49799e0254ffa607dd8adbbba16d4254d69d6bff05b58055853848d79");
    EXPECT_EQ(DesktopBrowserSignIn::base64URLWithoutPadding(octets), QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(DesktopBrowserSignIn::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST_F(DesktopBrowserSignInTest, TheProvidersErrorsEndAsCancellationTimedOutOrProviderFailed)
{
    struct Case {
        FakeBrowserOutcome outcome;
        std::optional<BrowserSignInError::Kind> expected; // none: the cancellation
    };
    const std::vector<Case> cases = {
        {FakeBrowserOutcome::denied, std::nullopt},
        {FakeBrowserOutcome::expired, BrowserSignInError::Kind::timedOut},
        {FakeBrowserOutcome::providerError, BrowserSignInError::Kind::providerFailed},
    };
    std::size_t visits = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(static_cast<int>(each.outcome));
        const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(each.outcome));
        try {
            testing::waitForTask(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));
            ADD_FAILURE() << "signed in";
        } catch (const OperationCancelled &) {
            EXPECT_FALSE(each.expected.has_value());
        } catch (const BrowserSignInError &error) {
            EXPECT_EQ(error.kind(), each.expected);
        }
        EXPECT_EQ(exchangeCount(), 0u);
        EXPECT_TRUE(portIsFree(reportedPort()));
        // The browser's page was sent before the outcome was handed on.
        ASSERT_TRUE(backend.waitForLoopbackVisits(++visits));
        EXPECT_EQ(backend.loopbackVisits().back().status(), 200);
    }
}

TEST_F(DesktopBrowserSignInTest, AnAuthorizeAddressThatIsNotHttpsWithAHostFailsAsDecodingWithoutTheBrowser)
{
    const std::vector<QString> addresses = {
        QStringLiteral("http://signin.tavrel.test/authorize"),
        QStringLiteral("ftp://signin.tavrel.test/authorize"),
        QStringLiteral("https:///authorize"),
        QStringLiteral("https://someone@signin.tavrel.test/authorize"),
        QStringLiteral("https://someone:secret@signin.tavrel.test/authorize"),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        answerFlowWith(address);
        const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn));
        const std::optional<AuthError> failure =
            testing::taskFailure<AuthError>(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), AuthError::Kind::decoding);
        EXPECT_TRUE(backend.openedURLs().empty());
        EXPECT_TRUE(portIsFree(reportedPort()));
    }
}

TEST_F(DesktopBrowserSignInTest, ABrowserThatDoesNotOpenEndsInBrowserUnavailable)
{
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn, /*opens=*/false));
    const std::optional<BrowserSignInError> failure =
        testing::taskFailure<BrowserSignInError>(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), BrowserSignInError::Kind::browserUnavailable);
    EXPECT_EQ(backend.openedURLs().size(), 1u);
    EXPECT_EQ(exchangeCount(), 0u);
    EXPECT_TRUE(portIsFree(reportedPort()));
}

TEST_F(DesktopBrowserSignInTest, ACallbackForAnotherFlowIsRefusedAndTheAttemptWaitsOnUntilItsTimeRunsOut)
{
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::otherFlow), 1500ms);
    const std::optional<BrowserSignInError> failure =
        testing::taskFailure<BrowserSignInError>(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), BrowserSignInError::Kind::timedOut);
    ASSERT_TRUE(backend.waitForLoopbackVisits(1));
    EXPECT_EQ(backend.loopbackVisits().size(), 1u);
    EXPECT_EQ(backend.loopbackVisits().front().status(), 404);
    EXPECT_EQ(exchangeCount(), 0u);
    EXPECT_TRUE(portIsFree(reportedPort()));
}

TEST_F(DesktopBrowserSignInTest, CancellingWhileWaitingForTheBrowserEndsWithoutAnExchange)
{
    CancellationToken cancellation;
    const DesktopBrowserSignIn signIn = makeSignIn([&](const QUrl &url) {
        QTimer::singleShot(50ms, [cancellation] { cancellation.cancel(); });
        return backend.browser(FakeBrowserOutcome::silent)(url);
    });
    EXPECT_TRUE(testing::taskFailure<OperationCancelled>(
                    signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1"), cancellation))
                    .has_value());
    EXPECT_EQ(backend.openedURLs().size(), 1u);
    EXPECT_EQ(exchangeCount(), 0u);
    EXPECT_TRUE(portIsFree(reportedPort()));
}

TEST_F(DesktopBrowserSignInTest, CancellingDuringTheFlowRequestEndsBeforeTheBrowserOpens)
{
    answerFlowWith(QStringLiteral("https://signin.tavrel.test/authorize"), 300ms);
    CancellationToken cancellation;
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn));
    QTimer::singleShot(50ms, [cancellation] { cancellation.cancel(); });
    EXPECT_TRUE(testing::taskFailure<OperationCancelled>(
                    signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1"), cancellation))
                    .has_value());
    EXPECT_EQ(backend.requests("POST", browserFlowsPath).size(), 1u);
    EXPECT_TRUE(backend.openedURLs().empty());
    EXPECT_TRUE(portIsFree(reportedPort()));
}

TEST_F(DesktopBrowserSignInTest, TheTimeLimitEndsAWaitForTheBrowserInTimedOut)
{
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::silent), 300ms);
    const std::optional<BrowserSignInError> failure =
        testing::taskFailure<BrowserSignInError>(signIn.signIn(BrowserSignInProvider::apple, QStringLiteral("device-1")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), BrowserSignInError::Kind::timedOut);
    EXPECT_EQ(exchangeCount(), 0u);
    EXPECT_TRUE(portIsFree(reportedPort()));
}

TEST_F(DesktopBrowserSignInTest, AFailingRandomGeneratorSendsNothing)
{
    const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn), 60s,
                                                   [](qsizetype) -> std::optional<QByteArray> { return std::nullopt; });
    const std::optional<BrowserSignInError> failure =
        testing::taskFailure<BrowserSignInError>(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), BrowserSignInError::Kind::randomUnavailable);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(DesktopBrowserSignInTest, TheBackendsRefusalsPassOnAsTheirAuthErrors)
{
    struct Case {
        const char *name;
        QString path;
        FakeReply reply;
        AuthError expected;
        bool browserOpened;
    };
    const std::vector<Case> cases = {
        {"flow refused", browserFlowsPath, FakeReply::error(503, QStringLiteral("unavailable")),
         AuthError::server(503, QStringLiteral("unavailable")), false},
        {"flow answer unreadable", browserFlowsPath, FakeReply::json(200, R"({"flowId":"nope"})"), AuthError::decoding(), false},
        {"exchange refused", browserExchangePath, FakeReply::error(400, QStringLiteral("invalid_grant")),
         AuthError::server(400, QStringLiteral("invalid_grant")), true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        backend.respondOnce("POST", each.path, each.reply);
        const std::size_t openedBefore = backend.openedURLs().size();
        const DesktopBrowserSignIn signIn = makeSignIn(backend.browser(FakeBrowserOutcome::signIn));
        const std::optional<AuthError> failure =
            testing::taskFailure<AuthError>(signIn.signIn(BrowserSignInProvider::google, QStringLiteral("device-1")));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, each.expected);
        EXPECT_EQ(backend.openedURLs().size() > openedBefore, each.browserOpened);
        EXPECT_TRUE(portIsFree(reportedPort()));
    }
}

} // namespace
} // namespace tavrel
