#pragma once

// What the conflict store reads and changes of the library to settle a conflict: the scope's
// conflicts completed to the current row shape without touching the shared context, one conflict by
// its id, the card conflicts a note's deletion covers, the cloud side applied as the change feed
// would apply it, and the withdrawal of pending deletions below an item whose cloud version is taken
// back, with a fresh library download to bring those items back. Nothing here saves: the resolution
// saves once, or rolls back on any failure. Owned by the journal.

#include "Sync/Scope/StoredSyncScope.h"

#include <vector>

namespace tavrel {

class StoredIncomingAppliers;
class StoredIncomingJournal;

class StoredConflictResolutionSupport final : public StoredSyncScope {
public:
    StoredConflictResolutionSupport(StoredSyncScope scope, StoredIncomingJournal &journal, StoredIncomingAppliers &appliers);

    // The scope's conflicts, oldest first. Each is a copy that no context holds, completed when a side
    // is missing (the local side from the entity's pending outbox row; without the cloud's side it
    // waits for it), so reading leaves the shared context clean. A conflict is changed or deleted
    // through its entity key (clearConflict). A failed fetch gives no rows.
    [[nodiscard]] std::vector<persistence::PersistedSyncConflict> conflictRows() const;
    // The scope's conflict with that id, as a completed copy; an invalid view when there is none (also
    // in another scope) or the fetch fails.
    [[nodiscard]] persistence::PersistedSyncConflict conflictRowByID(const QUuid &conflictID) const;
    // For a note conflict whose cloud side is a deletion: the scope's card conflicts (completed
    // copies, oldest first) whose cloud side is a deletion of a card of that note, so that one
    // decision settles them all. Otherwise, or when the fetch fails, none.
    [[nodiscard]] std::vector<persistence::PersistedSyncConflict>
    foldedCardConflicts(const persistence::PersistedSyncConflict &noteConflict) const;
    // Applies a conflict's cloud side to the library as the change feed would (a deletion removes
    // the local entity), then raises the entity's known revision to the side's when it is above 0.
    // The study notes it changes are collected afresh for postStudyNoteChanges. SyncError decoding
    // for a side this client cannot apply; the appliers' failures (AwaitingParent included) pass on.
    void applyRemoteSnapshot(const SyncRemoteSnapshot &snapshot);
    // Withdraws the pending deletions below the entity (following chains of pending deletions only),
    // with their issues, conflicts and known revisions; when a known revision went, the library is
    // downloaded afresh so the withdrawn items come back. Answers whether a known revision went. A
    // failed read or write throws: the items would otherwise never come back.
    bool discardDescendantDeletions(const QString &kind, const QUuid &entityID);
    // Deletes the entity's known revisions; answers whether there was one. A failed fetch throws.
    bool forgetKnownRevisions(const QString &kind, const QUuid &entityID);
    // A complete bootstrap becomes incomplete (snapshot and page token cleared, cursor kept); an
    // incomplete one, or a scope without sync state, stays as it is. A failed read or write throws.
    void requireFreshBootstrap();

private:
    StoredIncomingJournal &m_journal;
    StoredIncomingAppliers &m_appliers;
};

} // namespace tavrel
