#include "Accounts/NetworkHTTPClient.h"

#include "Accounts/AuthModel.h"

#include <QCoro/QCoroNetworkReply>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>

namespace tavrel {

namespace {

std::optional<int> effectivePort(const QUrl &url)
{
    if (url.port() >= 0)
        return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return std::nullopt;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Failures below HTTP: the connection, the proxy, TLS, the time-out, a cancelled load, a reply cut
// short. Content, protocol and server errors come with a status and are answers.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied);
}

QNetworkRequest networkRequest(const HTTPRequest &request)
{
    QNetworkRequest made(request.url);
    made.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    made.setTransferTimeout(static_cast<int>(request.timeout.count()));
    for (const auto &[name, value] : request.headers)
        made.setRawHeader(name, value);
    return made;
}

// The reply is aborted on its own thread. The registration ends before the reply can go.
CancellationToken::Registration abortOnCancel(const CancellationToken &cancellation, QNetworkReply *reply)
{
    return cancellation.onCancel(
        [reply] { QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection); });
}

// As browsers and the platform's loader do: 303 turns into a GET, and so does a POST met by 301 or
// 302; 307 and 308 repeat the request as it was.
void adjustForRedirect(HTTPRequest &request, int status)
{
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = QByteArrayLiteral("GET");
        request.body.reset();
        request.headers.removeIf(
            [](const auto &header) { return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    }
}

HTTPHeaders responseHeaders(const QNetworkReply &reply)
{
    HTTPHeaders headers;
    for (const QNetworkReply::RawHeaderPair &pair : reply.rawHeaderPairs())
        headers.append({pair.first, pair.second});
    return headers;
}

} // namespace

// The body of a reply read as it arrives, so that a limit can stop it. A type with linkage: the
// coroutine frame holds it.
struct NetworkBodyReader {
    QByteArray body;
    bool cut = false;
};

namespace {

std::shared_ptr<NetworkBodyReader> readBodyAsItArrives(QNetworkReply *reply, std::optional<qint64> limit)
{
    auto reader = std::make_shared<NetworkBodyReader>();
    if (!limit)
        return reader;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reader, limit = *limit] {
        if (reader->cut)
            return;
        reader->body += reply->read(limit + 1 - reader->body.size());
        if (reader->body.size() > limit) {
            reader->cut = true;
            reply->abort();
        }
    });
    return reader;
}

} // namespace

bool SameOriginRedirectPolicy::isSameOrigin(const QUrl &a, const QUrl &b)
{
    if (a.scheme().isEmpty() || b.scheme().isEmpty() || a.host().isEmpty() || b.host().isEmpty())
        return false;
    if (a.scheme().toLower() != b.scheme().toLower() || a.host().toLower() != b.host().toLower())
        return false;
    return effectivePort(a) == effectivePort(b);
}

NetworkHTTPClient::NetworkHTTPClient(std::shared_ptr<QNetworkAccessManager> manager) : m_manager(std::move(manager)) {}

QCoro::Task<HTTPAnswer> NetworkHTTPClient::send(HTTPRequest request)
{
    const QUrl origin = request.url;
    HTTPRequest current = std::move(request);
    for (int redirects = 0;; ++redirects) {
        if (current.cancellation.isCancelled())
            throw AuthError::network(QStringLiteral("Operation canceled"));
        const QNetworkRequest made = networkRequest(current);
        QNetworkReply *started = current.body ? m_manager->sendCustomRequest(made, current.method, *current.body)
                                              : m_manager->sendCustomRequest(made, current.method);
        // A type with linkage: coroutine frames must not hold file-private types.
        const QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(started);
        const std::shared_ptr<NetworkBodyReader> reader = readBodyAsItArrives(started, current.bodyLimit);
        {
            const CancellationToken::Registration registration = abortOnCancel(current.cancellation, started);
            co_await started;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reader->cut && status.isValid())
            co_return HTTPAnswer{reader->body, HTTPResponse{status.toInt(), current.url, responseHeaders(*reply)}};
        if (isTransportFailure(reply->error()))
            throw AuthError::network(reply->errorString());
        if (!status.isValid())
            throw AuthError::network(QStringLiteral("Malformed response"));
        HTTPAnswer answer{reader->body + reply->readAll(), HTTPResponse{status.toInt(), current.url, responseHeaders(*reply)}};
        const int code = answer.response.statusCode;
        const std::optional<QByteArray> location = answer.response.header("Location");
        if (!isRedirectStatus(code) || !location || redirects >= maximumRedirects)
            co_return answer;
        const QUrl target = current.url.resolved(QUrl::fromEncoded(*location));
        if (!target.isValid() || !SameOriginRedirectPolicy::isSameOrigin(origin, target))
            co_return answer;
        adjustForRedirect(current, code);
        current.url = target;
    }
}

} // namespace tavrel
