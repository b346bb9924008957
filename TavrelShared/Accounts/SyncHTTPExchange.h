#pragma once

// The authorised exchange the sync and media clients share: which session a request may run in, the
// bearer token of each attempt, the response check of the sync service (status table, Retry-After,
// error body) and the reading of the answer with the sync coder.
//
// Pinning: a client with a session sends only in that session's epoch; a client that has a binding
// but no session sends nothing and fails with AuthError::signedOut; a client with neither sends in
// whatever session is current. Only the epoch is handed over: the token is always the authenticated
// client's current one.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/CredentialSession.h"
#include "Accounts/HTTPClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace tavrel {

struct SyncHTTPExchange {
    std::shared_ptr<HTTPClient> http;
    std::shared_ptr<AuthenticatedHTTPClient> authed;
    // Read once per answer, for the Retry-After rule.
    std::function<QDateTime()> now;
    bool hasSessionBinding = false;
    std::optional<CredentialSession> session;

    // Sends `request` with "Authorization" first, then `headers`, and answers the body of a 2xx
    // answer. Fails as the response check says, with the transport's AuthError::network, or as the
    // authorised request does (signedOut, sessionExpired, a cancellation). Once the request's
    // cancellation is set nothing more is sent, a load under way is aborted, and the call fails with
    // OperationCancelled.
    [[nodiscard]] QCoro::Task<QByteArray> run(HTTPRequest request, HTTPHeaders headers) const;

private:
    // One attempt with one access token. A member so that its frame has linkage.
    [[nodiscard]] static QCoro::Task<QByteArray> attempt(std::shared_ptr<HTTPClient> http,
                                                         std::function<QDateTime()> now, HTTPRequest request,
                                                         HTTPHeaders headers, QString accessToken);
};

// A copy of `client` that sends only in the session its binding gives for the epoch: the client as
// it is without a binding, none when the binding has no session for the epoch.
template <typename Client, typename Binding, typename Epoch>
[[nodiscard]] std::shared_ptr<Client> pinnedClientCopy(const Client &client, const Binding &binding,
                                                       std::optional<CredentialSession> Client::*session,
                                                       const Epoch &epoch)
{
    if (!binding)
        return std::make_shared<Client>(client);
    std::optional<CredentialSession> pinnedSession = binding(epoch);
    if (!pinnedSession)
        return nullptr;
    auto pinned = std::make_shared<Client>(client);
    (*pinned).*session = std::move(pinnedSession);
    return pinned;
}

// The address with query items in the given order, each value percent-encoded outside the unreserved
// characters (QUrlQuery would leave "+", "&" and "=" as they are, and a server may read "+" as a blank).
[[nodiscard]] QUrl withEncodedQuery(QUrl url, std::initializer_list<std::pair<const char *, QString>> items);

} // namespace tavrel
