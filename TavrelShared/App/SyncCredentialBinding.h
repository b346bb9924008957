#pragma once

// What the account side's credential relay calls when accounts come and go, bound to the data-scope
// provider of the opened library: choosing an account selects its scope, a deletion request is recorded,
// a confirmed deletion keeps or removes the account's rows, and a credential change renews the scope
// epoch so that sync work begun under the previous credential is dropped. Main thread only.

#include "ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tavrel {

class LocalDataScopeProvider;

// The relay's four callbacks, set once.
struct SyncCredentialCallbacks {
    std::function<bool(const QString &accountID)> onAccountSelected;
    std::function<bool(const QString &accountID)> onAccountDeleted;
    std::function<bool(const QString &accountID)> onAccountDeletionRequested;
    std::function<void()> onCredentialsChanged;
};

class SyncCredentialBinding {
public:
    using Clock = std::function<QDateTime()>;

    // Deletion requests are written through `context` (the main context). `onScopeChanged`, when given,
    // is called on the main thread's event loop after a selection changed the selected scope. The
    // provider outlives the binding.
    SyncCredentialBinding(LocalDataScopeProvider &provider, store::ModelContext context, Clock now,
                          std::function<void()> onScopeChanged = {});

    // Completes every confirmed pending deletion, withdraws an unconfirmed one of this account, and
    // selects the account's scope. False after a store failure, the selection then unchanged.
    bool accountSelected(const QString &accountID);
    // Records the confirmation and keeps or removes the account's rows (the provider's completion).
    bool accountDeleted(const QString &accountID);
    // A pending deletion row for the account: inserted when it has none (requested now, not confirmed),
    // an existing one kept as it is (its first request time stays). Saves once; false after a rollback.
    bool recordAccountDeletionRequest(const QString &accountID);
    void credentialsChanged();

    // The four callbacks over this binding, which must outlive them.
    [[nodiscard]] SyncCredentialCallbacks callbacks();

private:
    LocalDataScopeProvider &m_provider;
    store::ModelContext m_context;
    Clock m_now;
    std::function<void()> m_onScopeChanged;
};

} // namespace tavrel
