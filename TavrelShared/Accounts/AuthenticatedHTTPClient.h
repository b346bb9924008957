#pragma once

// The one holder of the session tokens in use, and the road of every request that carries a bearer
// token. `perform` supplies a usable access token, refreshes it first when it expires within 30 s,
// refreshes and retries once after a 401, and never lets work of an older session deliver into a
// newer one: sessions are numbered by an epoch, and a sign-in, a sign-out, an account deletion, a
// second 401 and a refused refresh each open a new one. One refresh runs per session however many
// requests need it; it retries network failures after 1 s and 4 s.
//
// The token store answers over D-Bus, so the client reads it once (the first operation that needs
// tokens waits for that read) and keeps what it holds in memory; sign-in and sign-out wait for their
// writes, while a refreshed pair is used at once and written behind, kept in memory when the write
// fails and written again at the next use. Writes reach the store in the order they were made.
//
// Main thread only, like the serial context it stands for: operations run between the awaits of
// others, so every step after a wait compares the epoch again. The client may go while requests are
// in flight; they then end as their epoch checks say.

#include "Accounts/AuthAPI.h"
#include "Accounts/AuthModel.h"
#include "Accounts/CredentialSession.h"
#include "Accounts/TokenStore.h"
#include "Foundation/Cancellation.h"
#include "Foundation/Clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrel {

// Passes the news that the signed-in account was deleted (a refresh answered "account_deleted") to
// the session controller. The handler is set and read under the lock and called outside it.
class AccountDeletionRelay {
public:
    using Handler = std::function<QCoro::Task<void>(CredentialSession)>;

    void setHandler(Handler handler);
    [[nodiscard]] Handler handler() const;

private:
    mutable std::mutex m_lock;
    Handler m_handler;
};

namespace authclient {
template <typename Task>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
} // namespace authclient

class AuthenticatedHTTPClient {
public:
    using CredentialSession = tavrel::CredentialSession;
    // An exchange for one access token: sends "Authorization: Bearer <token>" and reports a 401 answer
    // as AuthError::unauthorized (the only failure the client acts on).
    using ErasedRequest = std::function<QCoro::Task<void>(QString accessToken)>;

    static constexpr std::chrono::seconds expirySkew{30};

    AuthenticatedHTTPClient(std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<AuthAPI> api,
                            QString deviceInstallationID, std::shared_ptr<const Clock> clock);
    ~AuthenticatedHTTPClient();
    AuthenticatedHTTPClient(const AuthenticatedHTTPClient &) = delete;
    AuthenticatedHTTPClient &operator=(const AuthenticatedHTTPClient &) = delete;

    [[nodiscard]] AccountDeletionRelay &accountDeletionRelay();
    // Told of each session the client ends by itself (a refused refresh, a second 401), with that
    // session, once its tokens are cleared and before the request that met the refusal fails: whoever
    // shows the session must not go on showing one nothing can use. Not told of the ends it is asked
    // for (a sign-in, a sign-out). Called on the main thread; set again by each new listener.
    using SessionExpiryHandler = std::function<void(const CredentialSession &ended)>;
    void setOnSessionExpired(SessionExpiryHandler handler);
    [[nodiscard]] SessionEpoch sessionEpoch() const;
    // Waits before the second and the third refresh attempt; [1 s, 4 s] unless set.
    void setRefreshRetryDelays(std::vector<std::chrono::milliseconds> delays);

    // The current epoch with the tokens in use, or nothing without tokens. Waits only for the first
    // read of the store. Never fails.
    [[nodiscard]] QCoro::Task<std::optional<CredentialSession>> currentCredentialSession();
    // After a sign-in: stores the tokens and opens a new epoch. A failed save (a locked keyring)
    // fails with the store's error and changes nothing.
    [[nodiscard]] QCoro::Task<CredentialSession> beginSession(AuthTokens tokens);
    // At sign-out and after an account deletion: deletes the stored tokens and opens a new epoch.
    // A credential of an older epoch does nothing; a failed delete fails and the session goes on.
    [[nodiscard]] QCoro::Task<void> endSession(CredentialSession credential);
    // Ends the current epoch without touching the store: its waiting work ends cancelled.
    void invalidateSession();

    // The authorised request. A coroutine that awaits it should build `request` in a statement of its
    // own (a std::function variable), not as a lambda inside the awaited expression: GCC 12 keeps such a
    // temporary in the frame and, in a unity batch, warns of a field without linkage.
    // `pinnedEpoch`, when given, names the only session the request may run
    // in. `request` takes the access token and answers a QCoro::Task of the caller's type. Fails with
    // OperationCancelled (pinned to another epoch, or the session changed meanwhile),
    // AuthError::signedOut (no tokens; nothing sent), AuthError::sessionExpired (a second 401, or the
    // refresh refused), the refresh's other failures, and the request's own failures unchanged.
    template <typename Request>
    [[nodiscard]] auto perform(std::optional<SessionEpoch> pinnedEpoch, Request request)
        -> QCoro::Task<typename authclient::TaskValue<std::invoke_result_t<Request &, QString>>::type>;

    // The same over a request whose value the caller keeps itself.
    [[nodiscard]] QCoro::Task<void> performErased(std::optional<SessionEpoch> pinnedEpoch, ErasedRequest request);

private:
    // Not coroutines over the caller's closure type: a frame holding a lambda of a unity batch's file
    // would have no linkage. The request is held as a std::function instead.
    template <typename Value>
    QCoro::Task<Value> performTyped(std::optional<SessionEpoch> pinnedEpoch,
                                    std::function<QCoro::Task<Value>(QString)> request);
    template <typename Value>
    static ErasedRequest keepingValue(std::shared_ptr<std::optional<Value>> result,
                                      std::function<QCoro::Task<Value>(QString)> request);

    // The state, shared with the coroutines in flight so that they may outlive the client.
    struct Core;
    std::shared_ptr<Core> m_core;
};

template <typename Value>
AuthenticatedHTTPClient::ErasedRequest AuthenticatedHTTPClient::keepingValue(std::shared_ptr<std::optional<Value>> result,
                                                                             std::function<QCoro::Task<Value>(QString)> request)
{
    return [result = std::move(result), request = std::move(request)](QString accessToken) -> QCoro::Task<void> {
        result->emplace(co_await request(std::move(accessToken)));
    };
}

template <typename Value>
QCoro::Task<Value> AuthenticatedHTTPClient::performTyped(std::optional<SessionEpoch> pinnedEpoch,
                                                         std::function<QCoro::Task<Value>(QString)> request)
{
    if constexpr (std::is_void_v<Value>) {
        co_await performErased(pinnedEpoch, std::move(request));
    } else {
        // Only a send that succeeded writes it; performErased answers only after one did.
        auto result = std::make_shared<std::optional<Value>>();
        ErasedRequest erased = keepingValue(result, std::move(request)); // no temporary in the await
        co_await performErased(pinnedEpoch, std::move(erased));
        co_return std::move(**result);
    }
}

template <typename Request>
auto AuthenticatedHTTPClient::perform(std::optional<SessionEpoch> pinnedEpoch, Request request)
    -> QCoro::Task<typename authclient::TaskValue<std::invoke_result_t<Request &, QString>>::type>
{
    using Value = typename authclient::TaskValue<std::invoke_result_t<Request &, QString>>::type;
    return performTyped<Value>(pinnedEpoch, std::function<QCoro::Task<Value>(QString)>(std::move(request)));
}

} // namespace tavrel
