/*
 * Follows a browser sign-in from the button press until the session is signed in, then asks for
 * one sync. Starting arms the follower, each change signal of the session runs it again, and
 * success or a return to idle disarms it. The in-memory session beside it counts requests and
 * publishes values through one setter.
 */
#include "AccountServices.h"

namespace tavrel {

AccountSession::~AccountSession() = default;
SyncStatusSource::~SyncStatusSource() = default;

BrowserSignIn::BrowserSignIn(QObject *parent) : QObject(parent) {}

void BrowserSignIn::setSession(AccountSession *session)
{
    // Setting the same session again must not drop a sign-in that is being followed.
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    m_following = false;
    if (m_session)
        connect(m_session, &AccountSession::changed, this, &BrowserSignIn::follow);
    emit inputsChanged();
}

void BrowserSignIn::setSessionObject(QObject *session)
{
    setSession(qobject_cast<AccountSession *>(session));
}

void BrowserSignIn::setSyncStatusObject(QObject *syncStatus)
{
    m_syncStatus = qobject_cast<SyncStatusSource *>(syncStatus);
    emit inputsChanged();
}

void BrowserSignIn::start(const QString &provider)
{
    if (!m_session)
        return;
    // The session ignores a sign-in while busy or unless signed out; such a press is not followed.
    const bool accepted = !m_session->isBusy() && m_session->state() == QStringLiteral("signedOut");
    // Judged and stored before the request, because the session may signal a change during the
    // call and so run the follower at once.
    m_following = accepted;
    m_sawBusy = false;
    m_session->signInWithBrowser(provider);
    follow();
}

void BrowserSignIn::follow()
{
    if (!m_following || !m_session)
        return;
    if (m_session->state() == QStringLiteral("signedIn")) {
        // Cleared before the sync request, so a change signal raised by it cannot ask for a second
        // sync.
        m_following = false;
        if (m_syncStatus)
            m_syncStatus->syncNow();
        return;
    }
    // Idle and signed out before any busy phase means the sign-in has not begun yet, so following
    // goes on.
    if (m_session->isBusy()) {
        m_sawBusy = true;
        return;
    }
    // Busy, then idle and still signed out: the sign-in was cancelled or failed.
    if (m_sawBusy)
        m_following = false;
}

void InMemoryAccountSession::signInWithBrowser(const QString &provider)
{
    if (m_busy || m_state != QStringLiteral("signedOut"))
        return;
    if (provider != QStringLiteral("apple") && provider != QStringLiteral("google"))
        return;
    // Only the counter moves; the state stays signed out and no change is signalled.
    ++signInRequests;
}

void InMemoryAccountSession::cancelBrowserSignIn()
{
    if (!m_waiting)
        return;
    // Cancelling leaves the session signed out without a message.
    setPublished(m_state, m_email, false, false, {});
}

void InMemoryAccountSession::signOut()
{
    // Counted even when nobody is signed in, though only a signed-in session changes state.
    ++signOutRequests;
    if (m_state == QStringLiteral("signedIn"))
        setPublished(QStringLiteral("signedOut"), {}, false, false, {});
}

void InMemoryAccountSession::deleteAccount()
{
    ++deleteRequests;
    if (m_state == QStringLiteral("signedIn"))
        setPublished(QStringLiteral("signedOut"), {}, false, false, {});
}

void InMemoryAccountSession::setPublished(const QString &state, const QString &email, bool busy, bool waiting,
                                          const QString &error)
{
    // All five values are in place before the single signal, so listeners never read a mixture of
    // old and new.
    m_state = state;
    m_email = email;
    m_busy = busy;
    m_waiting = waiting;
    m_error = error;
    emit changed();
}

void InMemoryAccountSession::setKeepsSessionForThisRunOnly(bool runOnly)
{
    m_runOnly = runOnly;
    emit changed();
}

} // namespace tavrel
