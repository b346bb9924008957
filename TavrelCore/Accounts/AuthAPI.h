#pragma once

// The account endpoints of the backend, as the domain asks for them. The backend's implementation
// lives in the application layer (BackendAuthAPI); NullAuthAPI stands in for it in previews.

#include "Accounts/AuthModel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tavrel {

// Every operation fails with AuthError (a transport failure as AuthError::network).
class AuthAPI {
public:
    virtual ~AuthAPI() = default;

    [[nodiscard]] virtual QCoro::Task<AuthSession> signInWithApple(AppleCredential credential,
                                                                   std::optional<QString> deviceInstallationID) = 0;
    // Without Google sign-in: fails with googleFailed "Google sign-in is not supported by this client.".
    [[nodiscard]] virtual QCoro::Task<AuthSession> signInWithGoogle(GoogleCredential credential,
                                                                    std::optional<QString> deviceInstallationID);
    // A new token pair for the refresh token.
    [[nodiscard]] virtual QCoro::Task<AuthSession> refresh(QString refreshToken,
                                                           std::optional<QString> deviceInstallationID) = 0;
    [[nodiscard]] virtual QCoro::Task<Account> fetchMe(QString accessToken) = 0;
    [[nodiscard]] virtual QCoro::Task<void> logout(QString accessToken) = 0;
    [[nodiscard]] virtual QCoro::Task<void> deleteAccount(QString accessToken) = 0;
};

// Sends nothing: sign-ins, the refresh and the account read fail with network "Unavailable in
// preview" (Google with the default above); sign-out and deletion succeed and do nothing.
class NullAuthAPI final : public AuthAPI {
public:
    [[nodiscard]] QCoro::Task<AuthSession> signInWithApple(AppleCredential credential,
                                                           std::optional<QString> deviceInstallationID) override;
    [[nodiscard]] QCoro::Task<AuthSession> refresh(QString refreshToken,
                                                   std::optional<QString> deviceInstallationID) override;
    [[nodiscard]] QCoro::Task<Account> fetchMe(QString accessToken) override;
    [[nodiscard]] QCoro::Task<void> logout(QString accessToken) override;
    [[nodiscard]] QCoro::Task<void> deleteAccount(QString accessToken) override;
};

} // namespace tavrel
