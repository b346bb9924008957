#pragma once

// The sync client over HTTP: each operation is one request to the backend's sync endpoints, run
// through the authenticated client's authorised request (a token about to expire is refreshed first;
// a 401 is refreshed and retried once), checked by status and decoded with the sync coder. It keeps
// no state: a pinned client is a copy that carries the credential session it may send with.
//
// Every request carries "Authorization: Bearer <token>", "X-Sync-Envelope-Version: 2" and
// "X-Client-Build: <version> (<build number>)" ("unknown" when either is empty); POSTs also
// "Content-Type: application/json". Bodies and addresses are made once per call, not per retry. A
// call's cancellation goes with its request to the transport, which aborts the load.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/HTTPClient.h"
#include "Sync/Protocol/PersonalSyncClient.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class HTTPPersonalSyncClient final : public PersonalSyncClient {
public:
    using Now = std::function<QDateTime()>;
    // The credential session of a data-scope epoch, or nothing; the container supplies it.
    using SessionBinding = std::function<std::optional<CredentialSession>(const PersonalSyncScopeEpoch &)>;

    // Without a binding the client sends with whatever session is current. With one it sends nothing
    // until pinned: every request of the unpinned client fails with AuthError::signedOut.
    HTTPPersonalSyncClient(BackendConfiguration config, std::shared_ptr<HTTPClient> http,
                           std::shared_ptr<AuthenticatedHTTPClient> authed, Now now, SessionBinding sessionBinding = {},
                           std::optional<CredentialSession> session = std::nullopt);

    using PersonalSyncClient::fetchBootstrapPage;
    using PersonalSyncClient::pull;
    using PersonalSyncClient::push;
    using PersonalSyncClient::sendLearningEvents;
    using PersonalSyncClient::startBootstrap;

    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations,
                                                     CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO request,
                                                                   CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncPullPageV2> pull(QString cursor, std::int64_t limit,
                                                   CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> startBootstrap(CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString snapshotID, QString pageToken,
                                                                      CancellationToken cancellation) override;
    [[nodiscard]] std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const override;

    [[nodiscard]] const std::optional<CredentialSession> &session() const { return m_session; }

    // "<version> (<build number>)", or "unknown" when either is empty.
    [[nodiscard]] static QString clientBuildLabel(const QString &version, const QString &buildNumber);
    // The label of this build (the project version and the TavrelClientBuildNumber setting), made once.
    [[nodiscard]] static const QString &clientBuildLabel();

    static constexpr std::chrono::milliseconds requestTimeout{60'000};

private:
    // The request as the endpoint takes it, without its authorisation: filled in per attempt.
    [[nodiscard]] QCoro::Task<QByteArray> exchange(HTTPRequest request) const;

    BackendConfiguration m_config;
    std::shared_ptr<HTTPClient> m_http;
    std::shared_ptr<AuthenticatedHTTPClient> m_authed;
    Now m_now;
    SessionBinding m_sessionBinding;
    std::optional<CredentialSession> m_session;
};

} // namespace tavrel
