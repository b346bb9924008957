/*
 * Sends a sync request under the current access token and checks the answer before its body is
 * handed on. run decides whether the request may go out and in which session, then gives the
 * authenticated client a function that makes one attempt for a token. That function may be called
 * more than once, so it keeps the request and headers and passes copies to attempt.
 */
#include "Accounts/SyncHTTPExchange.h"

#include "Accounts/AuthModel.h"
#include "Sync/Protocol/SyncResponseCheck.h"

#include <exception>

namespace tavrel {

QCoro::Task<QByteArray> SyncHTTPExchange::attempt(std::shared_ptr<HTTPClient> http, std::function<QDateTime()> now,
                                                  HTTPRequest request, HTTPHeaders headers, QString accessToken)
{
    // Headers already on the request are dropped; only the bearer token and the given headers are
    // sent.
    request.headers.clear();
    request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8()});
    request.headers.append(headers);
    // Copied out first, because the request is moved into send and the token is needed afterwards.
    const CancellationToken cancellation = request.cancellation;
    HTTPAnswer answer;
    std::exception_ptr failure;
    try {
        answer = co_await http->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // A load stopped by its cancellation is the caller's own doing, not a transport failure to retry.
    if (failure && cancellation.isCancelled())
        throw OperationCancelled();
    if (failure)
        std::rethrow_exception(failure);
    // Throws for an answer that the check refuses, so the body below is returned only after it
    // passes.
    checkSyncResponse(answer.response.statusCode, answer.response.header("Retry-After"), answer.body, now());
    co_return std::move(answer.body);
}

QCoro::Task<QByteArray> SyncHTTPExchange::run(HTTPRequest request, HTTPHeaders headers) const
{
    request.cancellation.throwIfCancelled();
    if (!session && hasSessionBinding)
        throw AuthError::signedOut();
    // Nothing here means the request is not tied to one session.
    const std::optional<SessionEpoch> pinned = session ? std::optional(session->epoch) : std::nullopt;
    // The request and its body are made once; each attempt copies them.
    std::function<QCoro::Task<QByteArray>(QString)> send =
        [http = http, now = now, request = std::move(request), headers = std::move(headers)](QString accessToken) {
            return attempt(http, now, request, headers, std::move(accessToken));
        };
    co_return co_await authed->perform(pinned, std::move(send));
}

// Replaces a query the address already has. An item "q" with the value "a+b&c" becomes
// q=a%2Bb%26c.
QUrl withEncodedQuery(QUrl url, std::initializer_list<std::pair<const char *, QString>> items)
{
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(QString::fromLatin1(name)) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace tavrel
