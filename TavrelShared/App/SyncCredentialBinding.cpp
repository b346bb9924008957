/*
 * Turns account events into calls on the data-scope provider, and writes deletion requests itself
 * through its own context. A request leaves a pending row; a later confirmation or account
 * selection has the provider complete or clear it. The relay reaches all of this through the four
 * functions made by callbacks(), which return the success of the three account steps as a bool.
 */
#include "App/SyncCredentialBinding.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace tavrel {

Q_LOGGING_CATEGORY(lcCredentialBinding, "app.credentials")

SyncCredentialBinding::SyncCredentialBinding(LocalDataScopeProvider &provider, store::ModelContext context, Clock now,
                                             std::function<void()> onScopeChanged)
    : m_provider(provider), m_context(std::move(context)), m_now(std::move(now)),
      m_onScopeChanged(std::move(onScopeChanged))
{
}

bool SyncCredentialBinding::accountSelected(const QString &accountID)
{
    // A deletion confirmed while another account was signed in is finished before the selection moves
    // rows, so the deleted account's rows are not merged into the new one.
    for (const auto &pending : m_provider.pendingAccountDeletions()) {
        // Unconfirmed requests of other accounts stay pending; only the selected account's own
        // request is cleared below.
        if (pending.confirmed)
            m_provider.completeAccountDeletion(pending.accountID);
    }
    m_provider.clearAccountDeletion(accountID);

    const QString before = m_provider.currentScope().rawValue();
    const bool selected = m_provider.selectAccount(accountID);
    // The scope's raw value decides, not the result of the selection: choosing the account already
    // selected posts nothing. The zero timer defers the callback to the event loop, so it runs
    // after this function has returned to its caller.
    if (m_onScopeChanged && m_provider.currentScope().rawValue() != before)
        QTimer::singleShot(0, QCoreApplication::instance(), m_onScopeChanged);
    return selected;
}

bool SyncCredentialBinding::accountDeleted(const QString &accountID)
{
    return m_provider.completeAccountDeletion(accountID);
}

bool SyncCredentialBinding::recordAccountDeletionRequest(const QString &accountID)
{
    // Lookup, insert and save share one try block, so a failure in any of them ends in the
    // rollback. Without it, a row whose save failed would stay in the context and could be written
    // by a later save, although the caller was told false.
    try {
        if (!LocalDataScopeProvider::accountDeletionRow(accountID, m_context))
            m_context.insert(persistence::initAccountDeletion(m_context.schema(), accountID, m_now(), std::nullopt).record());
        m_context.save();
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcCredentialBinding) << "Recording an account deletion request failed:" << error.what();
        m_context.rollback();
        return false;
    }
}

void SyncCredentialBinding::credentialsChanged()
{
    m_provider.renewEpoch();
}

SyncCredentialCallbacks SyncCredentialBinding::callbacks()
{
    SyncCredentialCallbacks made;
    made.onAccountSelected = [this](const QString &accountID) { return accountSelected(accountID); };
    made.onAccountDeleted = [this](const QString &accountID) { return accountDeleted(accountID); };
    made.onAccountDeletionRequested = [this](const QString &accountID) {
        return recordAccountDeletionRequest(accountID);
    };
    made.onCredentialsChanged = [this] { credentialsChanged(); };
    return made;
}

} // namespace tavrel
