#pragma once

// What every stage of the stored sync bookkeeping shares about the selected data scope: its context
// and clock, the scope guard, the sync state row, the conflict and issue rows of one entity, the
// single-row lookups and the kind tables of the holds. The outgoing side, the incoming journal and
// the status store each build on one; it keeps no state of its own beyond its handles, so copies
// over the same context and scope read and write the same rows. Main thread only. Nothing here
// saves: the caller commits with its own change, or rolls back.

#include "CardContent/JSONValue.h"
#include "LearningHistory/InstallationClock.h"
#include "LibraryLocation/ScopeValues.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Conflicts/SyncConflictVocabulary.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Scope/SyncPersistenceFaultPoint.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrel {

// Whether the conflict's stored cloud side reads and is a deletion; absent or unreadable: no.
[[nodiscard]] bool isRemoteTombstone(const persistence::PersistedSyncConflict &conflict);

// The scope's installation clock row, inserted (unsaved) with fresh random identifiers and a zero
// clock when it has none. A failed read throws, so a stored clock is never shadowed by a fresh one.
// Shared by the learning outbox's repairs and the incoming journal's clock merge.
[[nodiscard]] persistence::PersistedInstallationClock installationClockRow(store::ModelContext &context,
                                                                          const QString &scope);

class StoredSyncScope {
public:
    using Clock = std::function<QDateTime()>;
    using Row = persistence::PersistedContentOutboxEntry;

    // An empty clock reads the system's UTC time.
    StoredSyncScope(store::ModelContext context, persistence::SyncScopeSelection &scopeProvider, Clock now,
                    S3PersistenceFaultHook faultInjector);

    // The issue text of an upsert whose stored payload does not read: it is parked, never sent empty.
    static constexpr const char *payloadUnreadableCode = "payload_unreadable";
    [[nodiscard]] static QString payloadUnreadableMessage();

    // The clock every stage stamps its rows with.
    [[nodiscard]] const Clock &clock() const { return m_now; }

    // The guard of the asynchronous steps: throws OperationCancelled when the scope, its epoch or its
    // ownership flag moved on since `expected` was taken.
    void verifyScope(const SyncScopeSnapshot &expected) const;

    // Conflict and issue rows of one entity in the selected scope ("settings" keys the fixed settings
    // entity). None of these saves or throws: the caller commits them with its own change.
    void recordConflict(const QString &kind, const QUuid &entityID, std::int64_t serverRevision, const QString &message,
                        SyncConflictOrigin origin, const std::optional<SyncLocalMutationSnapshot> &localMutation,
                        const std::optional<SyncRemoteSnapshot> &remoteSnapshot);
    [[nodiscard]] persistence::PersistedSyncConflict conflictRow(const QString &kind, const QUuid &entityID) const;
    void clearConflict(const QString &kind, const QUuid &entityID);
    void recordIssue(const QString &kind, const QUuid &entityID, const QString &code, const QString &message);
    [[nodiscard]] persistence::PersistedSyncIssue issueRow(const QString &kind, const QUuid &entityID) const;
    void clearIssue(const QString &kind, const QUuid &entityID);
    [[nodiscard]] SyncLocalMutationSnapshot localMutationSnapshot(const Row &row) const;

    // The card note a conflict's item belongs to: the local side's "noteID", else the card's note.
    [[nodiscard]] std::optional<QUuid> conflictNoteID(const persistence::PersistedSyncConflict &conflict) const;
    // The note conflict a card conflict is folded into (both cloud sides deletions), else an invalid view.
    [[nodiscard]] persistence::PersistedSyncConflict
    foldingNoteConflict(const persistence::PersistedSyncConflict &conflict) const;

    // Single-row lookups of the selected scope; a failed fetch counts as nothing found.
    [[nodiscard]] Row outboxRow(const QString &kind, const QUuid &entityID) const;
    [[nodiscard]] std::optional<std::int64_t> knownServerRevision(const QString &kind, const QUuid &entityID) const;
    [[nodiscard]] persistence::PersistedFlashcard flashcardRow(const QUuid &cardID) const;
    [[nodiscard]] persistence::PersistedNote noteRow(const QUuid &noteID) const;
    // The base revision a mutation of the row claims (its own, else the known revision), and the one
    // the mutation `mutationID` was actually sent with.
    [[nodiscard]] std::optional<std::int64_t> mutationBaseRevision(const Row &row) const;
    [[nodiscard]] std::optional<std::int64_t> sentBaseRevision(const Row &row, const QUuid &mutationID) const;

    // The kind tables of the holds and the dependency order.
    // The note type a card note's payload carries: its first card in the scope's type, else "basic".
    [[nodiscard]] static QString cardTypeOfNote(const persistence::PersistedNote &note, const QString &scope);
    [[nodiscard]] static std::optional<QString> parentKind(const QString &kind);
    [[nodiscard]] static std::vector<QString> holdParentKinds(const QString &kind);
    // Whether a note or card payload carries every key its kind requires (other kinds: yes).
    [[nodiscard]] static bool payloadHasRequiredKeys(const QString &kind, const std::optional<QByteArray> &payload);
    // Same JSON document: absent equals null, numbers by value, missing keys as absent.
    [[nodiscard]] static bool payloadsEquivalent(const std::optional<JSONValue> &lhs, const std::optional<JSONValue> &rhs);

protected:
    [[nodiscard]] QString selectedScope() const;
    [[nodiscard]] QString entityKey(const QString &kind, const QUuid &entityID) const;
    // The scope's sync state row, or an invalid view; never inserts.
    [[nodiscard]] persistence::PersistedSyncState storedSyncState() const;
    // The scope's row, inserted unsaved when none is stored; a failed fetch throws, never inserts.
    [[nodiscard]] persistence::PersistedSyncState syncStateRowCreating();

    store::ModelContext m_context;
    persistence::SyncScopeSelection &m_scopeProvider;
    Clock m_now;
    S3PersistenceFaultHook m_faultInjector;
};

} // namespace tavrel
