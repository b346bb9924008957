#pragma once

// Google sign-in inside the application: the ID token that the backend exchange takes. Builds
// without a Google client of their own use UnavailableGoogleSignInService.

#include <QCoro/QCoroTask>
#include <QString>

namespace tavrel {

class GoogleSignInService {
public:
    virtual ~GoogleSignInService() = default;

    // Whether Google sign-in can be offered in this build.
    [[nodiscard]] virtual bool isConfigured() const = 0;
    // Main thread. The signed-in user's ID token text for the nonce, given unhashed; fails with
    // AuthError::googleFailed, or OperationCancelled when the user cancels.
    [[nodiscard]] virtual QCoro::Task<QString> signIn(QString nonce) = 0;
    // Drops the session the Google client keeps; never fails.
    virtual void signOut() = 0;
};

// Never configured: every sign-in fails with googleFailed "Google sign-in is not configured in this
// build."; sign-out does nothing.
class UnavailableGoogleSignInService final : public GoogleSignInService {
public:
    [[nodiscard]] bool isConfigured() const override { return false; }
    [[nodiscard]] QCoro::Task<QString> signIn(QString nonce) override;
    void signOut() override {}
};

} // namespace tavrel
