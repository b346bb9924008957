/*
 * Turns each account operation into one HTTP exchange along a shared path: makeRequest builds it,
 * perform sends it and runs validate, and a reader decodes the body. The readers therefore see
 * only bodies of 2xx answers. The operations that yield a session share performTokenRequest, while
 * logout and deleteAccount drop the body. What the transport throws passes through unchanged; what
 * a reader throws becomes AuthError::decoding.
 */
#include "Accounts/BackendAuthAPI.h"

#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

// Whatever the reading failed on (the parser, a missing key, a wrong type, an instant): decoding.
// Plain functions, so that no lambda lives in a coroutine frame.
AuthSession sessionFromTokenAnswer(const QByteArray &body)
{
    // The conversion by session() sits inside the try too, so a record that parses but cannot be
    // converted ends the same way as broken JSON.
    try {
        return decodeTokenResponse(body).session();
    } catch (const std::exception &) {
        throw AuthError::decoding();
    }
}

Account accountFromMeAnswer(const QByteArray &body)
{
    try {
        return accountFromUser(decodeMeResponse(body).user);
    } catch (const std::exception &) {
        throw AuthError::decoding();
    }
}

BrowserSignInFlow flowFromAnswer(const QByteArray &body)
{
    try {
        return decodeBrowserSignInFlow(body);
    } catch (const std::exception &) {
        throw AuthError::decoding();
    }
}

// Answers nothing instead of throwing, because it runs while a failed status is being reported: a
// 502 with an HTML page must still end as server(502) without a code, not as a decoding failure.
std::optional<ErrorBodyDTO> readableErrorBody(const QByteArray &body)
{
    try {
        return decodeErrorBody(body);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

BackendAuthAPI::BackendAuthAPI(BackendConfiguration config, std::shared_ptr<HTTPClient> client)
    : m_config(std::move(config))
    , m_client(std::move(client))
{
}

HTTPRequest BackendAuthAPI::makeRequest(const QString &path, const QByteArray &method,
                                        const std::optional<QString> &bearerToken,
                                        const std::optional<QByteArray> &body) const
{
    HTTPRequest request;
    // The address is not checked here; perform does that before sending.
    request.url = m_config.url(path);
    request.method = method;
    request.timeout = std::chrono::seconds(60);
    request.setHeader("Accept", "application/json");
    if (bearerToken)
        request.setHeader("Authorization", "Bearer " + bearerToken->toUtf8());
    // The content type goes out only with a body, so logout, a POST without one, carries no
    // Content-Type header.
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = *body;
    }
    return request;
}

void BackendAuthAPI::validate(const HTTPAnswer &answer)
{
    const int status = answer.response.statusCode;
    if (status >= 200 && status <= 299)
        return;
    const std::optional<ErrorBodyDTO> errorBody = readableErrorBody(answer.body);
    // The body is consulted before the 401 is classified, because the token client refreshes and
    // retries on unauthorized, which is pointless for a deleted account. A 401 whose body does not
    // read counts as unauthorized.
    if (status == 401) {
        if (errorBody && errorBody->error.code == QLatin1String("account_deleted"))
            throw AuthError::accountDeleted();
        throw AuthError::unauthorized();
    }
    // Redirects and other non-2xx answers that reach this point fail as well: a 304 with an empty
    // body becomes server(304) with no code.
    throw AuthError::server(status, errorBody ? std::optional<QString>(errorBody->error.code) : std::nullopt);
}

// Takes the request by value, so the coroutine frame owns it.
QCoro::Task<HTTPAnswer> BackendAuthAPI::perform(HTTPRequest request)
{
    // An invalid address fails as a network error before the transport is called.
    if (!request.url.isValid())
        throw AuthError::network(QStringLiteral("Invalid endpoint address"));
    HTTPAnswer answer = co_await m_client->send(std::move(request));
    // Must run before the answer is handed back: callers decode without looking at the status, and
    // for logout and deleteAccount this is the whole check of success.
    validate(answer);
    co_return answer;
}

QCoro::Task<AuthSession> BackendAuthAPI::performTokenRequest(HTTPRequest request)
{
    const HTTPAnswer answer = co_await perform(std::move(request));
    co_return sessionFromTokenAnswer(answer.body);
}

QCoro::Task<AuthSession> BackendAuthAPI::signInWithApple(AppleCredential credential,
                                                         std::optional<QString> deviceInstallationID)
{
    // The values are given by position, so their order must follow the record's declaration.
    const QByteArray body = encodeAuthRequest(AppleSignInRequestDTO{
        credential.identityToken, credential.rawNonce, credential.authorizationCode, std::move(deviceInstallationID)});
    co_return co_await performTokenRequest(makeRequest(QStringLiteral("/v1/auth/apple"), "POST", std::nullopt, body));
}

QCoro::Task<AuthSession> BackendAuthAPI::signInWithGoogle(GoogleCredential credential,
                                                          std::optional<QString> deviceInstallationID)
{
    const QByteArray body = encodeAuthRequest(
        GoogleSignInRequestDTO{credential.idToken, credential.rawNonce, std::move(deviceInstallationID)});
    co_return co_await performTokenRequest(makeRequest(QStringLiteral("/v1/auth/google"), "POST", std::nullopt, body));
}

QCoro::Task<AuthSession> BackendAuthAPI::refresh(QString refreshToken, std::optional<QString> deviceInstallationID)
{
    // The refresh token travels in the body and no bearer header is set, so this call does not
    // need a usable access token. It must stay outside the authorised request, which itself
    // depends on it.
    const QByteArray body = encodeAuthRequest(RefreshRequestDTO{std::move(refreshToken), std::move(deviceInstallationID)});
    co_return co_await performTokenRequest(makeRequest(QStringLiteral("/v1/auth/refresh"), "POST", std::nullopt, body));
}

QCoro::Task<Account> BackendAuthAPI::fetchMe(QString accessToken)
{
    const HTTPAnswer answer =
        co_await perform(makeRequest(QStringLiteral("/v1/me"), "GET", std::move(accessToken), std::nullopt));
    co_return accountFromMeAnswer(answer.body);
}

QCoro::Task<void> BackendAuthAPI::logout(QString accessToken)
{
    // Any 2xx answer counts as success, even one with an empty body.
    co_await perform(makeRequest(QStringLiteral("/v1/auth/logout"), "POST", std::move(accessToken), std::nullopt));
}

QCoro::Task<void> BackendAuthAPI::deleteAccount(QString accessToken)
{
    // Shares its path with fetchMe; the method alone makes it a deletion.
    co_await perform(makeRequest(QStringLiteral("/v1/me"), "DELETE", std::move(accessToken), std::nullopt));
}

QCoro::Task<BrowserSignInFlow> BackendAuthAPI::createBrowserFlow(BrowserSignInProvider provider,
                                                                 std::uint16_t redirectPort, QString codeChallenge,
                                                                 QString deviceInstallationID)
{
    // Only the challenge is sent at this step; the verifier first leaves the device in
    // exchangeBrowserFlow.
    BrowserSignInRequestDTO record;
    record.provider = provider;
    record.redirectPort = redirectPort;
    record.codeChallenge = std::move(codeChallenge);
    record.deviceInstallationId = std::move(deviceInstallationID);
    const QByteArray body = encodeAuthRequest(record);
    const HTTPAnswer answer =
        co_await perform(makeRequest(QStringLiteral("/v1/auth/web/flows"), "POST", std::nullopt, body));
    co_return flowFromAnswer(answer.body);
}

QCoro::Task<AuthSession> BackendAuthAPI::exchangeBrowserFlow(QUuid flowId, QString code, QString codeVerifier,
                                                             QString deviceInstallationID)
{
    const QByteArray body = encodeAuthRequest(BrowserSignInExchangeDTO{
        uuidLowerText(flowId), std::move(code), std::move(codeVerifier), std::move(deviceInstallationID)});
    co_return co_await performTokenRequest(
        makeRequest(QStringLiteral("/v1/auth/web/exchange"), "POST", std::nullopt, body));
}

} // namespace tavrel
