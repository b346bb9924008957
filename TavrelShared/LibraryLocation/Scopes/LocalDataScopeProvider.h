#pragma once

// The one holder of the selected data scope and its epoch. Stores read the selection for each
// operation; background work takes a snapshot when it starts and drops its result when a later one
// differs. The store container's provider also owns the scope registry rows and the operations that
// move or remove a scope's rows when accounts come and go; they run on the main thread in the
// provider's own store context, save once, and change the selection only after that save. A pinned
// provider has no store context and reports one fixed scope.

#include "Foundation/Error.h"
#include "LibraryLocation/ScopeValues.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel {

namespace scopes {
struct ScopedClass;
}

// Nothing had to move and the target's registry row could not be activated. Never leaves the
// provider's public operations: they answer false.
class SelectionNotSaved : public Error {
public:
    SelectionNotSaved() : Error("the selected scope's registry row could not be saved") {}
};

class LocalDataScopeProvider final : public persistence::SyncScopeSelection {
public:
    using SyncScopeSnapshot = tavrel::SyncScopeSnapshot;
    using Clock = std::function<QDateTime()>;
    // Stages the target's journal, library and study content for upload after its rows were adopted,
    // marks its registry row "complete" and saves (the legacy import's step); may throw.
    using StageAdoptedRows = std::function<void(store::ModelContext &context, const LocalDataScope &target, int batchSize)>;

    // Without a context the provider is pinned: it reports `selected` and moves no rows.
    explicit LocalDataScopeProvider(LocalDataScope selected, std::optional<store::ModelContext> context = std::nullopt);
    LocalDataScopeProvider(const LocalDataScopeProvider &) = delete;
    LocalDataScopeProvider &operator=(const LocalDataScopeProvider &) = delete;

    // Reads, from any thread.
    [[nodiscard]] LocalDataScope currentScope() const;
    [[nodiscard]] SyncScopeSnapshot syncSnapshot() const override;
    [[nodiscard]] QString selectedScopeId() const override;
    [[nodiscard]] bool isPinned() const { return !m_context.has_value(); }

    // A new selection with a fresh epoch, both in one hold of the lock; the same scope again keeps
    // the epoch.
    void setSelected(const LocalDataScope &scope);
    // Same scope, fresh epoch: the credential held for sync changed.
    void renewEpoch();
    // Called after every change of the epoch (a new selection included), on the thread that made it
    // and outside the lock, so that work begun for the earlier one can be stopped at once. Set once,
    // before the first change it should hear of.
    void setOnEpochChanged(std::function<void()> callback);

    // Makes the scope's registry row the only active one (inserting a "complete" row when it has
    // none) and saves. False after a rollback when the store fails; true without a context.
    bool activateScopeRow(const LocalDataScope &scope);

    // Run just before the final save of an account deletion; a throw makes the deletion fail.
    std::function<void()> beforeReleaseCommit;
    void setStageAdoptedRows(StageAdoptedRows stage) { m_stageAdoptedRows = std::move(stage); }
    void setClock(Clock now) { m_now = std::move(now); }

    // Account scopes. Signing in selects the account's scope and merges every other stored scope
    // into it; the reconciliation at start-up gathers every stored scope into one. Both answer false
    // after a rollback when the store fails, the selection and epoch then unchanged.
    bool selectAccount(const QString &accountId);
    bool reconcileStoredScopes();
    // The scope that wins when stored scopes are merged: the selected account scope, else the account
    // scope synced last (ties: the raw value sorting last), else the selected scope, or a fresh
    // signed-out scope in place of one awaiting an ownership decision.
    [[nodiscard]] static LocalDataScope latestSyncedAccountScope(const LocalDataScope &selected,
                                                                 const QSet<QString> &others,
                                                                 store::ModelContext &context);
    // Moves every source's rows into the target (account sources detached from their sync state
    // first), deletes the sources' registry rows, saves once, then selects the target and stages
    // its content. Throws the first error (SelectionNotSaved when nothing moved and the target's
    // row could not be activated); the caller rolls back.
    void adoptScopes(std::vector<LocalDataScope> sources, const LocalDataScope &target);

    // Account deletion keeps the account's data: in a fresh signed-out scope when the account is the
    // selected one, else in the selected scope; a scope without rows of the census classes is
    // deleted instead.
    struct PendingAccountDeletion {
        QString accountID;
        bool confirmed = false;
        friend bool operator==(const PendingAccountDeletion &, const PendingAccountDeletion &) = default;
    };
    // Oldest request first; empty when the store fails.
    [[nodiscard]] std::vector<PendingAccountDeletion> pendingAccountDeletions();
    // Withdraws an unconfirmed request; a confirmed one stays.
    void clearAccountDeletion(const QString &accountId);
    bool completeAccountDeletion(const QString &accountId);
    [[nodiscard]] static persistence::PersistedAccountDeletion accountDeletionRow(const QString &accountId,
                                                                                 store::ModelContext &context);

    // Whole-scope passes in a caller's unit of work: each selects a scope's rows by `scopeId`, reads
    // only the columns it needs, never saves and throws the store's first error unchanged.
    // The scope ids (of the three prefixes) that rows of the 30 census classes carry.
    [[nodiscard]] static QSet<QString> storedScopes(store::ModelContext &context);
    // Whether any row of the census classes carries exactly this scope id.
    [[nodiscard]] static bool scopeHasRows(store::ModelContext &context, const QString &scopeId);
    // Drops an account scope's server bookkeeping and stages again what it must upload under a new
    // owner: its deck installations and the scheduler-policy events not yet in its learning outbox.
    static void detachSyncState(store::ModelContext &context, const QString &scopeId);
    // Moves every scoped row of `source` into `target`; the target's rows win every collision.
    // Moved rows whose folder, deck, card note or study note collided are re-attached to the
    // target's row with the same id before the collided rows are deleted. The target's registry
    // row becomes the only active one.
    static void adoptLibraryRows(store::ModelContext &context, const QString &source, const QString &target);
    // Moves the class's rows of `source` into `target` with keys rebuilt for it; answers the rows
    // left in place because the target holds their key.
    [[nodiscard]] static std::vector<store::RecordId> rescopeRows(store::ModelContext &context,
                                                                  const scopes::ScopedClass &scopedClass,
                                                                  const QString &target, const QString &source);
    // A one-row-per-scope class: the source's row moves when the target has none, else it goes.
    static void rescopeSingletonRows(store::ModelContext &context, const QString &entity, const QString &target,
                                     const QString &source);
    // Deletes every row of the scope in the 31 scoped classes (not its registry row).
    static void deleteScope(store::ModelContext &context, const LocalDataScope &scope);

    // Key builders of the re-scoping step, from the row's identity fields only.
    [[nodiscard]] static QString studyPlanKey(const persistence::PersistedDeckStudyPlan &row, const QString &scope);
    [[nodiscard]] static QString entityKey(const persistence::PersistedContentOutboxEntry &row, const QString &scope);
    [[nodiscard]] static QString entityKey(const persistence::PersistedKnownRevision &row, const QString &scope);
    [[nodiscard]] static QString entityKey(const persistence::PersistedSyncConflict &row, const QString &scope);
    [[nodiscard]] static QString entityKey(const persistence::PersistedSyncIssue &row, const QString &scope);

private:
    void stageAdoptedRows(const LocalDataScope &target);
    // Every registry row inactive but the scope's, which is inserted ("complete") when missing.
    static void markOnlyActiveScopeRow(store::ModelContext &context, const QString &scopeId, const QDateTime &createdAt);

    mutable std::mutex m_lock; // guards m_selected, m_epoch and m_onEpochChanged only; never held across store work
    std::optional<store::ModelContext> m_context;
    LocalDataScope m_selected;
    PersonalSyncScopeEpoch m_epoch;
    std::function<void()> m_onEpochChanged;
    StageAdoptedRows m_stageAdoptedRows;
    Clock m_now;
};

} // namespace tavrel
