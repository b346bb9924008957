#pragma once

// Carries the selected account and its credential session from the session controller (main thread)
// to the sync side (any thread), and tells the container when an account is selected, when the
// credentials change, and when an account is deleted or its deletion is asked for.
//
// Two locks, always in this order: the operation lock serialises whole updates and reports with their
// callbacks; the field lock guards single reads and writes and is never held while a callback runs.
// A callback must not call update or a report of the same relay: it would wait for itself. Readers of
// currentAccountCredential take only the field lock, so during an update's selection callback they see
// no selected account.

#include "Accounts/CredentialSession.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace tavrel {

class AccountCredentialRelay {
public:
    struct AccountCredential {
        QString accountID;
        CredentialSession credential;

        friend bool operator==(const AccountCredential &, const AccountCredential &) = default;
    };

    using AccountCallback = std::function<bool(const QString &accountID)>;
    using ChangeCallback = std::function<void()>;

    // Set once by the container before the first update.
    void setOnAccountSelected(AccountCallback callback);
    void setOnCredentialsChanged(ChangeCallback callback);
    void setOnAccountDeleted(AccountCallback callback);
    void setOnAccountDeletionRequested(AccountCallback callback);

    // The selected account and its credential session, or nothing. Safe from any thread; never waits
    // for an update in progress.
    [[nodiscard]] std::optional<AccountCredential> currentAccountCredential() const;

    // Applies the controller's new state with its credential session (absent unless signed in). False
    // when a signed-in account was refused (or nobody is there to select it): the relay then holds no
    // account. A change of credential session (another epoch, or one present and one absent) is told
    // to onCredentialsChanged once the state is applied.
    bool update(const AuthSessionState &state, const std::optional<CredentialSession> &credential);

    // Hand the news on to onAccountDeleted / onAccountDeletionRequested; nothing without a callback.
    void reportAccountDeleted(const QString &accountID);
    void reportAccountDeletionRequested(const QString &accountID);

private:
    void notifyIfCredentialChanged(const std::optional<CredentialSession> &previous);
    void report(AccountCallback AccountCredentialRelay::*callback, const QString &accountID);

    std::mutex m_operationLock;
    mutable std::mutex m_lock;
    std::optional<QString> m_accountID;
    std::optional<CredentialSession> m_credential;
    AccountCallback m_onAccountSelected;
    ChangeCallback m_onCredentialsChanged;
    AccountCallback m_onAccountDeleted;
    AccountCallback m_onAccountDeletionRequested;
};

} // namespace tavrel
