#pragma once

// The status and the sync dates of the selected scope over the object store: the scope's epoch and
// ownership flag, the counters read from its outboxes, journal, conflicts and issues, and the last
// sync and cooldown dates in its sync state row. The readers never insert a row; a date that cannot
// be saved is rolled back and simply not kept.

#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Scope/StoredSyncScope.h"

#include <functional>

namespace tavrel {

class StoredSyncStatus final : public StoredSyncScope, public SyncStatusPersistence {
public:
    explicit StoredSyncStatus(StoredSyncScope scope);

    [[nodiscard]] PersonalSyncScopeEpoch scopeEpoch() const override;
    [[nodiscard]] bool awaitsOwnershipDecision() const override;
    // Throws the store's error when one of its reads fails (never counts a failed read as nothing).
    [[nodiscard]] SyncPersistenceStatus status() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override;
    void setLastSyncedAt(const QDateTime &date) override;
    void setNextAllowedAt(const std::optional<QDateTime> &date) override;
    [[nodiscard]] std::optional<QDateTime> nextAllowedAt() const override;

private:
    void writeSyncDate(const std::function<void(persistence::PersistedSyncState &)> &write);
};

} // namespace tavrel
