#include "AccountServices.h"

namespace tavrel {

AccountSession::~AccountSession() = default;
SyncStatusSource::~SyncStatusSource() = default;

void InMemoryAccountSession::signInWithBrowser(const QString &provider)
{
    if (m_busy || m_state != QStringLiteral("signedOut"))
        return;
    if (provider != QStringLiteral("apple") && provider != QStringLiteral("google"))
        return;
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
    m_state = state;
    m_email = email;
    m_busy = busy;
    m_waiting = waiting;
    m_error = error;
    emit changed();
}

} // namespace tavrel
