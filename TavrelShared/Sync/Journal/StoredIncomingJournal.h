#pragma once

// The incoming side of the stored sync bookkeeping: the journal's intake (change-feed pages under
// their delivery keys with the cursor in one save, within the journal's budget), the apply loop (one
// row a call, in delivery order) and its upkeep, with the snapshot download (StoredSnapshotBootstrap),
// the images of incoming rows (StoredIncomingMediaPreparation) and what the conflict store settles
// conflicts with (StoredConflictResolutionSupport) beside it. One instance per opened library, on the
// main thread, over the main context. Every requirement that writes saves once or rolls back before
// it returns, so the shared context is never left dirty.

#include "LearningHistory/LearningEventClock.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Journal/IncomingJournalIntake.h"
#include "Sync/Journal/IncomingSyncJournalBudget.h"
#include "Sync/Journal/StoredConflictResolutionSupport.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/Journal/StoredIncomingMediaPreparation.h"
#include "Sync/Journal/StoredSnapshotBootstrap.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Scope/IncomingChangeApplier.h"
#include "Sync/Scope/StoredSyncScope.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

class LearningEngine;
class LocalContentRestaging;
class MediaStore;
class MediaSyncClient;

// Not final: the tests stand in for the per-kind appliers by overriding applyIncomingChange.
class StoredIncomingJournal : public StoredSyncScope, public IncomingSyncPersistence, public IncomingChangeApplier {
public:
    using JournalRow = persistence::PersistedIncomingSyncEnvelope;

    // What the container hands over besides the scope. The media store and the restaging outlive
    // this object.
    struct Collaborators {
        std::shared_ptr<LearningEngine> learningEngine{};
        std::shared_ptr<MediaSyncClient> mediaClient{};
        MediaStore *mediaStore = nullptr;
        IncomingSyncJournalBudget journalBudget{};
        // Required: where a rewound snapshot puts this device's local state back (the content outbox).
        LocalContentRestaging *restaging = nullptr;
    };

    StoredIncomingJournal(StoredSyncScope scope, Collaborators collaborators);
    ~StoredIncomingJournal() override;
    StoredIncomingJournal(const StoredIncomingJournal &) = delete;
    StoredIncomingJournal &operator=(const StoredIncomingJournal &) = delete;

    // The intake (StoredIncomingJournalIntake.cpp).
    [[nodiscard]] bool isBootstrapped() const override;
    [[nodiscard]] std::optional<QString> cursor() const override;
    void commitDeltaPage(const std::vector<RawSyncEnvelope> &changes, const QString &nextCursor) override;
    // The page's candidates made on the pool's threads, then journalled as commitDeltaPage does.
    [[nodiscard]] QCoro::Task<void> commitDeltaPageInSteps(std::vector<RawSyncEnvelope> changes, QString nextCursor,
                                                           CancellationToken cancellation) override;
    [[nodiscard]] std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const override;
    // The snapshot download, see StoredSnapshotBootstrap.
    void commitBootstrapPage(const SyncBootstrapPageV2 &page) override { m_bootstrap.commitBootstrapPage(page); }
    void discardBootstrapProgress() override { m_bootstrap.discardBootstrapProgress(); }
    void beginRewoundBootstrap(std::int64_t restoreEpoch) override { m_bootstrap.beginRewoundBootstrap(restoreEpoch); }
    [[nodiscard]] bool takeReStagedFlag() override { return m_bootstrap.takeReStagedFlag(); }
    // The images of the journal's next row; see StoredIncomingMediaPreparation.
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered, CancellationToken cancellation) override;
    using IncomingSyncPersistence::prepareIncomingMedia;
    // The apply loop and its upkeep (StoredIncomingJournalApply.cpp).
    std::int64_t requeueParkedIncoming() override;
    // One row, in one save.
    [[nodiscard]] bool applyNextIncoming() override;
    // The rows one at a time as applyNextIncoming settles them, each with its own outcome, saved
    // together once up to `applyStepRows` rows or the budget's `applyStepTime` of work are done: a
    // save per row was most of a restore's time. A row whose applier fails goes back alone (the others
    // stay settled); a row that fails otherwise ends the step before it, and fails on its own in the next.
    // A row whose images the media preparation may have to bring first ends the step before it.
    [[nodiscard]] std::int64_t applyIncomingStep() override;
    static constexpr std::int64_t applyStepRows = 1000;
    // The rows waiting for a parent that one release lets go at most.
    static constexpr int releaseShareRows = 512;
    // Every row is applied through here: the per-kind appliers of the envelope's kind.
    void applyIncomingChange(const RawSyncEnvelope &envelope) override;

    [[nodiscard]] const IncomingSyncJournalBudget &journalBudget() const { return m_journalBudget; }
    // The per-kind appliers of incoming changes, over the same context and scope.
    [[nodiscard]] StoredIncomingAppliers &appliers() { return m_appliers; }
    // The payload-image helpers of conflict resolution and the rewound-bootstrap restore.
    [[nodiscard]] StoredIncomingMediaPreparation &incomingMedia() { return m_incomingMedia; }
    [[nodiscard]] StoredConflictResolutionSupport &resolution() { return m_resolution; }

    // --- Intake ---

    // The budget check of a page before any of its rows is written. Delivery keys already journalled
    // (any status) and repeats within the page count once at most; with `snapshotID`, unapplied rows
    // of other snapshots are not counted. The rows waiting are read from the journal's tally where
    // the store keeps one, else counted. Within the budget the standing budget issue goes (unsaved)
    // and the page's keys that are journalled already are answered; over it, needsUpgrade and the
    // budget issue are saved and SyncError incomingJournalFull is thrown (a failed save is rolled
    // back and its error thrown instead). A failed read throws.
    QSet<QString> admitToJournal(const std::vector<JournalCandidate> &candidates, const std::optional<QString> &snapshotID);
    // Inserts the candidate's row unsaved, and observes a learning event's clock; an invalid view when
    // its delivery key is already journalled, which changes nothing. A failed lookup throws.
    JournalRow journalCandidate(const JournalCandidate &candidate);
    // Inserts a row for each candidate, none of whose keys is journalled, unsaved, in statements
    // prepared once and without a record per row: "skipped" with `appliedAt` now where `settled`
    // says so (by position), else pending; observes the learning events' clocks. Answers the rows
    // inserted settled. Throws as insert does; none of the rows is then inserted.
    std::int64_t journalCandidates(const std::vector<const JournalCandidate *> &candidates, const std::vector<char> &settled);
    // The revisions this device holds of the candidates' entities, by scoped entity key: one keyed
    // read per chunk of keys. A failed read throws.
    [[nodiscard]] QHash<QString, std::int64_t> knownRevisionsOf(const std::vector<const JournalCandidate *> &candidates);
    // Deletes the "incoming.<kind>" issues that no parked row of the scope explains any more (unsaved).
    // A failed read throws.
    void pruneIncomingIssues();
    // "incoming." + kind + "|" + upper-case entity id under which a row's issue is matched; a row that
    // does not decode carries the undecodable-envelope entity and its stored kind.
    [[nodiscard]] static QString incomingIssueKey(const JournalRow &row);

    // --- Apply loop upkeep, shared with the bootstrap, the image preparation and the conflict store ---

    // Posts the study notes the appliers changed since the last call, once, and forgets them.
    void postStudyNoteChanges();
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
    // The collision test: a content outbox row without terminal code, or a conflict, of the entity.
    [[nodiscard]] bool hasUnpushedChangeOrConflict(const RawSyncEnvelope &envelope);

private:
    // A pull page's candidates, or what making them threw (deltaPageCandidates): made on the pool.
    struct PreparedDeltaPage {
        std::vector<JournalCandidate> candidates{};
        std::exception_ptr failure{};
    };
    [[nodiscard]] static PreparedDeltaPage prepareDeltaPage(const std::vector<RawSyncEnvelope> &changes);
    // Journals a pull page's candidates with the page's next cursor in one save (see commitDeltaPage).
    void commitDeltaCandidates(const std::vector<JournalCandidate> &candidates, const QString &nextCursor);
    // Deletes the budget issue and sets needsUpgrade to whether a row is blocked as unsupported.
    void clearJournalBudgetIssue();
    // The clock a learning event of another installation carries, when it is usable.
    [[nodiscard]] static std::optional<LearningEventClock> learningEventClock(const RawSyncEnvelope &envelope);
    // Moves the scope's installation clock past a received one (unsaved; inserts the scope's clock row
    // when it has none). Never fails: a clock that cannot be read or written stays as it was.
    void observeRemoteClock(const LearningEventClock &remote);

    // Earlier "parked" or "awaitingParent" rows of the envelope's kind and entity that this row
    // replaces: either side without a revision, or this revision at least theirs. Rows that do not
    // decode never are. Throws the fetch's error.
    [[nodiscard]] std::vector<JournalRow> supersededRows(std::int64_t orderIndex, const RawSyncEnvelope &envelope);
    // A conflict of the entity still waits for its cloud side; a failed count answers no.
    [[nodiscard]] bool hasConflictAwaitingRemoteSnapshot(const RawSyncEnvelope &envelope) const;
    // The card's local state when another device deleted a card whose note holds a conflict with a
    // deleted cloud side, so the card's deletion waits for the same decision; else none.
    [[nodiscard]] std::optional<SyncLocalMutationSnapshot> deletedCardLocalSnapshot(const RawSyncEnvelope &envelope) const;
    // An upsert of the item as stored here, on its known revision: the local side of a deletion that
    // waits for the user.
    [[nodiscard]] SyncLocalMutationSnapshot storedUpsertSnapshot(const QString &kind, const QUuid &entityID,
                                                                 std::optional<JSONValue> payload,
                                                                 std::optional<QUuid> parentID, std::int64_t order) const;
    // The deck's local state when another device deleted a deck that still holds a card its deletion
    // does not take: one no card or note tombstone behind this row names (the other device never saw
    // it: it was added here, or pushed after that device last pulled), or one with a change of its
    // own (or of its card note) here. The deck's deletion then waits for the user as a conflict; else none.
    [[nodiscard]] std::optional<SyncLocalMutationSnapshot> deletedDeckLocalSnapshot(const RawSyncEnvelope &envelope,
                                                                                    std::int64_t orderIndex);
    // Stores the envelope as the missing cloud side of the entity's conflict; false when there is no
    // such conflict (or it cannot be read or written). Does not save.
    [[nodiscard]] bool completeAwaitingConflict(const RawSyncEnvelope &envelope);
    // A row without a base revision takes the entity's known revision (none stays none).
    void adoptKnownBaseRevision(Row &row) const;
    // The applicable row with the lowest order index (nextIncomingPredicate), or an invalid row.
    [[nodiscard]] JournalRow nextIncomingRow();
    // What one step settled, for the work after its save.
    struct ApplyStep {
        std::int64_t consumed = 0; // rows that left the applicable set
        std::int64_t settled = 0;  // rows newly "applied" or "skipped", superseded ones included
        std::vector<QString> finishedKinds{}; // of the rows finished (applied, collided, completed)
        bool prune = false;        // an outcome after which the settled rows are pruned
    };
    enum class RowOutcome { consumed, held };
    // Up to `maxRows` rows (or the budget's worth), saved once; answers the rows consumed.
    [[nodiscard]] std::int64_t applyIncomingRows(std::int64_t maxRows, std::chrono::nanoseconds budget);
    // Settles one row into the unit of work under way, unsaved. `held`: a blocked head, not consumed.
    [[nodiscard]] RowOutcome settleIncomingRow(JournalRow &row, const std::optional<RawSyncEnvelope> &envelope,
                                               ApplyStep &step);
    void finishIncomingRow(JournalRow &row, const RawSyncEnvelope &envelope, std::vector<JournalRow> &superseded,
                           bool hadIssue, ApplyStep &step);
    // The step's save; a failure of a step that finished rows records the journal-save issue.
    void saveApplyStep(const ApplyStep &step);
    // The media preparation looks at this change before it is applied.
    [[nodiscard]] static bool mayNeedImages(const RawSyncEnvelope &envelope);
    // With no pending row at the head: the rows waiting for a parent become pending again (unsaved),
    // when a deck or note was inserted since the last release, a share of them at a time. Answers
    // whether any did.
    [[nodiscard]] bool releaseWaitingRowsShare();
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

    IncomingSyncJournalBudget m_journalBudget;
    StoredIncomingAppliers m_appliers;
    StoredIncomingMediaPreparation m_incomingMedia;
    StoredSnapshotBootstrap m_bootstrap;
    StoredConflictResolutionSupport m_resolution;
    // A release of the waiting rows under way, a share at a time in ascending order index: the rows
    // of `m_releaseScope` above `m_releaseFloor` that were waiting when it began are still to go.
    struct ReleaseRound {
        bool active = false;
        QString scope{};
        std::optional<std::int64_t> floor{};
    };
    ReleaseRound m_releaseRound;
    // The settled rows of `m_settledScope` as last counted plus those settled here since (-1: unknown).
    QString m_settledScope;
    std::int64_t m_settledTally = -1;
    std::int64_t m_settledSinceCount = 0;
};

} // namespace tavrel
