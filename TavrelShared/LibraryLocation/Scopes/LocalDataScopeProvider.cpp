/*
 * Keeps the selected scope and its epoch behind one mutex, and writes the registry rows that
 * record which scope is active. Readers copy the values out under the lock, while the setters swap
 * them under the lock and run the callback after releasing it. Activating a registry row saves the
 * store but leaves the selection alone, so a caller selects the scope as a separate step.
 */
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"

#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"

#include "LibraryLocation/Scopes/ScopeWork.h"

namespace tavrel {

using namespace persistence;

Q_LOGGING_CATEGORY(scopeProviderLog, "library.scopes")

void rollBackScopeWork(store::ModelContext &context)
{
    // Called from catch blocks that go on to answer false or carry on; an exception leaving here
    // would replace that answer.
    try {
        context.rollback();
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Rolling back a scope operation failed:" << error.what();
    }
}

LocalDataScopeProvider::LocalDataScopeProvider(LocalDataScope selected, std::optional<store::ModelContext> context)
    : m_context(std::move(context))
    , m_selected(std::move(selected))
    , m_epoch(PersonalSyncScopeEpoch::fresh())
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

LocalDataScope LocalDataScopeProvider::currentScope() const
{
    std::lock_guard hold(m_lock);
    return m_selected;
}

LocalDataScopeProvider::SyncScopeSnapshot LocalDataScopeProvider::syncSnapshot() const
{
    // Scope and epoch are copied in one hold, so a snapshot cannot pair a new scope with the epoch
    // of the earlier one.
    std::lock_guard hold(m_lock);
    return {m_selected, m_epoch, m_selected.awaitsOwnershipDecision()};
}

QString LocalDataScopeProvider::selectedScopeId() const
{
    std::lock_guard hold(m_lock);
    return m_selected.rawValue();
}

void LocalDataScopeProvider::setSelected(const LocalDataScope &scope)
{
    std::function<void()> changed;
    {
        std::lock_guard hold(m_lock);
        // Selecting the same scope again also skips the callback, so work already running for it
        // goes on.
        if (scope == m_selected)
            return;
        m_selected = scope;
        m_epoch = PersonalSyncScopeEpoch::fresh();
        // Copied under the lock but called after it is released: the mutex is not recursive, so a
        // callback that reads currentScope() or syncSnapshot() would otherwise deadlock.
        changed = m_onEpochChanged;
    }
    if (changed)
        changed();
}

void LocalDataScopeProvider::renewEpoch()
{
    std::function<void()> changed;
    {
        std::lock_guard hold(m_lock);
        // The scope stays the same, yet snapshots taken earlier now differ from a new one, so
        // results begun under the old credential are dropped.
        m_epoch = PersonalSyncScopeEpoch::fresh();
        changed = m_onEpochChanged;
    }
    if (changed)
        changed();
}

void LocalDataScopeProvider::setOnEpochChanged(std::function<void()> callback)
{
    std::lock_guard hold(m_lock);
    m_onEpochChanged = std::move(callback);
}

bool LocalDataScopeProvider::activateScopeRow(const LocalDataScope &scope)
{
    if (!m_context)
        return true;
    store::ModelContext &context = *m_context;
    try {
        markOnlyActiveScopeRow(context, scope.rawValue(), m_now());
        context.save();
        return true;
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Activating the registry row of" << scope.rawValue() << "failed:" << error.what();
        rollBackScopeWork(context);
        return false;
    }
}

void LocalDataScopeProvider::markOnlyActiveScopeRow(store::ModelContext &context, const QString &scopeId,
                                                    const QDateTime &createdAt)
{
    PersistedLocalDataScope match;
    for (auto &row : fetchAll<PersistedLocalDataScope>(context)) {
        // Only the first row with this id is the match. A duplicate falls through to the other
        // branch: with active rows A, A and B and scopeId A, the first A stays active and the
        // other two are switched off.
        if (!match && row.scopeId() == scopeId)
            match = row;
        else if (row.isActive())
            row.setIsActive(false);
    }
    if (match) {
        // An existing row keeps its state and creation time.
        if (!match.isActive())
            match.setIsActive(true);
        return;
    }
    // Inserted without a save; the caller saves it together with the rows deactivated above.
    auto row = PersistedLocalDataScope::create(context.schema());
    row.setScopeId(scopeId);
    row.setCreatedAt(createdAt);
    row.setMigrationStateRaw(QStringLiteral("complete"));
    row.setIsActive(true);
    context.insert(row.record());
}

QString LocalDataScopeProvider::studyPlanKey(const PersistedDeckStudyPlan &row, const QString &scope)
{
    // The scope comes from the argument, not from the row, which may still carry its source
    // scope's id while it is being moved.
    return ScopedKeys::studyPlanKey(scope, row.deckId(), row.scopeKindRaw());
}

QString LocalDataScopeProvider::entityKey(const PersistedContentOutboxEntry &row, const QString &scope)
{
    return ScopedKeys::scopedEntityKey(scope, row.kind(), row.entityId());
}

QString LocalDataScopeProvider::entityKey(const PersistedKnownRevision &row, const QString &scope)
{
    return ScopedKeys::scopedEntityKey(scope, row.kind(), row.entityId());
}

QString LocalDataScopeProvider::entityKey(const PersistedSyncConflict &row, const QString &scope)
{
    return ScopedKeys::scopedEntityKey(scope, row.kind(), row.entityId());
}

QString LocalDataScopeProvider::entityKey(const PersistedSyncIssue &row, const QString &scope)
{
    return ScopedKeys::scopedEntityKey(scope, row.kind(), row.entityId());
}

} // namespace tavrel
