#include "Accounts/AuthSessionController.h"

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AccountRepository.h"
#include "Accounts/AuthAPI.h"
#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAccountRepository.h"
#include "Accounts/BrowserSignInError.h"
#include "Accounts/GoogleSignInService.h"
#include "Accounts/TokenStore.h"
#include "Foundation/CaughtError.h"
#include "Foundation/Clock.h"

#include <QPointer>
#include <QTimer>

#include <atomic>

namespace tavrel {

// Outside the anonymous namespace: the deletion's coroutine frame holds it.
namespace session_deletion {
// Set by the deletion request as soon as the backend answered the delete with success.
struct SessionDeletionReceipt {
    std::atomic_bool confirmed{false};
};
} // namespace session_deletion

using session_deletion::SessionDeletionReceipt;

namespace {

const QString &sessionMessageLibraryRefused()
{
    static const QString text = QStringLiteral(
        "Couldn't open your library on this device, so you weren't signed in. Nothing was changed. Please try again.");
    return text;
}

const QString &sessionMessageSignOutFailed()
{
    static const QString text = QStringLiteral("Couldn't sign out on this device. Please try again.");
    return text;
}

const QString &sessionMessageDeletionSessionEnded()
{
    static const QString text =
        QStringLiteral("Your session ended before your account could be deleted. Sign in again to delete it.");
    return text;
}

std::optional<QString> sessionAccountID(const AuthSessionState &state)
{
    if (const std::optional<Account> account = state.account())
        return account->id;
    return std::nullopt;
}

QCoro::Task<void> sendSessionDeletion(std::shared_ptr<AuthAPI> api, std::shared_ptr<SessionDeletionReceipt> receipt,
                                      QString accessToken)
{
    co_await api->deleteAccount(std::move(accessToken));
    receipt->confirmed = true;
}

// Plain functions make the callables that coroutines hand on, so that no lambda lives in a
// coroutine frame.
std::function<QCoro::Task<void>(QString)> sessionDeletionRequest(std::shared_ptr<AuthAPI> api,
                                                                 std::shared_ptr<SessionDeletionReceipt> receipt)
{
    return [api = std::move(api), receipt = std::move(receipt)](QString accessToken) {
        return sendSessionDeletion(api, receipt, std::move(accessToken));
    };
}

QCoro::Task<void> relaySessionDeletionReport(QPointer<AuthSessionController> controller, CredentialSession credential)
{
    if (controller)
        controller->handleAccountDeletedElsewhere(credential);
    co_return;
}

} // namespace

std::unique_ptr<AuthSessionController>
AuthSessionController::makePreview(std::shared_ptr<AccountCredentialRelay> credentialBridge)
{
    const auto api = std::make_shared<NullAuthAPI>();
    const auto store = std::make_shared<InMemoryTokenStore>();
    const QString deviceID = QStringLiteral("preview");
    const auto client =
        std::make_shared<AuthenticatedHTTPClient>(store, api, deviceID, std::make_shared<const SystemClock>());
    Parts parts;
    parts.api = api;
    parts.authedClient = client;
    parts.accountRepository = std::make_shared<BackendAccountRepository>(client, api);
    parts.deviceInstallationID = deviceID;
    parts.credentialBridge = std::move(credentialBridge);
    return std::make_unique<AuthSessionController>(std::move(parts), AuthSessionState::signedOut());
}

AuthSessionController::AuthSessionController(Parts parts, AuthSessionState initial, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_state(std::move(initial))
{
    if (!m_parts.googleSignInService)
        m_parts.googleSignInService = std::make_shared<UnavailableGoogleSignInService>();
    // The relay forgets any account of an earlier controller.
    if (m_parts.credentialBridge)
        m_parts.credentialBridge->update(m_state, std::nullopt);
    // A report that arrives after the controller is gone is dropped.
    const QPointer<AuthSessionController> self(this);
    m_parts.authedClient->accountDeletionRelay().setHandler(
        [self](CredentialSession credential) { return relaySessionDeletionReport(self, std::move(credential)); });
    // Told inside the request that met the refusal: its caller (a sync cycle, say) reads the expiry
    // first, and the sign-out follows on the next turn of the event loop.
    m_parts.authedClient->setOnSessionExpired([self](const CredentialSession &ended) {
        if (self)
            QTimer::singleShot(0, self.data(), [self, ended] {
                if (self)
                    self->handleSessionExpired(ended);
            });
    });
}

bool AuthSessionController::isGoogleSignInAvailable() const
{
    return m_parts.googleSignInService->isConfigured();
}

AuthSessionController::~AuthSessionController()
{
    // A browser sign-in still waiting for the browser stops listening.
    if (m_browserSignInTask)
        m_browserSignInTask->cancel();
}

bool AuthSessionController::keepsSessionForThisRunOnly() const
{
    return m_parts.keepsSessionForThisRunOnly && m_parts.keepsSessionForThisRunOnly();
}

bool AuthSessionController::apply(const AuthSessionState &state, const std::optional<CredentialSession> &credential)
{
    const std::optional<QString> currentID = sessionAccountID(m_state);
    const std::optional<QString> newID = sessionAccountID(state);
    std::optional<CredentialSession> chosen;
    if (newID) {
        if (credential)
            chosen = credential;
        else if (currentID == newID)
            chosen = m_signedInCredential;
    }
    const bool adopted = m_parts.credentialBridge ? m_parts.credentialBridge->update(state, chosen) : true;
    if (!adopted)
        return false;
    m_state = state;
    m_signedInCredential = std::move(chosen);
    emit changed();
    return true;
}

QCoro::Task<bool> AuthSessionController::establishSession(Account account, CredentialSession credential)
{
    if (apply(AuthSessionState::signedIn(account), credential))
        co_return true;
    // Nothing of a refused account stays active: its tokens go while its session is still current.
    const QPointer<AuthSessionController> self(this);
    const std::shared_ptr<AuthenticatedHTTPClient> client = m_parts.authedClient;
    if (client->sessionEpoch() == credential.epoch) {
        try {
            co_await client->endSession(credential);
        } catch (...) {
            // A failing clear leaves the session as it was; the message below still stands.
        }
    }
    if (!self)
        co_return false;
    apply(AuthSessionState::signedOut());
    setErrorMessage(sessionMessageLibraryRefused());
    co_return false;
}

QCoro::Task<void> AuthSessionController::restoreSession()
{
    const QPointer<AuthSessionController> self(this);
    const std::shared_ptr<AuthenticatedHTTPClient> client = m_parts.authedClient;
    const std::optional<CredentialSession> session = co_await client->currentCredentialSession();
    if (!self)
        co_return;
    if (!session) {
        apply(AuthSessionState::signedOut());
        co_return;
    }
    apply(AuthSessionState::restoring());
    std::optional<Account> account;
    std::exception_ptr failure;
    try {
        account = co_await m_parts.accountRepository->currentAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Signed out for this run only: the stored tokens stay, so the next start tries again.
        if (!errorIs<OperationCancelled>(failure))
            apply(AuthSessionState::signedOut());
        co_return;
    }
    if (client->sessionEpoch() != session->epoch)
        co_return;
    co_await establishSession(*account, *session);
}

QCoro::Task<void> AuthSessionController::adoptSession(std::function<QCoro::Task<AuthSession>()> exchange)
{
    const QPointer<AuthSessionController> self(this);
    const std::shared_ptr<AuthenticatedHTTPClient> client = m_parts.authedClient;
    setBusy(true);
    setErrorMessage(std::nullopt);
    std::optional<AuthSession> session;
    std::optional<CredentialSession> credential;
    std::exception_ptr failure;
    try {
        session = co_await exchange();
        if (!self)
            co_return;
        // A failed save leaves the previous session untouched.
        credential = co_await client->beginSession(session->tokens());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (!errorIs<OperationCancelled>(failure))
            presentFailure(failure);
        setBusy(false);
        co_return;
    }
    // Another sign-in or a sign-out may have replaced the session meanwhile.
    if (client->sessionEpoch() == credential->epoch) {
        co_await establishSession(session->account(), *credential);
        if (!self)
            co_return;
    }
    setBusy(false);
}

QCoro::Task<void> AuthSessionController::signInWithBrowser(BrowserSignInProvider provider)
{
    if (!m_parts.browserSignIn || m_isBusy || m_state != AuthSessionState::signedOut())
        co_return;
    co_await adoptSession(browserExchange(provider));
}

std::function<QCoro::Task<AuthSession>()> AuthSessionController::browserExchange(BrowserSignInProvider provider)
{
    return [this, provider] { return runBrowserSignIn(provider); };
}

QCoro::Task<AuthSession> AuthSessionController::runBrowserSignIn(BrowserSignInProvider provider)
{
    const QPointer<AuthSessionController> self(this);
    const CancellationToken cancellation;
    m_browserSignInTask = cancellation;
    emit changed();
    std::optional<AuthSession> session;
    std::exception_ptr failure;
    try {
        session = co_await m_parts.browserSignIn(provider, m_parts.deviceInstallationID, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_browserSignInTask.reset();
        emit changed();
    }
    // A cancelled sign-in stays cancelled even when the browser's answer came in meanwhile.
    if (cancellation.isCancelled() || !self)
        throw OperationCancelled();
    if (failure)
        std::rethrow_exception(failure);
    co_return *session;
}

void AuthSessionController::cancelBrowserSignIn()
{
    if (m_browserSignInTask)
        m_browserSignInTask->cancel();
}

QCoro::Task<void> AuthSessionController::signOut()
{
    const QPointer<AuthSessionController> self(this);
    const std::shared_ptr<AuthenticatedHTTPClient> client = m_parts.authedClient;
    const std::shared_ptr<AuthAPI> api = m_parts.api;
    setBusy(true);
    const std::optional<CredentialSession> session = co_await client->currentCredentialSession();
    if (!self)
        co_return;
    if (!session) {
        apply(AuthSessionState::signedOut());
        setBusy(false);
        co_return;
    }
    try {
        co_await api->logout(session->tokens.accessToken);
    } catch (...) {
        // The local sign-out goes on whether or not the backend heard of it.
    }
    if (!self)
        co_return;
    // Whichever provider the session came from.
    m_parts.googleSignInService->signOut();
    if (client->sessionEpoch() != session->epoch) {
        // A sign-in replaced the session meanwhile: it stays.
        setBusy(false);
        co_return;
    }
    bool cleared = true;
    try {
        co_await client->endSession(*session);
    } catch (...) {
        cleared = false;
    }
    if (!self)
        co_return;
    if (!cleared) {
        setErrorMessage(sessionMessageSignOutFailed());
        setBusy(false);
        co_return;
    }
    apply(AuthSessionState::signedOut());
    setBusy(false);
}

QCoro::Task<bool> AuthSessionController::deleteAccount()
{
    const QPointer<AuthSessionController> self(this);
    const std::shared_ptr<AuthenticatedHTTPClient> client = m_parts.authedClient;
    const std::shared_ptr<AuthAPI> api = m_parts.api;
    const std::shared_ptr<AccountCredentialRelay> relay = m_parts.credentialBridge;
    setBusy(true);
    setErrorMessage(std::nullopt);
    const std::optional<CredentialSession> session = co_await client->currentCredentialSession();
    if (!self)
        co_return false;
    if (!session) {
        apply(AuthSessionState::signedOut());
        setBusy(false);
        co_return true;
    }
    std::optional<QString> accountID = sessionAccountID(m_state);
    if (!accountID)
        accountID = session->tokens.accountID;
    if (accountID && relay)
        relay->reportAccountDeletionRequested(*accountID);

    const auto receipt = std::make_shared<SessionDeletionReceipt>();
    std::exception_ptr failure;
    try {
        co_await client->performErased(std::nullopt, sessionDeletionRequest(api, receipt));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;

    if (!failure) {
        const bool stillCurrent = client->sessionEpoch() == session->epoch;
        if (stillCurrent)
            apply(AuthSessionState::signedOut());
        if (accountID && relay)
            relay->reportAccountDeleted(*accountID);
        if (stillCurrent && client->sessionEpoch() == session->epoch) {
            try {
                co_await client->endSession(*session);
            } catch (...) {
                // The account is gone at the backend; tokens it no longer accepts do no harm.
            }
            if (!self)
                co_return true;
        }
        setBusy(false);
        co_return true;
    }
    if (errorIs<OperationCancelled>(failure)) {
        // The session changed while the request ran; the backend may still have carried it out.
        if (receipt->confirmed && accountID) {
            if (sessionAccountID(m_state) == accountID)
                apply(AuthSessionState::signedOut());
            if (relay)
                relay->reportAccountDeleted(*accountID);
            setBusy(false);
            co_return true;
        }
        setBusy(false);
        co_return false;
    }
    if (isAuthError(failure, AuthError::Kind::sessionExpired)) {
        apply(AuthSessionState::signedOut());
        if (accountID && m_accountsReportedDeleted.contains(*accountID)) {
            setBusy(false);
            co_return true;
        }
        setErrorMessage(sessionMessageDeletionSessionEnded());
        setBusy(false);
        co_return false;
    }
    presentFailure(failure);
    setBusy(false);
    co_return false;
}

void AuthSessionController::handleAccountDeletedElsewhere(const CredentialSession &credential)
{
    std::optional<QString> accountID = credential.tokens.accountID;
    if (!accountID && m_signedInCredential && m_signedInCredential->epoch == credential.epoch)
        accountID = sessionAccountID(m_state);
    if (!accountID)
        return;
    m_accountsReportedDeleted.insert(*accountID);
    if (sessionAccountID(m_state) == accountID) {
        cancelBrowserSignIn();
        apply(AuthSessionState::signedOut());
    }
    if (m_parts.credentialBridge)
        m_parts.credentialBridge->reportAccountDeleted(*accountID);
}

void AuthSessionController::handleSessionExpired(const CredentialSession &credential)
{
    if (!m_signedInCredential || m_signedInCredential->epoch != credential.epoch)
        return;
    apply(AuthSessionState::signedOut());
}

void AuthSessionController::presentFailure(const std::exception_ptr &failure)
{
    if (isAuthError(failure, AuthError::Kind::sessionExpired)) {
        apply(AuthSessionState::signedOut());
        return;
    }
    setErrorMessage(errorText(failure));
}

QString AuthSessionController::errorText(const std::exception_ptr &failure)
{
    const QString otherwise = QStringLiteral("Something went wrong. Please try again.");
    try {
        std::rethrow_exception(failure);
    } catch (const BrowserSignInError &error) {
        switch (error.kind()) {
        case BrowserSignInError::Kind::callbackUnavailable:
            return QStringLiteral("Couldn't receive the browser's sign-in response. Please try again.");
        case BrowserSignInError::Kind::browserUnavailable:
            return QStringLiteral("Couldn't open your default browser. Please try again.");
        case BrowserSignInError::Kind::timedOut:
            return QStringLiteral("Browser sign-in expired. Start sign-in again.");
        case BrowserSignInError::Kind::providerFailed:
        case BrowserSignInError::Kind::randomUnavailable:
            return QStringLiteral("Browser sign-in didn't complete. Please try again.");
        }
        return otherwise;
    } catch (const AuthError &error) {
        return authErrorSentence(error);
    } catch (...) {
        return otherwise;
    }
}

void AuthSessionController::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    emit changed();
}

void AuthSessionController::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit changed();
}

} // namespace tavrel
