/*
 * Keeps conflicts, rejected items and a record of performed resolutions in plain lists, and runs
 * resolve() against them as a coroutine. A conflict enters through addConflict(), is read by the
 * summary and detail calls, and leaves when resolve() succeeds. While holding is on, resolve()
 * parks its coroutine handle in m_held, and releaseHeldResolutions() resumes it from there.
 */
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"

namespace tavrel {

InMemorySyncConflictRepository::InMemorySyncConflictRepository(QSet<ConflictResolution> enabled)
    : m_enabled(std::move(enabled))
{
}

void InMemorySyncConflictRepository::addConflict(SyncConflictDetail detail)
{
    // Set ahead of both paths below, so a replacement carries the enabled set as well; it also
    // keeps the old entry's place in the list.
    detail.summary.enabledResolutions = m_enabled;
    for (SyncConflictDetail &held : m_conflicts) {
        if (held.id() == detail.id()) {
            held = std::move(detail);
            return;
        }
    }
    m_conflicts.append(std::move(detail));
}

void InMemorySyncConflictRepository::addIssue(SyncIssueSummary issue) { m_issues.append(std::move(issue)); }

void InMemorySyncConflictRepository::releaseHeldResolutions()
{
    m_holds = false;
    // The handles are moved out first, since a resumed coroutine can run code that holds and
    // queues again; the loop then still walks an unchanged list.
    std::vector<std::coroutine_handle<>> held;
    held.swap(m_held);
    for (std::coroutine_handle<> handle : held)
        handle.resume();
}

QList<SyncConflictSummary> InMemorySyncConflictRepository::conflictSummaries() const
{
    QList<SyncConflictSummary> summaries;
    summaries.reserve(m_conflicts.size());
    for (const SyncConflictDetail &detail : m_conflicts)
        summaries.append(detail.summary);
    return summaries;
}

QList<SyncIssueSummary> InMemorySyncConflictRepository::issueSummaries() const { return m_issues; }

std::optional<SyncConflictDetail> InMemorySyncConflictRepository::conflictDetail(const QUuid &conflictID) const
{
    for (const SyncConflictDetail &detail : m_conflicts)
        if (detail.id() == conflictID)
            return detail;
    return std::nullopt;
}

QCoro::Task<void> InMemorySyncConflictRepository::resolve(QUuid conflictID, ConflictResolution resolution)
{
    ++m_resolveCalls;
    if (m_holds)
        co_await HeldResolution{this};
    // The checks come after the wait, so a failure set or a conflict removed in the meantime
    // counts at release.
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (!m_enabled.contains(resolution))
        throw SyncConflictError::resolutionUnavailable(resolution);
    const std::optional<SyncConflictDetail> detail = conflictDetail(conflictID);
    if (!detail)
        throw SyncConflictError::notFound();
    // saveCopy needs both sides, keepLocal only the local one and takeServer only the remote one.
    const bool needsRemote = resolution != ConflictResolution::keepLocal;
    const bool needsLocal = resolution != ConflictResolution::takeServer;
    if (needsRemote && !detail->remote)
        throw SyncConflictError::remoteSnapshotUnavailable();
    if (needsLocal && !detail->local)
        throw SyncConflictError::localSnapshotUnavailable();
    m_conflicts.removeIf([&conflictID](const SyncConflictDetail &held) { return held.id() == conflictID; });
    m_performed.append({conflictID, resolution});
}

} // namespace tavrel
