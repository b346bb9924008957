#pragma once

// The conflict store's twin: conflicts and rejected items held in memory in the order they were added.
// It keeps the store's rules (the enabled set, notFound, the sides a resolution needs, removal on
// success); tests can make the next resolutions fail or hold them open until they are released.

#include "Sync/Conflicts/SyncConflictRepository.h"

#include <QList>

#include <coroutine>
#include <exception>
#include <vector>

namespace tavrel {

class InMemorySyncConflictRepository final : public SyncConflictRepository {
public:
    explicit InMemorySyncConflictRepository(QSet<ConflictResolution> enabled = SyncConflictRollout::enabledResolutions());

    // Adds the conflict with the twin's enabled set in its summary (a conflict of the same id is replaced).
    void addConflict(SyncConflictDetail detail);
    void addIssue(SyncIssueSummary issue);

    // Every later resolution fails with this error until cleared (a null pointer).
    void failResolutions(std::exception_ptr error) { m_failure = std::move(error); }
    // Every later resolution waits until releaseHeldResolutions() (holding stays on until it is).
    void holdResolutions(bool hold) { m_holds = hold; }
    void releaseHeldResolutions();

    [[nodiscard]] int resolveCalls() const { return m_resolveCalls; }
    [[nodiscard]] int heldResolutions() const { return int(m_held.size()); }
    [[nodiscard]] const QList<std::pair<QUuid, ConflictResolution>> &performed() const { return m_performed; }

    [[nodiscard]] QList<SyncConflictSummary> conflictSummaries() const override;
    [[nodiscard]] QList<SyncIssueSummary> issueSummaries() const override;
    [[nodiscard]] std::optional<SyncConflictDetail> conflictDetail(const QUuid &conflictID) const override;
    QCoro::Task<void> resolve(QUuid conflictID, ConflictResolution resolution) override;

private:
    struct HeldResolution {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { twin->m_held.push_back(handle); }
        void await_resume() const noexcept {}
        InMemorySyncConflictRepository *twin;
    };

    QSet<ConflictResolution> m_enabled;
    QList<SyncConflictDetail> m_conflicts;
    QList<SyncIssueSummary> m_issues;
    std::exception_ptr m_failure;
    bool m_holds = false;
    std::vector<std::coroutine_handle<>> m_held;
    int m_resolveCalls = 0;
    QList<std::pair<QUuid, ConflictResolution>> m_performed;
};

} // namespace tavrel
