#pragma once

// The one owner of the account session on this device: restores the stored session at start-up,
// signs in through the browser, signs out and deletes the account. Tokens live behind the
// authenticated HTTP client, backend calls go through the auth API and the authorised request
// routine, and every change of the published state passes one gate, `apply`, which offers it to the
// credential relay first: the relay may refuse an account whose local data cannot be opened.
//
// Main thread only. Flows that overlap are ordered by the client's session epoch: a flow that finds
// the epoch changed since it began has been overtaken and leaves the state alone.

#include "Accounts/AuthModel.h"
#include "Accounts/CredentialSession.h"
#include "Foundation/Cancellation.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QSettings;

namespace tavrel {

class AccountCredentialRelay;
class AccountRepository;
class AuthAPI;
class AuthenticatedHTTPClient;
class GoogleSignInService;
class Clock;
class HTTPClient;
class TokenStore;
struct BackendConfiguration;

class AuthSessionController : public QObject {
    Q_OBJECT

public:
    // One browser sign-in for the provider and device installation identifier; the token is set when
    // the user cancels it.
    using BrowserSignInFunction =
        std::function<QCoro::Task<AuthSession>(BrowserSignInProvider, QString deviceInstallationID, CancellationToken)>;

    struct Parts {
        std::shared_ptr<AuthAPI> api;
        std::shared_ptr<AuthenticatedHTTPClient> authedClient;
        std::shared_ptr<AccountRepository> accountRepository;
        QString deviceInstallationID;
        // Adopts or refuses each new state; none in previews.
        std::shared_ptr<AccountCredentialRelay> credentialBridge;
        // None: no browser sign-in is offered.
        BrowserSignInFunction browserSignIn;
        // True when the token store keeps the session only for this run (no keyring on this device).
        std::function<bool()> keepsSessionForThisRunOnly;
        // In-app Google sign-in; none takes the unavailable service (this build has none).
        std::shared_ptr<GoogleSignInService> googleSignInService;
    };

    // The live platform seams; empty members take the system's.
    struct LiveEnvironment {
        // Where the device installation identifier is kept (the application's user defaults).
        std::shared_ptr<QSettings> userDefaults;
        // The token store (the desktop keyring's item by default).
        std::shared_ptr<TokenStore> tokenStore;
        // The clock of token expiry and refresh waits.
        std::shared_ptr<const Clock> clock;
        // Opens a URL in the default browser; true when the desktop accepted it.
        std::function<bool(const QUrl &)> openBrowser;
        // The HTTP transport (QtNetwork by default).
        std::shared_ptr<HTTPClient> transport;
    };

    // The live graph over the backend configuration, in `restoring`; the relay learns the initial
    // state and the client's deletion reports reach the controller. Defined with the application's
    // wiring (App/AuthSessionControllerFactories.cpp): it builds the browser sign-in, whose folder
    // sits above this one.
    [[nodiscard]] static std::unique_ptr<AuthSessionController>
    makeLive(const BackendConfiguration &configuration, std::shared_ptr<AccountCredentialRelay> credentialBridge,
             LiveEnvironment environment = {});
    // Offline and signed out, over tokens in memory and an auth API that never reaches a backend; no
    // browser sign-in. Previews give no relay.
    [[nodiscard]] static std::unique_ptr<AuthSessionController>
    makePreview(std::shared_ptr<AccountCredentialRelay> credentialBridge = nullptr);

    // `initial` is restoring or signedOut; the relay learns it. The client's account-deletion reports
    // reach this controller while it lives.
    AuthSessionController(Parts parts, AuthSessionState initial, QObject *parent = nullptr);
    ~AuthSessionController() override;

    [[nodiscard]] const AuthSessionState &state() const { return m_state; }
    [[nodiscard]] bool isBusy() const { return m_isBusy; }
    [[nodiscard]] bool isGoogleSignInAvailable() const;
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool isBrowserSignInRunning() const { return m_browserSignInTask.has_value(); }
    [[nodiscard]] bool isBrowserSignInAvailable() const { return static_cast<bool>(m_parts.browserSignIn); }
    [[nodiscard]] bool keepsSessionForThisRunOnly() const;
    [[nodiscard]] const std::optional<CredentialSession> &signedInCredential() const { return m_signedInCredential; }
    [[nodiscard]] const std::set<QString> &accountsReportedDeleted() const { return m_accountsReportedDeleted; }
    [[nodiscard]] const std::shared_ptr<AuthenticatedHTTPClient> &authedClient() const { return m_parts.authedClient; }
    [[nodiscard]] const QString &deviceInstallationID() const { return m_parts.deviceInstallationID; }

    // Restores the stored session; `isBusy` and `errorMessage` are left alone.
    QCoro::Task<void> restoreSession();
    // Only with a browser sign-in, while not busy and signed out; otherwise nothing happens.
    QCoro::Task<void> signInWithBrowser(BrowserSignInProvider provider);
    void cancelBrowserSignIn();
    QCoro::Task<void> signOut();
    // True when the account is deleted or there was no session to delete.
    QCoro::Task<bool> deleteAccount();
    // The client learned while refreshing that the backend deleted the account of `credential` (it has
    // already cleared the stored tokens). No message; `isBusy` is not touched.
    void handleAccountDeletedElsewhere(const CredentialSession &credential);
    // The client ended the session of `credential` by itself (its refresh was refused, or a request
    // was refused twice) and cleared its tokens: signed out, silently, when it is the session shown.
    void handleSessionExpired(const CredentialSession &credential);

    // The state gate: offers the state (with the credential it goes with) to the relay and publishes it
    // only when adopted. A signed-in state of the same account without a credential keeps the current one.
    bool apply(const AuthSessionState &state, const std::optional<CredentialSession> &credential = std::nullopt);
    // The one sentence shown for a failure; the carried texts of errors are never shown.
    [[nodiscard]] static QString errorText(const std::exception_ptr &failure);

signals:
    // Any published value changed.
    void changed();

private:
    // Stores the exchange's tokens as the new client session and establishes its account.
    QCoro::Task<void> adoptSession(std::function<QCoro::Task<AuthSession>()> exchange);
    QCoro::Task<AuthSession> runBrowserSignIn(BrowserSignInProvider provider);
    [[nodiscard]] std::function<QCoro::Task<AuthSession>()> browserExchange(BrowserSignInProvider provider);
    QCoro::Task<bool> establishSession(Account account, CredentialSession credential);
    void presentFailure(const std::exception_ptr &failure);
    void setBusy(bool busy);
    void setErrorMessage(std::optional<QString> message);

    Parts m_parts;
    AuthSessionState m_state;
    bool m_isBusy = false;
    std::optional<QString> m_errorMessage;
    // The running browser sign-in's cancellation.
    std::optional<CancellationToken> m_browserSignInTask;
    std::optional<CredentialSession> m_signedInCredential;
    std::set<QString> m_accountsReportedDeleted;
};

} // namespace tavrel
