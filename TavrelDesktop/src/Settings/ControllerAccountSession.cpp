/*
 * Translates the session controller's state into the plain strings and flags of the settings
 * panel, and passes the panel's requests on as coroutines. Nothing is cached: each getter asks the
 * controller again, and its change signal is relayed to make the panel read anew.
 */
#include "Settings/ControllerAccountSession.h"

#include "Accounts/AuthSessionController.h"

#include <QCoro/QCoroTask>

namespace tavrel {

ControllerAccountSession::ControllerAccountSession(AuthSessionController &controller, QObject *parent)
    : AccountSession(parent), m_controller(&controller)
{
    connect(&controller, &AuthSessionController::changed, this, &AccountSession::changed);
}

QString ControllerAccountSession::state() const
{
    // The guarded pointer turns null once the controller is destroyed; the session then reads as
    // signed out.
    if (!m_controller)
        return QStringLiteral("signedOut");
    const AuthSessionState &state = m_controller->state();
    // An account decides first; whatever is neither signed in nor restoring counts as signed out.
    if (state.account())
        return QStringLiteral("signedIn");
    if (state == AuthSessionState::restoring())
        return QStringLiteral("restoring");
    return QStringLiteral("signedOut");
}

QString ControllerAccountSession::email() const
{
    if (!m_controller)
        return {};
    const std::optional<Account> account = m_controller->state().account();
    // Two things may be absent here, the account and its address, and both end as an empty string.
    return account && account->email ? *account->email : QString();
}

bool ControllerAccountSession::isBusy() const { return m_controller && m_controller->isBusy(); }

bool ControllerAccountSession::isWaitingForBrowser() const
{
    return m_controller && m_controller->isBrowserSignInRunning();
}

QString ControllerAccountSession::errorMessage() const
{
    return m_controller ? m_controller->errorMessage().value_or(QString()) : QString();
}

bool ControllerAccountSession::keepsSessionForThisRunOnly() const
{
    return m_controller && m_controller->keepsSessionForThisRunOnly();
}

void ControllerAccountSession::signInWithBrowser(const QString &provider)
{
    // Stays empty for an unknown provider name, and the request is then dropped.
    std::optional<BrowserSignInProvider> chosen;
    if (provider == QStringLiteral("apple"))
        chosen = BrowserSignInProvider::apple;
    else if (provider == QStringLiteral("google"))
        chosen = BrowserSignInProvider::google;
    if (!chosen || !m_controller)
        return;
    // The empty callback discards the task's completion, as the panel learns the outcome through
    // the relayed change signal. This object is the context, so the callback is not run after its
    // destruction.
    QCoro::connect(m_controller->signInWithBrowser(*chosen), this, [] {});
}

void ControllerAccountSession::cancelBrowserSignIn()
{
    if (m_controller)
        m_controller->cancelBrowserSignIn();
}

void ControllerAccountSession::signOut()
{
    if (m_controller)
        QCoro::connect(m_controller->signOut(), this, [] {});
}

void ControllerAccountSession::deleteAccount()
{
    // This task yields a bool, which the callback has to accept even though it is not used.
    if (m_controller)
        QCoro::connect(m_controller->deleteAccount(), this, [](bool) {});
}

} // namespace tavrel
