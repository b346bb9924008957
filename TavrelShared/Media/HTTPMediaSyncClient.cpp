/*
 * Moves image bytes to and from the backend in two steps each way: a JSON request that opens an
 * upload session or asks for a download grant, then a PUT or GET on the transfer URL the answer
 * names. upload and download build their requests with mediaRequest, send them through exchange
 * and read the JSON with decodeMediaAnswer. A transfer URL has to pass resolveTransferURL before a
 * request is made to it. Both check sizes themselves, upload before sending and download after
 * receiving, and a transfer changes none of the client's own members.
 */
#include "Media/HTTPMediaSyncClient.h"

#include "Accounts/NetworkHTTPClient.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/Sha256Hex.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/ScopeValues.h"
#include "Accounts/SyncHTTPExchange.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tavrel {

using MediaUploadSessionRequest = HTTPMediaSyncClient::UploadSessionRequest;
using MediaUploadSessionResponse = HTTPMediaSyncClient::UploadSessionResponse;
using MediaDownloadGrant = HTTPMediaSyncClient::DownloadGrant;

namespace {

// `bodyLimit` caps the size of the answer and is set only for the fetch of image bytes, where the
// grant has announced a size. The timeout belongs to one request, so the session request and the
// PUT of an upload get 60 seconds each.
HTTPRequest mediaRequest(QUrl url, QByteArray method, std::optional<QByteArray> body, std::optional<qint64> bodyLimit,
                         CancellationToken cancellation)
{
    HTTPRequest request;
    request.cancellation = std::move(cancellation);
    request.url = std::move(url);
    request.method = std::move(method);
    request.body = std::move(body);
    request.timeout = HTTPMediaSyncClient::requestTimeout;
    request.bodyLimit = bodyLimit;
    return request;
}

// An answer read with the sync decoder into a media record; anything else is SyncError::decoding.
template <typename Record>
Record decodeMediaAnswer(const QByteArray &body, std::string_view what)
{
    // Only DecodingError is translated, with `what` in front, so a bad session answer reads
    // "uploadSession: ..."; other exceptions pass through unchanged.
    try {
        const nlohmann::json tree =
            SyncJSON::decoder().decode(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        return fieldcoding::decodeFields<Record>(tree, what);
    } catch (const DecodingError &error) {
        throw SyncError::decoding(std::string(what) + ": " + error.what());
    }
}

} // namespace

HTTPMediaSyncClient::HTTPMediaSyncClient(BackendConfiguration config, std::shared_ptr<HTTPClient> http,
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

std::optional<QUrl> HTTPMediaSyncClient::resolveTransferURL(const QString &text, const QUrl &baseURL)
{
    const QUrl given(text, QUrl::StrictMode);
    QUrl candidate;
    if (given.isValid() && !given.scheme().isEmpty())
        candidate = given;
    else if (given.isValid())
        candidate = baseURL.resolved(given);
    // An empty text is not a valid QUrl and gives none. The origin is checked after resolving,
    // because a text without a scheme can still name a host: one that starts with two slashes and
    // a foreign host resolves to that host and is refused here.
    if (!candidate.isValid() || !SameOriginRedirectPolicy::isSameOrigin(candidate, baseURL))
        return std::nullopt;
    return candidate;
}

// Both parameters are taken by value so that the coroutine's frame owns them while it is
// suspended.
QCoro::Task<QByteArray> HTTPMediaSyncClient::exchange(HTTPRequest request, std::optional<QByteArray> contentType) const
{
    HTTPHeaders headers;
    if (contentType)
        headers.append({QByteArrayLiteral("Content-Type"), *contentType});
    // Passing whether a binding exists next to the session tells an unpinned client, which must
    // not transfer, from one that uses the current session.
    const SyncHTTPExchange road{m_http, m_authed, m_now, static_cast<bool>(m_sessionBinding), m_session};
    co_return co_await road.run(std::move(request), std::move(headers));
}

QCoro::Task<QString> HTTPMediaSyncClient::upload(QByteArray data, MediaUploadDescriptor descriptor,
                                                CancellationToken cancellation)
{
    // Comparing lengths is cheap, so the hash is computed only for bytes of the right length. Both
    // checks precede the first request, so mismatched bytes open no session.
    if (data.size() != descriptor.byteSize)
        throw SyncError::mediaUnavailable(QStringLiteral("media_size_mismatch"));
    const QString checksum = sha256HexString(data);
    if (checksum != descriptor.checksum.toLower())
        throw SyncError::mediaUnavailable(QStringLiteral("media_checksum_mismatch"));

    const std::string body = SyncJSON::encoder().encode(
        fieldcoding::encodeFields(MediaUploadSessionRequest{descriptor.contentType, data.size(), checksum}));
    const QByteArray answer = co_await exchange(
        mediaRequest(m_config.url(QStringLiteral("/v1/media/upload-sessions")), QByteArrayLiteral("POST"),
                     QByteArray(body.data(), static_cast<qsizetype>(body.size())), std::nullopt, cancellation),
        QByteArrayLiteral("application/json"));
    const auto opened = decodeMediaAnswer<MediaUploadSessionResponse>(answer, "uploadSession");
    const QString assetKey = uuidUpperText(opened.assetID);
    // The backend already holds these bytes, so the upload URL is not looked at.
    if (opened.alreadyUploaded)
        co_return assetKey;

    const std::optional<QUrl> target =
        opened.uploadURL ? resolveTransferURL(*opened.uploadURL, m_config.baseURL) : std::nullopt;
    // A missing URL and one on another origin end in the same error. The PUT below moves `data`
    // away, so nothing after it may use the bytes.
    if (!target)
        throw SyncError::decoding("uploadSession: no upload URL on the backend's origin");
    (void)co_await exchange(mediaRequest(*target, QByteArrayLiteral("PUT"), std::move(data), std::nullopt, cancellation),
                            descriptor.contentType.toUtf8());
    co_return assetKey;
}

QCoro::Task<MediaDownload> HTTPMediaSyncClient::download(QString assetID, CancellationToken cancellation)
{
    // The request path is built from the parsed UUID, not from the caller's text, so odd
    // characters cannot alter the path.
    const std::optional<QUuid> asset = parseUuidText(assetID);
    if (!asset)
        throw SyncError::decoding("download: the asset key is no UUID");
    const QString assetText = uuidUpperText(*asset);

    const QByteArray answer = co_await exchange(
        mediaRequest(m_config.url(QStringLiteral("/v1/media/assets/") + assetText + QStringLiteral("/download-url")),
                     QByteArrayLiteral("GET"), std::nullopt, std::nullopt, cancellation),
        std::nullopt);
    const auto grant = decodeMediaAnswer<MediaDownloadGrant>(answer, "downloadGrant");
    // Without this check the bytes of another asset could be returned under the requested key.
    if (grant.assetID != *asset)
        throw SyncError::decoding("downloadGrant: the grant names another asset");
    const std::optional<QUrl> source = resolveTransferURL(grant.downloadURL, m_config.baseURL);
    if (!source)
        throw SyncError::decoding("downloadGrant: the download URL is not on the backend's origin");

    // Reading stops one byte past the announced size: a longer body is refused without taking it all.
    const qint64 limit = std::max<std::int64_t>(grant.byteSize, 0);
    // A negative announced size gives a limit of 0 and then fails the comparison below, since no
    // body has a negative length. With an announced size of 1000, bodies of 999 and 1001 bytes are
    // both refused.
    QByteArray bytes =
        co_await exchange(mediaRequest(*source, QByteArrayLiteral("GET"), std::nullopt, limit, cancellation), std::nullopt);
    if (bytes.size() != grant.byteSize)
        throw SyncError::mediaUnavailable(assetID);
    co_return MediaDownload{std::move(bytes), grant.contentType, grant.checksum, assetText + QStringLiteral(".img")};
}

std::shared_ptr<MediaSyncClient> HTTPMediaSyncClient::pinnedToSession(const PersonalSyncScopeEpoch &epoch) const
{
    return pinnedClientCopy(*this, m_sessionBinding, &HTTPMediaSyncClient::m_session, epoch);
}

} // namespace tavrel
