#pragma once

// Between the conflicts sheet's view models and the conflict store: the conflicts and rejected items of
// the selected data scope, one conflict with both sides, and the resolution of one conflict.

#include "Sync/Conflicts/SyncConflictVocabulary.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QUuid>

#include <optional>

namespace tavrel {

class SyncConflictRepository {
public:
    virtual ~SyncConflictRepository() = default;

    // Never fail; empty when there are none.
    [[nodiscard]] virtual QList<SyncConflictSummary> conflictSummaries() const = 0;
    // Oldest first.
    [[nodiscard]] virtual QList<SyncIssueSummary> issueSummaries() const = 0;
    // None when the selected scope has no conflict with the id.
    [[nodiscard]] virtual std::optional<SyncConflictDetail> conflictDetail(const QUuid &conflictID) const = 0;
    // Throws a SyncConflictError, a cancellation when the selected scope changes meanwhile, or the store's
    // error; a failed call saves nothing. After success the conflict is no longer listed or found.
    virtual QCoro::Task<void> resolve(QUuid conflictID, ConflictResolution resolution) = 0;
};

} // namespace tavrel
