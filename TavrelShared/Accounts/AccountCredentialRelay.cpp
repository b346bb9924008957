#include "Accounts/AccountCredentialRelay.h"

namespace tavrel {

void AccountCredentialRelay::setOnAccountSelected(AccountCallback callback)
{
    std::scoped_lock guard(m_lock);
    m_onAccountSelected = std::move(callback);
}

void AccountCredentialRelay::setOnCredentialsChanged(ChangeCallback callback)
{
    std::scoped_lock guard(m_lock);
    m_onCredentialsChanged = std::move(callback);
}

void AccountCredentialRelay::setOnAccountDeleted(AccountCallback callback)
{
    std::scoped_lock guard(m_lock);
    m_onAccountDeleted = std::move(callback);
}

void AccountCredentialRelay::setOnAccountDeletionRequested(AccountCallback callback)
{
    std::scoped_lock guard(m_lock);
    m_onAccountDeletionRequested = std::move(callback);
}

std::optional<AccountCredentialRelay::AccountCredential> AccountCredentialRelay::currentAccountCredential() const
{
    std::scoped_lock guard(m_lock);
    if (!m_accountID || !m_credential)
        return std::nullopt;
    return AccountCredential{*m_accountID, *m_credential};
}

bool AccountCredentialRelay::update(const AuthSessionState &state, const std::optional<CredentialSession> &credential)
{
    std::scoped_lock operation(m_operationLock);
    std::optional<CredentialSession> previous;
    {
        std::scoped_lock guard(m_lock);
        previous = m_credential;
    }

    bool taken = true;
    if (!state.isSignedIn() || !state.account()) {
        // A credential handed with a state that is not signed in belongs to no account: dropped.
        std::scoped_lock guard(m_lock);
        m_accountID.reset();
        m_credential.reset();
    } else {
        const QString accountID = state.account()->id;
        AccountCallback select;
        {
            std::scoped_lock guard(m_lock);
            m_accountID.reset();
            m_credential.reset();
            select = m_onAccountSelected;
        }
        taken = select && select(accountID);
        if (taken) {
            std::scoped_lock guard(m_lock);
            m_accountID = accountID;
            m_credential = credential;
        }
    }
    notifyIfCredentialChanged(previous);
    return taken;
}

void AccountCredentialRelay::notifyIfCredentialChanged(const std::optional<CredentialSession> &previous)
{
    std::optional<CredentialSession> current;
    ChangeCallback changed;
    {
        std::scoped_lock guard(m_lock);
        current = m_credential;
        changed = m_onCredentialsChanged;
    }
    // Tokens are not compared: a refresh within an epoch is the same session.
    const bool same = (!previous && !current) || (previous && current && previous->isSameSession(*current));
    if (!same && changed)
        changed();
}

void AccountCredentialRelay::reportAccountDeleted(const QString &accountID)
{
    report(&AccountCredentialRelay::m_onAccountDeleted, accountID);
}

void AccountCredentialRelay::reportAccountDeletionRequested(const QString &accountID)
{
    report(&AccountCredentialRelay::m_onAccountDeletionRequested, accountID);
}

void AccountCredentialRelay::report(AccountCallback AccountCredentialRelay::*callback, const QString &accountID)
{
    std::scoped_lock operation(m_operationLock);
    AccountCallback call;
    {
        std::scoped_lock guard(m_lock);
        call = this->*callback;
    }
    // The answer is not used: what the container does with it is its own.
    if (call)
        (void)call(accountID);
}

} // namespace tavrel
