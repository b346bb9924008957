/*
 * Turns each sync operation into one HTTP exchange and its answer into a typed result. An
 * operation joins its path to the configured backend address, wraps it with syncPost or syncGet,
 * awaits exchange, which adds the sync headers and runs the request through SyncHTTPExchange, and
 * hands the returned bytes to a decoder. Nothing is caught here, so a failure to encode, send or
 * decode reaches the awaiting caller. The operations change no member; binding a client to a
 * session yields a separate client instead.
 */
#include "Sync/Http/HTTPPersonalSyncClient.h"

#include "Accounts/AuthModel.h"
#include "Accounts/SyncHTTPExchange.h"
#include "Foundation/FieldCoding.h"
#include "LibraryLocation/ScopeValues.h"
#include "Sync/Protocol/SyncAnswerDecoding.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/Protocol/SyncResponseCheck.h"

namespace tavrel {

// The push body.
struct SyncContentRequest {
    std::vector<SyncContentMutationV2> mutations;

    using S = SyncContentRequest;
    // The mutations travel under this one key, so even a single change is sent as an array inside
    // an object.
    static constexpr std::tuple codingFields{CodingField{"mutations", &S::mutations}};
};

TAVREL_CODED_RECORD_JSON(SyncContentRequest, "")

namespace {

const QString syncPushPath = QStringLiteral("/v1/sync/push");
const QString syncEventsPath = QStringLiteral("/v1/sync/events");
const QString syncPullPath = QStringLiteral("/v1/sync/pull");
const QString syncBootstrapPath = QStringLiteral("/v1/sync/bootstrap");
const QString syncBootstrapPagesPath = QStringLiteral("/v1/sync/bootstrap/pages");

HTTPRequest syncPost(const QUrl &url, QByteArray body, CancellationToken cancellation)
{
    HTTPRequest request;
    request.cancellation = std::move(cancellation);
    request.url = url;
    request.method = QByteArrayLiteral("POST");
    request.body = std::move(body);
    request.timeout = HTTPPersonalSyncClient::requestTimeout;
    return request;
}

// Sets neither method nor body: the request keeps HTTPRequest's default method, and its parameters
// have to be in the address already.
HTTPRequest syncGet(const QUrl &url, CancellationToken cancellation)
{
    HTTPRequest request;
    request.cancellation = std::move(cancellation);
    request.url = url;
    request.timeout = HTTPPersonalSyncClient::requestTimeout;
    return request;
}

template <typename Body>
QByteArray encodeSyncBody(const Body &body)
{
    // The explicit size keeps the whole text whatever bytes it holds, and the byte array copies
    // it, so the result outlives this local string.
    const std::string text = SyncJSON::encoder().encode(body);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

HTTPPersonalSyncClient::HTTPPersonalSyncClient(BackendConfiguration config, std::shared_ptr<HTTPClient> http,
                                               std::shared_ptr<AuthenticatedHTTPClient> authed, Now now,
                                               SessionBinding sessionBinding, std::optional<CredentialSession> session)
    : m_config(std::move(config))
    , m_http(std::move(http))
    , m_authed(std::move(authed))
    , m_now(std::move(now))
    , m_sessionBinding(std::move(sessionBinding))
    , m_session(std::move(session))
{
}

QString HTTPPersonalSyncClient::clientBuildLabel(const QString &version, const QString &buildNumber)
{
    // Without both parts the label would come out half filled, as in "1.4 ()". With "1.4" and
    // "210" it is "1.4 (210)".
    if (version.isEmpty() || buildNumber.isEmpty())
        return QStringLiteral("unknown");
    return version + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
}

// The request is taken by value so that the coroutine owns it while it is suspended.
QCoro::Task<QByteArray> HTTPPersonalSyncClient::exchange(HTTPRequest request) const
{
    HTTPHeaders headers;
    // Only requests made by syncPost match; a GET has no body whose type could be named.
    if (request.method == "POST")
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    headers.append({QByteArrayLiteral("X-Sync-Envelope-Version"), QByteArrayLiteral("2")});
    headers.append({QByteArrayLiteral("X-Client-Build"), clientBuildLabel().toUtf8()});
    // The flag says whether a session binding exists, and the session goes along beside it: a
    // binding without a session marks the unpinned client, whose requests must fail instead of
    // using the current session. The exchange object stays in this coroutine's frame until run has
    // finished.
    const SyncHTTPExchange road{m_http, m_authed, m_now, static_cast<bool>(m_sessionBinding), m_session};
    co_return co_await road.run(std::move(request), std::move(headers));
}

QCoro::Task<SyncResultsV2DTO> HTTPPersonalSyncClient::push(std::vector<SyncContentMutationV2> mutations,
                                                           CancellationToken cancellation)
{
    // Encoded before anything is sent: a body that cannot be written fails the call here.
    const QByteArray body = encodeSyncBody(SyncContentRequest{std::move(mutations)});
    const QByteArray answer = co_await exchange(syncPost(m_config.url(syncPushPath), body, std::move(cancellation)));
    co_return decodeSyncResults(answer);
}

// Unlike push, the request is encoded as it stands, without a wrapping record; the answer has the
// same form as that of a push.
QCoro::Task<SyncResultsV2DTO> HTTPPersonalSyncClient::sendLearningEvents(LearningEventsRequestDTO request,
                                                                         CancellationToken cancellation)
{
    const QByteArray body = encodeSyncBody(request);
    const QByteArray answer = co_await exchange(syncPost(m_config.url(syncEventsPath), body, std::move(cancellation)));
    co_return decodeSyncResults(answer);
}

QCoro::Task<SyncPullPageV2> HTTPPersonalSyncClient::pull(QString cursor, std::int64_t limit,
                                                         CancellationToken cancellation)
{
    // Both values are passed on as given, the limit as decimal text: cursor "abc" and limit 200
    // become cursor=abc and limit=200.
    const QUrl url = withEncodedQuery(m_config.url(syncPullPath), {{"cursor", cursor}, {"limit", QString::number(limit)}});
    const QByteArray answer = co_await exchange(syncGet(url, std::move(cancellation)));
    co_return decodeSyncPullPage(answer);
}

QCoro::Task<SyncBootstrapPageV2> HTTPPersonalSyncClient::startBootstrap(CancellationToken cancellation)
{
    // The request is declared as JSON, and an empty body would not be valid JSON, so an empty
    // object is sent.
    const QByteArray answer = co_await exchange(syncPost(m_config.url(syncBootstrapPath), QByteArrayLiteral("{}"),
                                                         std::move(cancellation)));
    co_return decodeSyncBootstrapPage(answer);
}

QCoro::Task<SyncBootstrapPageV2> HTTPPersonalSyncClient::fetchBootstrapPage(QString snapshotID, QString pageToken,
                                                                            CancellationToken cancellation)
{
    // The snapshot and the page token are both sent, since the client remembers neither between
    // calls. The page is decoded as the first one is, so a caller can treat all pages of a
    // snapshot alike.
    const QUrl url =
        withEncodedQuery(m_config.url(syncBootstrapPagesPath), {{"snapshotId", snapshotID}, {"pageToken", pageToken}});
    const QByteArray answer = co_await exchange(syncGet(url, std::move(cancellation)));
    co_return decodeSyncBootstrapPage(answer);
}

std::shared_ptr<PersonalSyncClient> HTTPPersonalSyncClient::pinnedToSession(const PersonalSyncScopeEpoch &epoch) const
{
    // The member pointer tells the shared helper which field holds the session. This client itself
    // stays unpinned.
    return pinnedClientCopy(*this, m_sessionBinding, &HTTPPersonalSyncClient::m_session, epoch);
}

} // namespace tavrel
