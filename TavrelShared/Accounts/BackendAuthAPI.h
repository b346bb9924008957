#pragma once

// The account endpoints of the backend over an HTTP transport. Each operation builds one JSON
// request, sends it, checks the status and reads the answer; nothing is kept between calls, retried
// or cached. Status 401 is AuthError::unauthorized (accountDeleted when its error body reads with the
// code "account_deleted"); any other status outside 200-299 is AuthError::server with the error
// body's code when the body reads; an answer that does not read is AuthError::decoding.

#include "Accounts/AuthAPI.h"
#include "Accounts/AuthWireRecords.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/HTTPClient.h"

#include <cstdint>
#include <memory>

namespace tavrel {

class BackendAuthAPI final : public AuthAPI {
public:
    BackendAuthAPI(BackendConfiguration config, std::shared_ptr<HTTPClient> client);

    [[nodiscard]] QCoro::Task<AuthSession> signInWithApple(AppleCredential credential,
                                                           std::optional<QString> deviceInstallationID) override;
    [[nodiscard]] QCoro::Task<AuthSession> signInWithGoogle(GoogleCredential credential,
                                                            std::optional<QString> deviceInstallationID) override;
    [[nodiscard]] QCoro::Task<AuthSession> refresh(QString refreshToken,
                                                   std::optional<QString> deviceInstallationID) override;
    [[nodiscard]] QCoro::Task<Account> fetchMe(QString accessToken) override;
    [[nodiscard]] QCoro::Task<void> logout(QString accessToken) override;
    [[nodiscard]] QCoro::Task<void> deleteAccount(QString accessToken) override;

    // The browser sign-in's pair: POST "/v1/auth/web/flows", then POST "/v1/auth/web/exchange" with
    // the flow's identifier in lower case.
    [[nodiscard]] QCoro::Task<BrowserSignInFlow> createBrowserFlow(BrowserSignInProvider provider,
                                                                   std::uint16_t redirectPort, QString codeChallenge,
                                                                   QString deviceInstallationID);
    [[nodiscard]] QCoro::Task<AuthSession> exchangeBrowserFlow(QUuid flowId, QString code, QString codeVerifier,
                                                               QString deviceInstallationID);

    [[nodiscard]] const BackendConfiguration &config() const { return m_config; }
    [[nodiscard]] const std::shared_ptr<HTTPClient> &client() const { return m_client; }

    // The request an operation sends: the endpoint's address, 60 s, "Accept: application/json", the
    // bearer token when given, and with a body "Content-Type: application/json".
    [[nodiscard]] HTTPRequest makeRequest(const QString &path, const QByteArray &method,
                                          const std::optional<QString> &bearerToken,
                                          const std::optional<QByteArray> &body) const;
    // The status check of every answer; throws the AuthError it chooses.
    static void validate(const HTTPAnswer &answer);

private:
    QCoro::Task<HTTPAnswer> perform(HTTPRequest request);
    QCoro::Task<AuthSession> performTokenRequest(HTTPRequest request);

    BackendConfiguration m_config;
    std::shared_ptr<HTTPClient> m_client;
};

} // namespace tavrel
