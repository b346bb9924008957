// Account scopes: selection, reconciliation, adoption of whole scopes and account deletion.

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"

#include "Persistence/Models/RecordLookup.h"

#include "LibraryLocation/Scopes/ScopeWork.h"

#include <algorithm>

namespace tavrel {

using namespace persistence;

namespace {

void deleteRegistryRows(store::ModelContext &context, const QString &scopeId)
{
    // Removes duplicates of the id too, and leaves the save to the caller, so the registry row
    // goes in the same save as the scope's moved rows.
    for (const auto &row : fetchAll<PersistedLocalDataScope>(
             context, where<PersistedLocalDataScope>(PersistedLocalDataScope::Property::scopeId, scopeId)))
        context.remove(row.record());
}

// Until the staging settles it, the target's registry row reads "migrating": the next open then
// stages its rows again, so a staging that fails after the adoption is retried, never dropped.
void markAwaitingStaging(store::ModelContext &context, const QString &scopeId)
{
    for (auto row : fetchAll<PersistedLocalDataScope>(
             context, where<PersistedLocalDataScope>(PersistedLocalDataScope::Property::scopeId, scopeId)))
        row.setMigrationStateRaw(QStringLiteral("migrating"));
}

// The stored scope ids plus `also`, minus `without`, as scopes.
std::vector<LocalDataScope> sourceScopes(const QSet<QString> &stored, const LocalDataScope &also, const LocalDataScope &without)
{
    // `also` is added because a selected scope without rows is not among the stored ids, though
    // its registry row must still go. `without` is taken out last, so the target is never its own
    // source: stored {A, B}, also A, without B gives {A}.
    QSet<QString> ids = stored;
    ids.insert(also.rawValue());
    ids.remove(without.rawValue());
    std::vector<LocalDataScope> sources;
    // An id that does not parse as a scope is skipped, and its rows stay where they are.
    for (const QString &id : std::as_const(ids))
        if (auto scope = LocalDataScope::fromRawValue(id))
            sources.push_back(std::move(*scope));
    return sources;
}

} // namespace

bool LocalDataScopeProvider::selectAccount(const QString &accountId)
{
    const LocalDataScope account = LocalDataScope::account(accountId);
    if (currentScope() == account)
        return true;
    if (!m_context) {
        setSelected(account);
        return true;
    }
    // This is a save of its own, made before any row moves, so the rollback below does not undo
    // it.
    if (!activateScopeRow(account))
        return false;
    store::ModelContext &context = *m_context;
    try {
        const QSet<QString> stored = storedScopes(context);
        // The scope being left is passed as a source even when it holds no rows, so that its
        // registry row is removed as well.
        adoptScopes(sourceScopes(stored, currentScope(), account), account);
        return true;
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Selecting the scope of an account failed:" << error.what();
        rollBackScopeWork(context);
        return false;
    }
}

bool LocalDataScopeProvider::reconcileStoredScopes()
{
    if (!m_context)
        return true;
    store::ModelContext &context = *m_context;
    const LocalDataScope selected = currentScope();
    try {
        QSet<QString> others = storedScopes(context);
        others.remove(selected.rawValue());
        // With one settled scope there is nothing to write and the epoch stays. A scope awaiting
        // an ownership decision goes on even when it is alone, because its rows may have to move
        // into a fresh signed-out scope.
        if (others.isEmpty() && !selected.awaitsOwnershipDecision())
            return true;
        const LocalDataScope target = latestSyncedAccountScope(selected, others, context);
        // `others` lacks the selected scope, so it is added back as a source unless it is the
        // target. With signed-out S selected and account A stored, the target is A and the only
        // source is S.
        adoptScopes(sourceScopes(others, selected, target), target);
        return true;
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Gathering the stored scopes failed:" << error.what();
        rollBackScopeWork(context);
        return false;
    }
}

LocalDataScope LocalDataScopeProvider::latestSyncedAccountScope(const LocalDataScope &selected,
                                                                const QSet<QString> &others,
                                                                store::ModelContext &context)
{
    // A selected account wins whatever the sync dates of the others say.
    if (selected.isAccount())
        return selected;
    std::vector<LocalDataScope> candidates;
    for (const QString &id : others)
        if (auto scope = LocalDataScope::fromRawValue(id); scope && scope->isAccount())
            candidates.push_back(std::move(*scope));
    if (candidates.empty())
        return selected.awaitsOwnershipDecision() ? LocalDataScope::anonymous(QUuid::createUuid()) : selected;

    QHash<QString, QDateTime> lastSynced;
    // A scope without a sync date gets no entry, and the lookup below then yields an invalid date.
    for (const auto &row : fetchAll<PersistedSyncState>(context))
        if (const auto at = row.lastSyncedAt())
            lastSynced.insert(row.scopeId(), *at);
    // The latest date wins (none is the distant past), then the raw value sorting last: the same
    // answer whatever order the candidates come in.
    const auto earlier = [&](const LocalDataScope &a, const LocalDataScope &b) {
        const QDateTime dateA = lastSynced.value(a.rawValue());
        const QDateTime dateB = lastSynced.value(b.rawValue());
        // Exactly one of the two has a date, and the one without counts as earlier. If A synced on
        // day 1, B on day 3 and C never, the order is C, A, B and B wins.
        if (dateA.isValid() != dateB.isValid())
            return !dateA.isValid();
        if (dateA != dateB)
            return dateA < dateB;
        return a.rawValue() < b.rawValue();
    };
    return *std::max_element(candidates.begin(), candidates.end(), earlier);
}

void LocalDataScopeProvider::adoptScopes(std::vector<LocalDataScope> sources, const LocalDataScope &target)
{
    if (!m_context) {
        // A pinned provider moves no rows.
        setSelected(target);
        return;
    }
    store::ModelContext &context = *m_context;
    // The order decides which duplicate survives, because the target's rows win collisions and an
    // adopted row counts as the target's for the next source. If a and b hold the same key, a's
    // row moves and b's gives way. The ids come from a hash set, whose order may vary between
    // runs.
    std::sort(sources.begin(), sources.end(),
              [](const LocalDataScope &a, const LocalDataScope &b) { return a.rawValue() < b.rawValue(); });
    for (const auto &source : sources) {
        // Detaching must come before the adoption: it finds the rows by the source's scope id,
        // which moved rows no longer carry.
        if (source.isAccount())
            detachSyncState(context, source.rawValue());
        adoptLibraryRows(context, source.rawValue(), target.rawValue());
        deleteRegistryRows(context, source.rawValue());
    }
    // With sources, the adoption has already made the target's registry row the active one;
    // without any, it has to be done here.
    if (sources.empty() && !activateScopeRow(target))
        throw SelectionNotSaved();
    // Written in the same save as the moved rows, so the store never holds adopted rows whose
    // pending staging is unrecorded. Without a staging step the state is left alone, as nothing
    // here would settle it.
    if (m_stageAdoptedRows)
        markAwaitingStaging(context, target.rawValue());
    // If this throws, the selection is still the earlier one and the caller rolls back. Selecting
    // first would point readers at a scope whose rows had not arrived.
    context.save();
    setSelected(target);
    stageAdoptedRows(target);
}

void LocalDataScopeProvider::stageAdoptedRows(const LocalDataScope &target)
{
    if (!m_stageAdoptedRows)
        return;
    store::ModelContext &context = *m_context;
    // The adoption is already saved at this point, so the rollback below reaches only what the
    // staging left unsaved.
    try {
        m_stageAdoptedRows(context, target, 100);
    } catch (const std::exception &error) {
        // The adoption and the new selection stand; the staging is tried again by the next open.
        qCWarning(scopeProviderLog) << "Staging the adopted rows failed:" << error.what();
        rollBackScopeWork(context);
    }
}

std::vector<LocalDataScopeProvider::PendingAccountDeletion> LocalDataScopeProvider::pendingAccountDeletions()
{
    if (!m_context)
        return {};
    try {
        std::vector<PendingAccountDeletion> pending;
        // A confirmed row is a deletion that still has to be finished, since completing one
        // removes its row in the final save.
        for (const auto &row : fetchAll<PersistedAccountDeletion>(
                 *m_context, {},
                 {{PersistedAccountDeletion::propertyName(PersistedAccountDeletion::Property::requestedAt), true}}))
            pending.push_back({row.accountId(), row.confirmedAt().has_value()});
        return pending;
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Reading the account deletions failed:" << error.what();
        return {};
    }
}

PersistedAccountDeletion LocalDataScopeProvider::accountDeletionRow(const QString &accountId, store::ModelContext &context)
{
    // Answers an empty row when there is no request, which callers test for; store errors pass
    // through.
    return fetchFirst<PersistedAccountDeletion>(
        context, where<PersistedAccountDeletion>(PersistedAccountDeletion::Property::accountId, accountId));
}

void LocalDataScopeProvider::clearAccountDeletion(const QString &accountId)
{
    if (!m_context)
        return;
    store::ModelContext &context = *m_context;
    try {
        const auto row = accountDeletionRow(accountId, context);
        // A confirmed request must stay, because a later start needs it to finish the deletion.
        if (!row || row.confirmedAt())
            return;
        context.remove(row.record());
        context.save();
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Withdrawing an account deletion failed:" << error.what();
        rollBackScopeWork(context);
    }
}

bool LocalDataScopeProvider::completeAccountDeletion(const QString &accountId)
{
    // Unlike selecting an account, this cannot succeed on a pinned provider: there are no rows it
    // could release.
    if (!m_context)
        return false;
    store::ModelContext &context = *m_context;
    const LocalDataScope deleted = LocalDataScope::account(accountId);

    // The confirmation is saved first, so a completion that fails later is finished at a later start.
    try {
        const QDateTime now = m_now();
        if (auto row = accountDeletionRow(accountId, context)) {
            // A retry keeps the date of the first confirmation.
            if (!row.confirmedAt())
                row.setConfirmedAt(now);
        } else {
            auto fresh = PersistedAccountDeletion::create(context.schema());
            fresh.setAccountId(accountId);
            fresh.setRequestedAt(now);
            fresh.setConfirmedAt(now);
            context.insert(fresh.record());
        }
        context.save();
    } catch (const std::exception &error) {
        // Not fatal: the deletion is still attempted below, and its own save decides the answer.
        qCWarning(scopeProviderLog) << "Recording an account deletion's confirmation failed:" << error.what();
        rollBackScopeWork(context);
    }

    std::optional<LocalDataScope> target;
    bool switchesSelection = false;
    try {
        const LocalDataScope selected = currentScope();
        // A fresh scope is needed here even if the account holds no rows, because the selection
        // has to leave the deleted account.
        if (selected == deleted) {
            target = LocalDataScope::anonymous(QUuid::createUuid());
            switchesSelection = true;
        } else if (scopeHasRows(context, deleted.rawValue())) {
            target = selected;
        } else {
            // No census class has rows for this scope, but the deletion covers one scoped class
            // more than the census, so leftovers go too.
            deleteScope(context, deleted);
        }
        if (target) {
            detachSyncState(context, deleted.rawValue());
            adoptLibraryRows(context, deleted.rawValue(), target->rawValue());
        }
        deleteRegistryRows(context, deleted.rawValue());
        // The request goes in the same save as the moved rows. If that save fails, both are kept
        // and the deletion is still listed as pending.
        if (const auto row = accountDeletionRow(accountId, context))
            context.remove(row.record());
        if (beforeReleaseCommit)
            beforeReleaseCommit();
        context.save();
    } catch (const std::exception &error) {
        qCWarning(scopeProviderLog) << "Completing an account deletion failed:" << error.what();
        rollBackScopeWork(context);
        return false;
    }
    // Only after the save, as in adoptScopes. When another scope was selected, it is itself the
    // target, so selection and epoch stay.
    if (switchesSelection)
        setSelected(*target);
    // A staging failure is logged inside and does not change the answer, since the deletion is
    // already saved.
    if (target)
        stageAdoptedRows(*target);
    return true;
}

} // namespace tavrel
