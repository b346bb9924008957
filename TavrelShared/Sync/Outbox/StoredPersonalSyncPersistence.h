#pragma once

// The sync bookkeeping of the opened library over the object store, as the sync engine sees it:
// ordered content batches with their holds, the per-item push answers, the repair and requeue
// passes of the content outbox, conflict and issue rows, and the scope's sync dates. One instance
// per opened library, on the main thread, over the main context. Every requirement that writes saves
// once or rolls back before it returns, so the shared context is never left dirty.

#include "LearningHistory/LearningEventClock.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Conflicts/SyncConflictVocabulary.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Journal/IncomingJournalIntake.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/Journal/StoredIncomingMediaPreparation.h"
#include "Sync/Outbox/IncomingSyncJournalBudget.h"
#include "Sync/Outbox/StoredOutgoingLearning.h"
#include "Sync/Outbox/StoredOutgoingMediaPreparation.h"
#include "Sync/Outbox/SyncPersistenceFaultPoint.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

class InstallationIdentity;
class LearningEngine;
class MediaStore;
class MediaSyncClient;
class StoredContentOutbox;
struct SyncContentMutationV2;
struct SyncResultV2DTO;

class StoredPersonalSyncPersistence final : public PersonalSyncPersistence {
public:
    using Clock = std::function<QDateTime()>;
    using Row = persistence::PersistedContentOutboxEntry;

    // What the container hands over besides the context and the scope provider. The identity and
    // the media store are owned by the container and outlive this object.
    struct Collaborators {
        std::shared_ptr<LearningEngine> learningEngine;
        const InstallationIdentity *identityProvider = nullptr;
        std::shared_ptr<MediaSyncClient> mediaClient;
        MediaStore *mediaStore = nullptr;
        S3PersistenceFaultHook faultInjector;
        IncomingSyncJournalBudget journalBudget;
        Clock now;
        // Tests only: stands in for the per-kind appliers when the apply loop applies a row (it may
        // throw as an applier would). The application leaves it empty.
        std::function<void(const RawSyncEnvelope &)> applyEnvelopeOverride;
    };

    struct InFlightEntity {
        QString kind;
        QUuid entityID;
        friend bool operator==(const InFlightEntity &, const InFlightEntity &) = default;
    };

    // The issue text of an upsert whose stored payload does not read: it is parked, never sent empty.
    static constexpr const char *payloadUnreadableCode = "payload_unreadable";
    [[nodiscard]] static QString payloadUnreadableMessage();

    StoredPersonalSyncPersistence(store::ModelContext context, persistence::SyncScopeSelection &scopeProvider,
                                  Collaborators collaborators);
    ~StoredPersonalSyncPersistence() override;
    StoredPersonalSyncPersistence(const StoredPersonalSyncPersistence &) = delete;
    StoredPersonalSyncPersistence &operator=(const StoredPersonalSyncPersistence &) = delete;

    // 0, 1 and the guard of the asynchronous steps: throws OperationCancelled when the scope, its
    // epoch or its ownership flag moved on since `expected` was taken.
    [[nodiscard]] PersonalSyncScopeEpoch scopeEpoch() const override;
    [[nodiscard]] bool awaitsOwnershipDecision() const override;
    void verifyScope(const SyncScopeSnapshot &expected) const;

    // 2: never fails; see the .cpp for the order and the holds.
    [[nodiscard]] std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) override;
    // 3: the images of waiting rows uploaded; see StoredOutgoingMediaPreparation.
    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit) override;
    // 4, 6, 8, 10: the learning outbox, see StoredOutgoingLearning. Without an installation identity
    // (a container that never sends) there is nothing to send and nothing to repair.
    [[nodiscard]] std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) override;
    // 5 and 7, answering how many rows they re-staged or requeued.
    void reconcileContentOutbox() override { (void)reconcileContentRows(); }
    std::int64_t reconcileContentRows();
    void reconcileLearningOutbox() override;
    void requeueParkedContent() override { (void)requeueParkedContentRows(); }
    std::int64_t requeueParkedContentRows();
    void checkLearningClocks() override;
    // 9: one save for the whole answer; throws the hook's or the save's error after rolling back.
    void applyContentResults(const std::vector<SyncResultV2DTO> &results) override;
    void applyLearningResults(const std::vector<SyncResultV2DTO> &results) override;

    // 11, 12, 14 and 18: the incoming journal's intake (Sync/Journal).
    [[nodiscard]] bool isBootstrapped() const override;
    [[nodiscard]] std::optional<QString> cursor() const override;
    void commitDeltaPage(const std::vector<RawSyncEnvelope> &changes, const QString &nextCursor) override;
    [[nodiscard]] std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const override;
    // 13, 15 and 16: the snapshot download (Sync/Journal/StoredPersonalSyncPersistenceBootstrap.cpp).
    void commitBootstrapPage(const SyncBootstrapPageV2 &page) override;
    void discardBootstrapProgress() override;
    void beginRewoundBootstrap(std::int64_t restoreEpoch) override;
    [[nodiscard]] bool takeReStagedFlag() override;
    // 20: the images of the journal's next row; see StoredIncomingMediaPreparation.
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered) override;
    // 19 and 21: the apply loop and its upkeep (Sync/Journal).
    std::int64_t requeueParkedIncoming() override;
    [[nodiscard]] bool applyNextIncoming() override;
    using PersonalSyncPersistence::prepareIncomingMedia;

    // 22 to 26. The counters come from the scope's outboxes, journal, conflicts and issues; status
    // throws the store's error when one of its reads fails (never counts a failed read as nothing).
    // The readers never insert a row, and a writer that cannot save rolls its change back.
    [[nodiscard]] SyncPersistenceStatus status() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override;
    void setLastSyncedAt(const QDateTime &date) override;
    void setNextAllowedAt(const std::optional<QDateTime> &date) override;
    [[nodiscard]] std::optional<QDateTime> nextAllowedAt() const override;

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
    [[nodiscard]] static std::optional<QString> parentKind(const QString &kind);
    [[nodiscard]] static std::vector<QString> holdParentKinds(const QString &kind);
    // Whether a note or card payload carries every key its kind requires (other kinds: yes).
    [[nodiscard]] static bool payloadHasRequiredKeys(const QString &kind, const std::optional<QByteArray> &payload);
    // Same JSON document: absent equals null, numbers by value, missing keys as absent.
    [[nodiscard]] static bool payloadsEquivalent(const std::optional<JSONValue> &lhs, const std::optional<JSONValue> &rhs);

    [[nodiscard]] const QHash<QUuid, InFlightEntity> &inFlightContentEntities() const { return m_inFlight; }
    [[nodiscard]] const IncomingSyncJournalBudget &journalBudget() const { return m_journalBudget; }
    // The per-kind appliers of incoming changes, over the same context and scope.
    [[nodiscard]] StoredIncomingAppliers &appliers() { return m_appliers; }
    // 20 and the payload-image helpers of conflict resolution and the rewound-bootstrap restore.
    [[nodiscard]] StoredIncomingMediaPreparation &incomingMedia() { return m_incomingMedia; }

    // --- Incoming journal intake (Sync/Journal/StoredPersonalSyncPersistenceIntake.cpp) ---

    // The budget check of a page before any of its rows is written. Delivery keys already journalled
    // (any status) and repeats within the page count once at most; with `snapshotID`, unapplied rows
    // of other snapshots are not counted. Within the budget the standing budget issue goes (unsaved);
    // over it, needsUpgrade and the budget issue are saved and SyncError incomingJournalFull is
    // thrown (a failed save is rolled back and its error thrown instead). A failed read throws.
    void admitToJournal(const std::vector<JournalCandidate> &candidates, const std::optional<QString> &snapshotID);
    // Inserts the candidate's row unsaved, and observes a learning event's clock; an invalid view when
    // its delivery key is already journalled, which changes nothing. A failed lookup throws.
    persistence::PersistedIncomingSyncEnvelope journalCandidate(const JournalCandidate &candidate);
    // Deletes the "incoming.<kind>" issues that no parked row of the scope explains any more (unsaved).
    // A failed read throws.
    void pruneIncomingIssues();
    // Deletes the budget issue and sets needsUpgrade to whether a row is blocked as unsupported.
    void clearJournalBudgetIssue();
    // "incoming." + kind + "|" + upper-case entity id under which a row's issue is matched; a row that
    // does not decode carries the undecodable-envelope entity and its stored kind.
    [[nodiscard]] static QString incomingIssueKey(const persistence::PersistedIncomingSyncEnvelope &row);
    // The clock a learning event of another installation carries, when it is usable.
    [[nodiscard]] static std::optional<LearningEventClock> learningEventClock(const RawSyncEnvelope &envelope);
    // Moves the scope's installation clock past a received one (unsaved; inserts the scope's clock row
    // when it has none). Never fails: a clock that cannot be read or written stays as it was.
    void observeRemoteClock(const LearningEventClock &remote);

    // The card note a conflict's item belongs to: the local side's "noteID", else the card's note.
    [[nodiscard]] std::optional<QUuid> conflictNoteID(const persistence::PersistedSyncConflict &conflict) const;
    // The note conflict a card conflict is folded into (both cloud sides deletions), else an invalid view.
    [[nodiscard]] persistence::PersistedSyncConflict
    foldingNoteConflict(const persistence::PersistedSyncConflict &conflict) const;

    // --- Apply loop and journal upkeep (Sync/Journal/StoredPersonalSyncPersistenceApply.cpp) ---

    using JournalRow = persistence::PersistedIncomingSyncEnvelope;

    // Earlier "parked" or "awaitingParent" rows of the envelope's kind and entity that this row
    // replaces: either side without a revision, or this revision at least theirs. Rows that do not
    // decode never are. Throws the fetch's error.
    [[nodiscard]] std::vector<JournalRow> supersededRows(std::int64_t orderIndex, const RawSyncEnvelope &envelope);
    // A conflict of the entity still waits for its cloud side; a failed count answers no.
    [[nodiscard]] bool hasConflictAwaitingRemoteSnapshot(const RawSyncEnvelope &envelope) const;
    // The card's local state when another device deleted a card whose note holds a conflict with a
    // deleted cloud side, so the card's deletion waits for the same decision; else none.
    [[nodiscard]] std::optional<SyncLocalMutationSnapshot> deletedCardLocalSnapshot(const RawSyncEnvelope &envelope) const;
    // Stores the envelope as the missing cloud side of the entity's conflict; false when there is no
    // such conflict (or it cannot be read or written). Does not save.
    [[nodiscard]] bool completeAwaitingConflict(const RawSyncEnvelope &envelope);
    // Posts the study notes the appliers changed since the last call, once, and forgets them.
    void postStudyNoteChanges();
    // A row without a base revision takes the entity's known revision (none stays none).
    void adoptKnownBaseRevision(Row &row) const;
    // The incoming rule for known revisions: never lowered; a raise drops the own-lineage floor; a
    // new row counts as seen in a snapshot. Does not save.
    void recordIncomingKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision);
    // `needsUpgrade` from the blocked rows and the journal-budget issue; saves, throws on failure.
    void refreshNeedsUpgrade();
    // Settled without being applied: "skipped", `appliedAt` now. Does not save.
    void markSkipped(JournalRow &row) const;
    // Deletes the oldest settled rows beyond the budget's retention and saves; a failure rolls back
    // and is not reported.
    void pruneAppliedJournal();
    // The row of `scope` with the lowest order index (then row id) among those in one of `statuses`,
    // or an invalid row. Throws the fetch's error.
    [[nodiscard]] JournalRow firstJournalRowOf(const QString &scope,
                                               std::initializer_list<IncomingApplyStatus> statuses) const;
    // Deletes the entity's incoming issue unless a "parked" row of its kind and entity remains;
    // throws the fetch's error, does not save.
    void clearIncomingIssueIfResolved(const RawSyncEnvelope &envelope);

    // The journal's fetch conditions, each within `scope`.
    [[nodiscard]] static store::Predicate nextIncomingPredicate(const QString &scope);
    [[nodiscard]] static store::Predicate journalPredicate(const QString &scope, IncomingApplyStatus status);
    [[nodiscard]] static store::Predicate blockedUnsupportedPredicate(const QString &scope);
    [[nodiscard]] static store::Predicate journalStatusPairPredicate(const QString &scope, IncomingApplyStatus first,
                                                                     IncomingApplyStatus second);
    [[nodiscard]] static store::Predicate journalKindPredicate(const QString &scope, const QString &kind);
    [[nodiscard]] static store::Predicate supersededCandidatePredicate(const QString &scope, const QString &kind,
                                                                       std::int64_t orderIndex);
    [[nodiscard]] static store::Predicate laterRowsPredicate(const QString &scope, const QString &kind,
                                                             std::int64_t orderIndex);
    [[nodiscard]] static store::Predicate learningJournalPredicate(const QString &scope);
    // Single equalities of the neighbouring records.
    [[nodiscard]] static store::Predicate learningOutboxScopePredicate(const QString &scope);
    [[nodiscard]] static store::Predicate policyEventScopePredicate(const QString &scope);
    [[nodiscard]] static store::Predicate reviewEventScopePredicate(const QString &scope);
    [[nodiscard]] static store::Predicate practiceAttemptScopePredicate(const QString &scope);
    [[nodiscard]] static store::Predicate issueScopePredicate(const QString &scope);
    [[nodiscard]] static store::Predicate knownRevisionKeyPredicate(const QString &entityKey);
    [[nodiscard]] static store::Predicate awaitingSnapshotConflictPredicate(const QString &entityKey);

    // --- Conflict resolution support (Sync/Journal/StoredPersonalSyncPersistenceResolution.cpp) ---
    // What the conflict store reads and changes of the library. Nothing here saves: the resolution
    // saves once, or rolls back on any failure.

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

    // --- Snapshot bootstrap (Sync/Journal/StoredPersonalSyncPersistenceBootstrap.cpp) ---

    // What a rewound bootstrap holds back between its pages, stored as JSON in the sync state. Every
    // key is required when read; the withheld entries are keyed kind + "|" + lower-case entity id.
    struct RewoundBootstrapProgress {
        struct Withheld {
            QString kind;
            QUuid entityID;
            std::int64_t base = 0;

            friend bool operator==(const Withheld &, const Withheld &) = default;
            using S = Withheld;
            static constexpr std::tuple codingFields{CodingField{"kind", &S::kind},
                                                     CodingField{"entityID", &S::entityID},
                                                     CodingField{"base", &S::base}};
        };
        QString snapshotID;
        std::int64_t restoreEpoch = 0;
        std::map<QString, Withheld> withheld;

        friend bool operator==(const RewoundBootstrapProgress &, const RewoundBootstrapProgress &) = default;
        using S = RewoundBootstrapProgress;
        static constexpr std::tuple codingFields{CodingField{"snapshotID", &S::snapshotID},
                                                 CodingField{"restoreEpoch", &S::restoreEpoch},
                                                 CodingField{"withheld", &S::withheld}};

        [[nodiscard]] QByteArray encoded() const;
        // None when the data does not read or misses a key.
        [[nodiscard]] static std::optional<RewoundBootstrapProgress> decoded(const QByteArray &data);
    };

    // The progress a page continues or starts; none for an ordinary bootstrap.
    [[nodiscard]] std::optional<RewoundBootstrapProgress> rewoundProgress(const SyncBootstrapPageV2 &page,
                                                                          const persistence::PersistedSyncState &state) const;

private:
    class HoldLookups;
    class BatchResults;

    [[nodiscard]] QString selectedScope() const;
    [[nodiscard]] QString entityKey(const QString &kind, const QUuid &entityID) const;
    // The scope's sync state row, or an invalid view; never inserts.
    [[nodiscard]] persistence::PersistedSyncState storedSyncState() const;
    // The scope's row, inserted unsaved when none is stored; a failed fetch throws, never inserts.
    [[nodiscard]] persistence::PersistedSyncState syncStateRowCreating();
    void writeSyncDate(const std::function<void(persistence::PersistedSyncState &)> &write);

    // Batches.
    [[nodiscard]] std::vector<Row> collectBatchCandidates(std::int64_t limit, HoldLookups &lookups);
    [[nodiscard]] std::vector<QUuid> pendingParentDeletes(const QString &scope);
    void prefetchHoldLookups(const std::vector<Row> &page, HoldLookups &lookups);
    [[nodiscard]] bool isHeld(const Row &row, HoldLookups &lookups);
    [[nodiscard]] bool isHeldByParentDelete(const Row &row, HoldLookups &lookups);
    [[nodiscard]] Row cachedOutboxRow(const QString &kind, const QUuid &entityID, HoldLookups &lookups);
    [[nodiscard]] std::optional<QUuid> noteOfCard(const QUuid &cardID, HoldLookups &lookups);
    [[nodiscard]] std::vector<Row> orderByDependencies(const std::vector<Row> &candidates, HoldLookups &lookups);
    [[nodiscard]] std::vector<std::pair<QString, QUuid>> dependencies(const Row &row, HoldLookups *lookups);
    [[nodiscard]] std::optional<SyncContentMutationV2> replayPushedMutation(Row &row);
    [[nodiscard]] std::optional<SyncContentMutationV2> makeMutation(Row &row);

    // Results.
    [[nodiscard]] Row rowForPushedMutationID(const QUuid &mutationID) const;
    [[nodiscard]] Row rowForMutationID(const QUuid &mutationID) const;
    void applyPushedRowResult(const SyncResultV2DTO &result, Row &row, BatchResults &batch);
    [[nodiscard]] bool applyResultByEntity(const SyncResultV2DTO &result, Row &row, const QString &kind,
                                           const QUuid &entityID);
    [[nodiscard]] bool adoptEquivalentServerVersion(Row &row, const SyncResultV2DTO &result);
    void recordPushConflict(const SyncResultV2DTO &result, const Row &row, const QString &kind, const QUuid &entityID);
    void recordKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision,
                             std::optional<std::int64_t> lineage);
    // A "media_not_ready" answer: the row waits for its images again, its payload naming the local
    // attachments in place of the server's assets, which are forgotten so they are uploaded again.
    void returnToMediaPreparation(Row &row);
    void requeueWaitingChildren(const QSet<QString> &acceptedKeys);
    void requeueRow(Row &row);
    void pruneRestagedKeys(const QSet<QString> &answeredKeys);
    [[nodiscard]] bool waitsForParent(const Row &row) const;
    [[nodiscard]] bool dependenciesReachedServer(const Row &row);

    // Repairs.
    [[nodiscard]] std::int64_t settleOrphanedCardUpserts();
    // The parked card comes back from its pending version as a conflict with the cloud's deletion;
    // saves. A failed apply is rolled back and answers false; a failed save throws.
    [[nodiscard]] bool recreateOrphanedCard(Row &row, const JSONValue &payload, std::int64_t revision);

    // Apply loop (Sync/Journal/StoredPersonalSyncPersistenceApply.cpp).
    // The applicable row with the lowest order index (nextIncomingPredicate), or an invalid row.
    [[nodiscard]] JournalRow nextIncomingRow();
    // With no pending row left: the rows waiting for a parent become pending again, and are saved so,
    // when a deck or note was inserted since the last release. Answers whether any did.
    [[nodiscard]] bool releaseAwaitingParentRowsIfParentInserted();
    [[nodiscard]] bool settleIncomingRow(JournalRow &row, const RawSyncEnvelope &envelope);
    [[nodiscard]] bool finishIncomingRow(JournalRow &row, const RawSyncEnvelope &envelope,
                                         std::vector<JournalRow> &superseded, bool hadIssue);
    void applyIncomingEnvelope(const RawSyncEnvelope &envelope);
    // The collision test: a content outbox row without terminal code, or a conflict, of the entity.
    [[nodiscard]] bool hasUnpushedChangeOrConflict(const RawSyncEnvelope &envelope);
    // A note or study-note deletion whose cards or blocks have unpushed changes.
    [[nodiscard]] bool deletionMeetsUnpushedChildren(const RawSyncEnvelope &envelope);
    // The apply loop's prune after it saved `settled` newly settled rows: counting the settled rows
    // walks all of them, so between exact counts the loop keeps its own tally, prunes by it once it
    // passes the retention, and counts again every `settledRecountInterval` rows or for another scope.
    void pruneAfterSettling(std::int64_t settled);
    void tallySettled(std::int64_t settled);
    // The prune's deletion: the oldest settled rows beyond the retention, of `settledCount` settled
    // rows; saves, throws on failure.
    void pruneSettledBeyondRetention(std::int64_t settledCount);
    static constexpr std::int64_t settledRecountInterval = 256;

    // Snapshot bootstrap (Sync/Journal/StoredPersonalSyncPersistenceBootstrap.cpp). None of these saves.
    void dropOtherSnapshotRows(const QString &snapshotID);
    void resetSeenInBootstrap(const QSet<QString> &contentKinds);
    [[nodiscard]] std::optional<std::int64_t> withheldBase(const JournalCandidate &candidate, const QSet<QString> &covered);
    [[nodiscard]] bool keepLocalOverOlderSnapshot(const JournalCandidate &candidate, const QSet<QString> &covered);
    void rebaseOutboxRow(Row &row, std::int64_t revision);
    void lowerKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision);
    void markSeenInBootstrap(const QString &kind, const QUuid &entityID);
    [[nodiscard]] persistence::PersistedKnownRevision knownRevisionRow(const QString &kind, const QUuid &entityID) const;
    void completeBootstrap(const QSet<QString> &covered);
    // Whether removing the entity would take a child (a deck's or note's cards, a folder's decks and
    // their cards, a study note's blocks) that has an outbox row or a conflict.
    [[nodiscard]] bool removalMeetsLocalWork(const QString &kind, const QUuid &entityID);
    void completeRewoundBootstrap(const RewoundBootstrapProgress &progress, const QSet<QString> &covered,
                                  const QSet<QUuid> &learningEntityIDs);
    // The local counterpart of an incoming envelope of a content kind, in the envelope's form; none for
    // other kinds and for a row that does not read (note document, installation payload, conversion).
    struct RestoreLocalState {
        bool isTombstone = false;
        std::optional<QUuid> parentID;
        QString position;
        std::optional<JSONValue> payload;
    };
    [[nodiscard]] std::optional<RestoreLocalState> restoreLocalState(const QString &kind, const QUuid &entityID);
    [[nodiscard]] bool localStateMatches(const RestoreLocalState &state, const RawSyncEnvelope &envelope);
    // The local entity staged again for upload on `base`; whether it has an outbox row afterwards.
    [[nodiscard]] bool restageLocalState(const QString &kind, const QUuid &entityID, std::int64_t base,
                                         StoredContentOutbox &outbox);
    // Learning events the restored server lacks, from the history records and the open learning
    // rows of the feed, put back in the learning outbox; a failed fetch is thrown.
    void restageLearningEvents(const QString &snapshotID, const QSet<QUuid> &snapshotEventIDs);
    void restageLearningRecord(const std::optional<QByteArray> &envelopeData, const QDateTime &occurredAt,
                               const QSet<QUuid> &server, QSet<QUuid> &queued, const QString &scope);
    // Learning rows that ended for want of their subject pushed again once the subject is here.
    void reopenLearningRowsWithLocalSubject();
    // The journal clean-up shared by a discarded and a rewound bootstrap; never fails.
    void clearJournalForNewBootstrap();
    void skipOpenDeltaRows(std::vector<JournalRow> &rows);
    void retireDeltaRows(std::vector<JournalRow> &rows);

    store::ModelContext m_context;
    persistence::SyncScopeSelection &m_scopeProvider;
    std::shared_ptr<LearningEngine> m_learningEngine;
    [[maybe_unused]] const InstallationIdentity *m_identityProvider;
    std::shared_ptr<MediaSyncClient> m_mediaClient;
    MediaStore *m_mediaStore;
    S3PersistenceFaultHook m_faultInjector;
    IncomingSyncJournalBudget m_journalBudget;
    Clock m_now;
    std::optional<StoredOutgoingLearning> m_learning;
    StoredOutgoingMediaPreparation m_media;
    StoredIncomingAppliers m_appliers;
    StoredIncomingMediaPreparation m_incomingMedia;

    // Answers the requirements the journal and the learning and media side fill later.
    LocalOnlyPersonalSyncPersistence m_localOnly;
    QHash<QUuid, InFlightEntity> m_inFlight;
    bool m_reStagedByRewoundBootstrap = false;
    std::function<void(const RawSyncEnvelope &)> m_applyEnvelopeOverride;
    // The settled rows of `m_settledScope` as last counted plus those settled here since (-1: unknown).
    QString m_settledScope;
    std::int64_t m_settledTally = -1;
    std::int64_t m_settledSinceCount = 0;
};

} // namespace tavrel
