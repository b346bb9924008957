/*
 * Checks the JSON that goes to and comes from the auth endpoints, first through the encode and
 * decode functions alone and then through BackendAuthAPI. For the latter a scripted transport
 * takes the place of the network: a test queues answers, calls the API and compares the recorded
 * requests or the resulting error. The shared token answer is the readable starting point, and
 * tests alter pieces of its text to make bodies that must be refused. The decode functions report
 * DecodingError, which the API turns into its own AuthError.
 */
#include "Accounts/AuthWireRecords.h"
#include "Accounts/BackendAuthAPI.h"
#include "Foundation/DecodingError.h"

#include "TaskWaiting.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>

namespace tavrel {

namespace {

// Answers each request with the next scripted answer and keeps what was sent.
class ScriptedAuthTransport final : public HTTPClient {
public:
    // The request is recorded before the queue is looked at, so a send that fails for want of an
    // answer still counts as sent. As this is a coroutine, the error comes out when the task is
    // awaited, not from the call itself.
    QCoro::Task<HTTPAnswer> send(HTTPRequest request) override
    {
        sent.push_back(request);
        if (answers.empty())
            throw AuthError::network(QStringLiteral("no answer scripted"));
        HTTPAnswer answer = answers.front();
        answers.pop_front();
        co_return answer;
    }

    // Answers are used up in the order they were queued, one for each request, so they must be
    // queued in the order of the calls to come.
    void answer(int status, QByteArray body)
    {
        answers.push_back(HTTPAnswer{std::move(body), HTTPResponse{status, {}, {}}});
    }

    std::vector<HTTPRequest> sent;
    std::deque<HTTPAnswer> answers;
};

// Covers several forms at once: an instant with a fraction and Z, one in whole seconds with an
// offset, a user without an email and an unknown key. Tests change it by replacing exact pieces of
// text, and a replace that finds nothing leaves the body valid, so an edit here has to be followed
// there.
const QByteArray tokenAnswerBody =
    R"({"accessToken":"A1","tokenType":"Bearer","accessTokenExpiresAt":"2025-03-01T09:30:00.250Z",)"
    R"("refreshToken":"R1","refreshTokenExpiresAt":"2025-03-31T09:30:00+02:00","user":{"id":"u1"},"extra":true})";

struct AuthAPIHarness {
    // Declared before api, whose initializer takes it. The pointer is shared, so a test can queue
    // answers and read the sent requests while the API uses the same transport.
    std::shared_ptr<ScriptedAuthTransport> transport = std::make_shared<ScriptedAuthTransport>();
    BackendAuthAPI api{BackendConfiguration{QUrl(QStringLiteral("https://api.example.com/"))}, transport};
};

} // namespace

TEST(AuthWireRecords, RequestsWriteTheirKeysInOrderAndLeaveAbsentOnesOut)
{
    // The absent device identifier is left out altogether, not written as null. The comparison is
    // by exact text, so the order of the keys counts as well.
    EXPECT_EQ(encodeAuthRequest(RefreshRequestDTO{QStringLiteral("R1"), std::nullopt}), R"({"refreshToken":"R1"})");
    EXPECT_EQ(encodeAuthRequest(AppleSignInRequestDTO{QStringLiteral("id"), QStringLiteral("n"), std::nullopt,
                                                      QStringLiteral("d")}),
              R"({"identityToken":"id","nonce":"n","deviceInstallationId":"d"})");
    EXPECT_EQ(encodeAuthRequest(GoogleSignInRequestDTO{QStringLiteral("g"), std::nullopt, std::nullopt}),
              R"({"idToken":"g"})");
    // The intent is not set here, so "sign_in" in the expected text is the record's own default.
    // The port is written as a number, without quotes.
    BrowserSignInRequestDTO flow;
    flow.provider = BrowserSignInProvider::google;
    flow.redirectPort = 54321;
    flow.codeChallenge = QStringLiteral("c");
    flow.deviceInstallationId = QStringLiteral("d");
    EXPECT_EQ(encodeAuthRequest(flow),
              R"({"provider":"google","redirectPort":54321,"codeChallenge":"c","deviceInstallationId":"d","intent":"sign_in"})");
}

TEST(AuthWireRecords, TokenAnswersReadBothInstantFormsAndRefuseOthers)
{
    const TokenResponseDTO read = decodeTokenResponse(tokenAnswerBody);
    EXPECT_EQ(read.accessTokenExpiresAt.value, QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC));
    // The offset is taken into account: 09:30 at +02:00 is 07:30 in UTC.
    EXPECT_EQ(read.refreshTokenExpiresAt.value, QDateTime(QDate(2025, 3, 31), QTime(7, 30), Qt::UTC));
    const AuthSession session = read.session();
    EXPECT_EQ(session.tokens().accountID, QStringLiteral("u1"));
    EXPECT_EQ(session.account(), (Account{QStringLiteral("u1"), std::nullopt}));

    QByteArray whole = tokenAnswerBody;
    whole.replace("2025-03-01T09:30:00.250Z", "2025-03-01T09:30:00Z");
    QByteArray fraction = tokenAnswerBody;
    fraction.replace("2025-03-01T09:30:00.250Z", "2025-03-01T09:30:00.000Z");
    // Whole seconds and a fraction of .000 name the same instant and must compare equal.
    EXPECT_EQ(decodeTokenResponse(whole).accessTokenExpiresAt, decodeTokenResponse(fraction).accessTokenExpiresAt);

    QByteArray blank = tokenAnswerBody;
    blank.replace("2025-03-01T09:30:00.250Z", "2025-03-01 09:30:00");
    // A try block instead of EXPECT_THROW, because the description is checked too: it has to quote
    // the text that could not be read.
    try {
        (void)decodeTokenResponse(blank);
        ADD_FAILURE() << "an instant with a blank and no zone was read";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.description(), "Invalid RFC3339 date: 2025-03-01 09:30:00");
    }
    // Keeps the T and drops just the zone, which shows that the missing zone is enough for a
    // refusal.
    QByteArray zoneless = tokenAnswerBody;
    zoneless.replace("2025-03-01T09:30:00.250Z", "2025-03-01T09:30:00");
    EXPECT_THROW((void)decodeTokenResponse(zoneless), DecodingError);
}

TEST(AuthWireRecords, UsersWithoutEmailAndErrorBodiesWithoutMessage)
{
    // An explicit null reads the same as a missing email.
    EXPECT_EQ(decodeMeResponse(R"({"user":{"id":"u1","email":null}})").user.email, std::nullopt);
    EXPECT_EQ(decodeMeResponse(R"({"user":{"id":"u1","email":"a@b.c"}})").user.email, QStringLiteral("a@b.c"));
    // The message is required, so an error body without it cannot be read even though its code is
    // there. The unknown key in the next body does no harm.
    EXPECT_THROW((void)decodeErrorBody(R"({"error":{"code":"account_deleted"}})"), DecodingError);
    EXPECT_EQ(decodeErrorBody(R"({"error":{"code":"x","message":"m"},"more":1})").error.code, QStringLiteral("x"));
}

TEST(BackendAuthAPI, SendsEachEndpointWithItsMethodHeadersAndBody)
{
    AuthAPIHarness harness;
    // Queued in the order of the six calls below; swapping two of them would give a call the wrong
    // kind of body.
    harness.transport->answer(200, tokenAnswerBody);
    harness.transport->answer(200, R"({"user":{"id":"u1","email":"a@b.c"}})");
    harness.transport->answer(204, {});
    harness.transport->answer(204, {});
    // The flow identifier is in upper case here, while the exchange below is expected to send it
    // in lower case: it is parsed as a UUID and written anew, not passed through as text.
    harness.transport->answer(200, R"({"flowId":"0A1B2C3D-0000-4000-8000-00000000ABCD","authorizeURL":"https://id.example/a"})");
    harness.transport->answer(200, tokenAnswerBody);

    testing::waitForTask(harness.api.refresh(QStringLiteral("R1"), QStringLiteral("dev-1")));
    EXPECT_EQ(testing::waitForTask(harness.api.fetchMe(QStringLiteral("A1"))),
              (Account{QStringLiteral("u1"), QStringLiteral("a@b.c")}));
    testing::waitForTask(harness.api.logout(QStringLiteral("A1")));
    testing::waitForTask(harness.api.deleteAccount(QStringLiteral("A1")));
    const BrowserSignInFlow flow = testing::waitForTask(
        harness.api.createBrowserFlow(BrowserSignInProvider::apple, 4000, QStringLiteral("ch"), QStringLiteral("dev-1")));
    testing::waitForTask(harness.api.exchangeBrowserFlow(flow.flowId, QStringLiteral("code-1"), QStringLiteral("ver"),
                                                   QStringLiteral("dev-1")));

    struct Expected {
        const char *method;
        const char *url;
        bool bearer;
        QByteArray body;
    };
    // The base address ends in a slash and the paths still come out with a single one. A refresh
    // or browser sign-in carries its proof in the body and has no bearer token.
    const std::vector<Expected> expected{
        {"POST", "https://api.example.com/v1/auth/refresh", false, R"({"refreshToken":"R1","deviceInstallationId":"dev-1"})"},
        {"GET", "https://api.example.com/v1/me", true, {}},
        {"POST", "https://api.example.com/v1/auth/logout", true, {}},
        {"DELETE", "https://api.example.com/v1/me", true, {}},
        {"POST", "https://api.example.com/v1/auth/web/flows", false,
         R"({"provider":"apple","redirectPort":4000,"codeChallenge":"ch","deviceInstallationId":"dev-1","intent":"sign_in"})"},
        {"POST", "https://api.example.com/v1/auth/web/exchange", false,
         R"({"flowId":"0a1b2c3d-0000-4000-8000-00000000abcd","code":"code-1","codeVerifier":"ver","deviceInstallationId":"dev-1"})"},
    };
    // An ASSERT, because the loop indexes both lists by the same number.
    ASSERT_EQ(harness.transport->sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const HTTPRequest &request = harness.transport->sent[i];
        SCOPED_TRACE(expected[i].url);
        EXPECT_EQ(request.method, expected[i].method);
        EXPECT_EQ(request.url.toString(), QString::fromLatin1(expected[i].url));
        EXPECT_EQ(request.timeout, std::chrono::seconds(60));
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"),
                  expected[i].bearer ? std::optional<QByteArray>("Bearer A1") : std::nullopt);
        // An empty expected body stands for no body at all: the request must hold nullopt, not an
        // empty array, and must leave Content-Type out.
        const bool hasBody = !expected[i].body.isEmpty();
        EXPECT_EQ(request.header("Content-Type"), hasBody ? std::optional<QByteArray>("application/json") : std::nullopt);
        EXPECT_EQ(request.body, hasBody ? std::optional<QByteArray>(expected[i].body) : std::nullopt);
    }
}

TEST(BackendAuthAPI, StatusesBecomeTheirAuthErrors)
{
    const QByteArray deleted = R"({"error":{"code":"account_deleted","message":"gone"}})";
    // Without its message the error body does not decode, so the code is lost. The 401 then
    // becomes plain unauthorized instead of accountDeleted, and the 500 has no code to report.
    const QByteArray deletedWithoutMessage = R"({"error":{"code":"account_deleted"}})";
    // The deletion code counts only together with a 401; with a 403 it is passed on as the code of
    // a server error. A 302 is an error as well, and a 204 fails because fetchMe needs a body to
    // read.
    const std::vector<std::tuple<int, QByteArray, AuthError>> cases{
        {401, deleted, AuthError::accountDeleted()},
        {403, deleted, AuthError::server(403, QStringLiteral("account_deleted"))},
        {401, deletedWithoutMessage, AuthError::unauthorized()},
        {500, deletedWithoutMessage, AuthError::server(500, std::nullopt)},
        {401, {}, AuthError::unauthorized()},
        {401, R"({"error":{"code":"token_expired","message":"m"}})", AuthError::unauthorized()},
        {302, {}, AuthError::server(302, std::nullopt)},
        {200, "not json", AuthError::decoding()},
        {204, {}, AuthError::decoding()},
    };
    for (const auto &[status, body, expected] : cases) {
        SCOPED_TRACE(std::to_string(status) + " " + body.toStdString());
        AuthAPIHarness harness;
        harness.transport->answer(status, body);
        EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.fetchMe(QStringLiteral("A1"))), expected);
    }
}

TEST(BackendAuthAPI, LogoutAndDeletionAcceptAnyBodyButTokenAnswersMustRead)
{
    AuthAPIHarness harness;
    harness.transport->answer(204, {});
    harness.transport->answer(200, "whatever");
    // nullopt means that the task did not fail: logout and deletion go by the status and do not
    // read the body, be it empty or not JSON.
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.logout(QStringLiteral("A1"))), std::nullopt);
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.deleteAccount(QStringLiteral("A1"))), std::nullopt);

    QByteArray withoutType = tokenAnswerBody;
    // The comma is removed together with the key, so the text stays valid JSON and the failure
    // comes from the missing tokenType.
    withoutType.replace(R"("tokenType":"Bearer",)", "");
    QByteArray zoneless = tokenAnswerBody;
    zoneless.replace("2025-03-01T09:30:00.250Z", "2025-03-01T09:30:00");
    for (const QByteArray &body : {withoutType, zoneless}) {
        harness.transport->answer(200, body);
        EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.refresh(QStringLiteral("R1"), std::nullopt)), AuthError::decoding());
    }
    harness.transport->answer(200, R"({"flowId":"not-a-uuid","authorizeURL":"https://id.example/a"})");
    // The body is sound JSON and has both keys, but an identifier that is not a UUID makes the
    // whole answer unreadable.
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.createBrowserFlow(BrowserSignInProvider::google, 1, {}, {})),
              AuthError::decoding());
}

TEST(BackendAuthAPI, ATransportFailurePassesUnchangedAndAnUnencodableBodySendsNothing)
{
    AuthAPIHarness harness;
    // No answer is queued, so the transport throws its own network error, and the text has to
    // arrive as it was thrown.
    EXPECT_EQ(testing::taskFailure<AuthError>(harness.api.fetchMe(QStringLiteral("A1"))),
              AuthError::network(QStringLiteral("no answer scripted")));
    // Half of a surrogate pair has no UTF-8 form, so the request body cannot be encoded. This
    // surfaces as EncodingError and is not turned into an AuthError.
    const QString unpaired(QChar(0xD800));
    EXPECT_THROW(testing::waitForTask(harness.api.refresh(unpaired, std::nullopt)), EncodingError);
    // The one request is the fetchMe above; the refresh failed while its body was being built,
    // before it reached the transport.
    EXPECT_EQ(harness.transport->sent.size(), 1u);
}

} // namespace tavrel
