#pragma once

// Sign-in through the system's default browser (RFC 8252): the backend runs the provider's sign-in
// as a web flow, the browser brings its outcome back to a loopback listener on 127.0.0.1, and the
// one-time code is traded for a session. A PKCE code verifier (S256) binds the exchange to this
// attempt; it leaves the application only in the exchange request. Storing the session is the
// caller's work. Main thread only.

#include "Accounts/AuthModel.h"
#include "Foundation/Cancellation.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace tavrel {

class BackendAuthAPI;

class DesktopBrowserSignIn {
public:
    // Asks the desktop to open the address in the default browser; true when it accepted.
    using OpenBrowser = std::function<bool(const QUrl &)>;
    // The given number of bytes from the secure random generator, or nothing when it failed.
    using SecureRandomBytes = std::function<std::optional<QByteArray>(qsizetype count)>;

    static constexpr std::chrono::seconds liveCallbackTimeout{600};

    // `callbackTimeout` limits one attempt, counted from the start of its loopback. The system's
    // secure generator unless another byte source is given.
    DesktopBrowserSignIn(std::shared_ptr<BackendAuthAPI> api, OpenBrowser openBrowser,
                         std::chrono::milliseconds callbackTimeout, SecureRandomBytes secureRandomBytes = {});
    // The application's: the browser opened through QDesktopServices, 600 seconds.
    [[nodiscard]] static DesktopBrowserSignIn makeLive(std::shared_ptr<BackendAuthAPI> api);

    // One attempt with its own verifier, loopback and flow. Fails with BrowserSignInError, with the
    // AuthError of the two backend calls (decoding also for an authorize address that is not https
    // with a host and without user information), or with OperationCancelled when the token is set
    // or the user declined at the provider. Whatever the outcome, the loopback's port is closed
    // before it is answered.
    [[nodiscard]] QCoro::Task<AuthSession> signIn(BrowserSignInProvider provider, QString deviceInstallationID,
                                                  CancellationToken cancellation = {}) const;

    // The PKCE values: base64url without padding of the bytes, and the S256 challenge of a verifier.
    [[nodiscard]] static QString base64URLWithoutPadding(const QByteArray &bytes);
    [[nodiscard]] static QString codeChallenge(const QString &codeVerifier);

private:
    std::shared_ptr<BackendAuthAPI> m_api;
    OpenBrowser m_openBrowser;
    std::chrono::milliseconds m_callbackTimeout;
    SecureRandomBytes m_secureRandomBytes;
};

} // namespace tavrel
