#include "Accounts/AuthenticatedHTTPClient.h"

#include "Foundation/AsyncWaits.h"
#include "Foundation/Error.h"

#include "Accounts/AuthLog.h"

#include <exception>

namespace tavrel {

void AccountDeletionRelay::setHandler(Handler handler)
{
    std::scoped_lock guard(m_lock);
    m_handler = std::move(handler);
}

AccountDeletionRelay::Handler AccountDeletionRelay::handler() const
{
    std::scoped_lock guard(m_lock);
    return m_handler;
}

// Named, not anonymous: the client's state and its coroutine frames hold these.
namespace authclient {

struct RefreshFlight {
    std::uint64_t id = 0;
    SessionEpoch sessionEpoch = 0;
    SharedOutcome<AuthTokens> outcome;
    CancellationToken cancellation;
};

// How one send of a request ended.
struct SendOutcome {
    bool succeeded = false;
    bool unauthorized = false;
    std::exception_ptr failure;
};

// A refusal of the refresh token itself: the session cannot be renewed.
bool refusesRefreshToken(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError &error) {
        return error.kind() == AuthError::Kind::unauthorized ||
            (error.kind() == AuthError::Kind::server && (error.status() == 401 || error.status() == 403));
    } catch (...) {
        return false;
    }
}

std::exception_ptr cancelled()
{
    return std::make_exception_ptr(OperationCancelled());
}

// Outside any coroutine: the logging macro's holder lives in an anonymous namespace, which a
// coroutine frame of this file must not hold.
void logRotatedTokensKeptInMemory(const QString &description)
{
    qCCritical(authLog, "Could not store the rotated session tokens; keeping them in memory: %s",
               qUtf8Printable(description));
}

} // namespace authclient


struct AuthenticatedHTTPClient::Core : std::enable_shared_from_this<Core> {
    Core(std::shared_ptr<TokenStore> store, std::shared_ptr<AuthAPI> authAPI, QString installationID,
         std::shared_ptr<const Clock> theClock)
        : tokenStore(std::move(store))
        , api(std::move(authAPI))
        , deviceInstallationID(std::move(installationID))
        , clock(std::move(theClock))
    {
    }

    AccountDeletionRelay accountDeletionRelay;
    SessionExpiryHandler onSessionExpired;
    std::shared_ptr<TokenStore> tokenStore;
    std::shared_ptr<AuthAPI> api;
    QString deviceInstallationID;
    std::shared_ptr<const Clock> clock;
    std::vector<std::chrono::milliseconds> refreshRetryDelays{std::chrono::seconds(1), std::chrono::seconds(4)};

    // What the store holds as far as this run knows: read once, then kept in step with every write.
    bool storeRead = false;
    std::optional<SharedOutcome<bool>> storeReading;
    std::optional<AuthTokens> storedTokens;
    // A rotated pair in use whose write is pending or failed; persistenceFailure says it failed.
    std::optional<AuthTokens> unpersistedTokens;
    std::optional<QString> persistenceFailure;
    bool writingBehind = false;
    AsyncTurn storeWrites;

    std::optional<authclient::RefreshFlight> refreshFlight;
    std::uint64_t nextRefreshID = 0;
    SessionEpoch sessionEpoch = 0;
    std::int64_t tokenGeneration = 0;

    [[nodiscard]] std::optional<SessionEpoch> unchanged(SessionEpoch epoch) const
    {
        return sessionEpoch == epoch ? std::optional(epoch) : std::nullopt;
    }

    QCoro::Task<void> readStoreOnce()
    {
        if (storeRead)
            co_return;
        if (storeReading) {
            const SharedOutcome<bool> reading = *storeReading;
            co_await reading.wait();
            co_return;
        }
        SharedOutcome<bool> reading;
        storeReading = reading;
        std::shared_ptr<Core> self = shared_from_this();
        std::optional<AuthTokens> loaded;
        try {
            loaded = co_await tokenStore->load();
        } catch (...) {
            // Loading never fails by contract; a store that does anyway holds no usable session.
        }
        // A sign-in or sign-out that finished meanwhile knows better than the read.
        if (!storeRead) {
            storedTokens = std::move(loaded);
            storeRead = true;
        }
        storeReading.reset();
        reading.resolve(true);
    }

    // The tokens in use: the unpersisted pair (whose write is tried again) before the stored one.
    std::optional<AuthTokens> currentTokens()
    {
        if (unpersistedTokens) {
            // Read first: a store that answers at once has dropped the in-memory pair by the time
            // the write returns.
            std::optional<AuthTokens> inUse = unpersistedTokens;
            startWriteBehind();
            return inUse;
        }
        return storedTokens;
    }

    void invalidateSession()
    {
        ++sessionEpoch; // wraps
        tokenGeneration = 0;
        unpersistedTokens.reset();
        persistenceFailure.reset();
        if (refreshFlight) {
            refreshFlight->cancellation.cancel();
            // Whatever the backend answers later, the flight's waiters end now.
            refreshFlight->outcome.reject(authclient::cancelled());
            refreshFlight.reset();
        }
    }

    void storeRotatedTokens(AuthTokens tokens)
    {
        unpersistedTokens = std::move(tokens);
        startWriteBehind();
    }

    void startWriteBehind()
    {
        if (writingBehind || !unpersistedTokens)
            return;
        writingBehind = true;
        writeBehind(weak_from_this(), sessionEpoch, *unpersistedTokens);
    }

    static QCoro::Task<void> writeBehind(std::weak_ptr<Core> weakCore, SessionEpoch epoch, AuthTokens tokens)
    {
        std::shared_ptr<Core> core = weakCore.lock();
        if (!core)
            co_return;
        AsyncTurn::Held turn = co_await core->storeWrites.take();
        // A sign-out or a newer pair since: this pair is no longer the one to keep.
        if (core->sessionEpoch != epoch || core->unpersistedTokens != tokens) {
            core->writingBehind = false;
            core->startWriteBehind();
            co_return;
        }
        std::exception_ptr failure;
        try {
            co_await core->tokenStore->save(tokens);
        } catch (...) {
            failure = std::current_exception();
        }
        core->writingBehind = false;
        if (core->sessionEpoch == epoch && !failure)
            core->storedTokens = tokens;
        if (core->sessionEpoch != epoch || core->unpersistedTokens != tokens) {
            // The epoch's end dropped this pair (its own write comes after this one), or a newer
            // pair came while it was written.
            core->startWriteBehind();
            co_return;
        }
        if (!failure) {
            core->unpersistedTokens.reset();
            core->persistenceFailure.reset();
            co_return;
        }
        const QString description = describeErrorText(failure);
        if (!core->persistenceFailure)
            authclient::logRotatedTokensKeptInMemory(description);
        core->persistenceFailure = description;
    }

    // Deletes the stored tokens after the session already ended; a failure is ignored.
    QCoro::Task<void> clearStoreQuietly()
    {
        std::shared_ptr<Core> self = shared_from_this();
        storedTokens.reset();
        AsyncTurn::Held turn = co_await storeWrites.take();
        try {
            co_await tokenStore->clear();
        } catch (...) {
        }
    }

    QCoro::Task<AuthTokens> refresh(SessionEpoch epoch, std::int64_t generation)
    {
        std::shared_ptr<Core> self = shared_from_this();
        if (epoch != sessionEpoch)
            throw OperationCancelled();
        if (generation < tokenGeneration) {
            if (std::optional<AuthTokens> tokens = currentTokens())
                co_return *tokens;
        }
        if (refreshFlight) {
            if (refreshFlight->sessionEpoch != epoch)
                throw OperationCancelled();
            const SharedOutcome<AuthTokens> outcome = refreshFlight->outcome;
            co_return co_await outcome.wait();
        }
        std::optional<AuthTokens> tokens = currentTokens();
        if (!tokens)
            throw AuthError::sessionExpired();
        const std::uint64_t id = ++nextRefreshID; // wraps
        authclient::RefreshFlight flight{id, epoch, {}, {}};
        const SharedOutcome<AuthTokens> outcome = flight.outcome;
        refreshFlight = flight;
        // Recorded before it starts: an answer that comes at once still finds its flight.
        const std::weak_ptr<Core> weakSelf = weak_from_this();
        runRefreshFlight(weakSelf, *tokens, api, deviceInstallationID, refreshRetryDelays, clock, id, epoch,
                         flight.cancellation, outcome);
        co_return co_await outcome.wait();
    }

    // The refresh task: outside the client's checks until it has an answer, holding the client weakly.
    static QCoro::Task<void> runRefreshFlight(std::weak_ptr<Core> weakCore, AuthTokens tokens,
                                              std::shared_ptr<AuthAPI> api, QString deviceInstallationID,
                                              std::vector<std::chrono::milliseconds> delays,
                                              std::shared_ptr<const Clock> clock, std::uint64_t id,
                                              SessionEpoch epoch, CancellationToken cancellation,
                                              SharedOutcome<AuthTokens> outcome)
    {
        std::optional<AuthTokens> rotated;
        std::exception_ptr failure;
        for (std::size_t attempt = 0;; ++attempt) {
            bool retry = false;
            try {
                const std::optional<QString> installation =
                    deviceInstallationID.isEmpty() ? std::nullopt : std::optional(deviceInstallationID);
                AuthSession session = co_await api->refresh(tokens.refreshToken, installation);
                rotated = session.tokens();
            } catch (...) {
                failure = std::current_exception();
                retry = attempt < delays.size() && isAuthError(failure, AuthError::Kind::network);
            }
            if (!retry)
                break;
            try {
                if (delays[attempt] > std::chrono::milliseconds(0))
                    co_await clock->sleep(delays[attempt], cancellation);
                cancellation.throwIfCancelled();
            } catch (...) {
                failure = std::current_exception();
                break;
            }
            failure = nullptr;
        }

        std::shared_ptr<Core> core = weakCore.lock();
        if (!core) {
            outcome.reject(authclient::cancelled());
            co_return;
        }
        if (rotated) {
            if (core->sessionEpoch == epoch && core->refreshFlight && core->refreshFlight->id == id &&
                core->refreshFlight->sessionEpoch == epoch) {
                core->storeRotatedTokens(*rotated);
                ++core->tokenGeneration;
                core->refreshFlight.reset();
                outcome.resolve(*rotated);
                co_return;
            }
            failure = authclient::cancelled();
        }
        // Named, not a temporary in the awaited call: GCC 12 destroys such a temporary twice.
        const CredentialSession ending{epoch, tokens};
        try {
            co_await core->finishFailedRefresh(failure, id, ending);
        } catch (...) {
            outcome.reject(std::current_exception());
        }
    }

    // Always fails: with a cancellation when the flight is no longer the current one, else with what the
    // failure means for the session.
    QCoro::Task<void> finishFailedRefresh(std::exception_ptr failure, std::uint64_t refreshID,
                                          CredentialSession credential)
    {
        std::shared_ptr<Core> self = shared_from_this();
        if (credential.epoch != sessionEpoch || !refreshFlight || refreshFlight->id != refreshID ||
            refreshFlight->sessionEpoch != credential.epoch)
            throw OperationCancelled();
        refreshFlight.reset();
        const bool deleted = isAuthError(failure, AuthError::Kind::accountDeleted);
        if (!deleted && !authclient::refusesRefreshToken(failure))
            std::rethrow_exception(failure); // the session and its tokens stay; a later request retries
        // The epoch ends before the store is waited on: nothing may use the refused tokens meanwhile.
        invalidateSession();
        co_await clearStoreQuietly();
        if (deleted) {
            if (AccountDeletionRelay::Handler handler = accountDeletionRelay.handler())
                co_await handler(credential);
        }
        tellSessionExpired(credential);
        throw AuthError::sessionExpired();
    }

    void tellSessionExpired(const CredentialSession &ended) const
    {
        if (onSessionExpired)
            onSessionExpired(ended);
    }

    static QCoro::Task<authclient::SendOutcome> send(const ErasedRequest &request, QString accessToken)
    {
        authclient::SendOutcome outcome;
        try {
            co_await request(std::move(accessToken));
            outcome.succeeded = true;
        } catch (...) {
            outcome.failure = std::current_exception();
            outcome.unauthorized = isAuthError(outcome.failure, AuthError::Kind::unauthorized);
        }
        co_return outcome;
    }
};

AuthenticatedHTTPClient::AuthenticatedHTTPClient(std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<AuthAPI> api,
                                                 QString deviceInstallationID, std::shared_ptr<const Clock> clock)
    : m_core(std::make_shared<Core>(std::move(tokenStore), std::move(api), std::move(deviceInstallationID),
                                    std::move(clock)))
{
}

AuthenticatedHTTPClient::~AuthenticatedHTTPClient()
{
    // A refresh still running ends cancelled for its waiters; its task finds no client.
    if (m_core->refreshFlight) {
        m_core->refreshFlight->cancellation.cancel();
        m_core->refreshFlight->outcome.reject(authclient::cancelled());
        m_core->refreshFlight.reset();
    }
}

AccountDeletionRelay &AuthenticatedHTTPClient::accountDeletionRelay()
{
    return m_core->accountDeletionRelay;
}

void AuthenticatedHTTPClient::setOnSessionExpired(SessionExpiryHandler handler)
{
    m_core->onSessionExpired = std::move(handler);
}

SessionEpoch AuthenticatedHTTPClient::sessionEpoch() const
{
    return m_core->sessionEpoch;
}

void AuthenticatedHTTPClient::setRefreshRetryDelays(std::vector<std::chrono::milliseconds> delays)
{
    m_core->refreshRetryDelays = std::move(delays);
}

QCoro::Task<std::optional<CredentialSession>> AuthenticatedHTTPClient::currentCredentialSession()
{
    std::shared_ptr<Core> core = m_core;
    co_await core->readStoreOnce();
    std::optional<AuthTokens> tokens = core->currentTokens();
    if (!tokens)
        co_return std::nullopt;
    co_return CredentialSession{core->sessionEpoch, *tokens};
}

QCoro::Task<CredentialSession> AuthenticatedHTTPClient::beginSession(AuthTokens tokens)
{
    std::shared_ptr<Core> core = m_core;
    AsyncTurn::Held turn = co_await core->storeWrites.take();
    co_await core->tokenStore->save(tokens); // a failure changes nothing
    core->invalidateSession();
    core->storedTokens = tokens;
    core->storeRead = true;
    co_return CredentialSession{core->sessionEpoch, std::move(tokens)};
}

QCoro::Task<void> AuthenticatedHTTPClient::endSession(CredentialSession credential)
{
    std::shared_ptr<Core> core = m_core;
    if (credential.epoch != core->sessionEpoch)
        co_return;
    AsyncTurn::Held turn = co_await core->storeWrites.take();
    if (credential.epoch != core->sessionEpoch)
        co_return; // a newer session began while the earlier writes finished
    co_await core->tokenStore->clear(); // a failure leaves the session going on
    // Still holding the turn: a refreshed pair waiting to be written finds its epoch over.
    if (credential.epoch != core->sessionEpoch)
        co_return;
    core->storedTokens.reset();
    core->storeRead = true;
    core->invalidateSession();
}

void AuthenticatedHTTPClient::invalidateSession()
{
    m_core->invalidateSession();
}

QCoro::Task<void> AuthenticatedHTTPClient::performErased(std::optional<SessionEpoch> pinnedEpoch, ErasedRequest request)
{
    std::shared_ptr<Core> core = m_core;
    if (pinnedEpoch && *pinnedEpoch != core->sessionEpoch)
        throw OperationCancelled();
    if (!core->storeRead) {
        co_await core->readStoreOnce();
        if (pinnedEpoch && *pinnedEpoch != core->sessionEpoch)
            throw OperationCancelled();
    }
    std::optional<AuthTokens> tokens = core->currentTokens();
    if (!tokens)
        throw AuthError::signedOut();
    const SessionEpoch epoch = core->sessionEpoch;

    if (core->clock->now().addSecs(expirySkew.count()) >= tokens->accessTokenExpiresAt)
        tokens = co_await core->refresh(epoch, core->tokenGeneration);
    std::int64_t generation = core->tokenGeneration;

    authclient::SendOutcome outcome = co_await Core::send(request, tokens->accessToken);
    if (!core->unchanged(epoch))
        throw OperationCancelled();
    if (outcome.succeeded)
        co_return;
    if (!outcome.unauthorized)
        std::rethrow_exception(outcome.failure);

    // The refresh answers at once with a pair another request rotated since this one was sent.
    tokens = co_await core->refresh(epoch, generation);
    outcome = co_await Core::send(request, tokens->accessToken);
    if (!core->unchanged(epoch))
        throw OperationCancelled();
    if (outcome.succeeded)
        co_return;
    if (!outcome.unauthorized)
        std::rethrow_exception(outcome.failure);
    core->invalidateSession();
    co_await core->clearStoreQuietly();
    core->tellSessionExpired(CredentialSession{epoch, *tokens});
    throw AuthError::sessionExpired();
}

} // namespace tavrel
