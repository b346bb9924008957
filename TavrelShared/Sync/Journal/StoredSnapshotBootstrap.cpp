// The snapshot download into the incoming journal, page by page with its
// resume point, the completion that reconciles local entities the snapshot lacks, and the resets
// after which the next bootstrap starts from a new snapshot. A page saves once or rolls back whole.
#include "Sync/Journal/StoredSnapshotBootstrap.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/SyncKind.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Journal/IncomingJournalIntake.h"
#include "Sync/Journal/IncomingJournalQueries.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Journal/StoredIncomingMediaPreparation.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Scope/LocalContentRestaging.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace tavrel {

using namespace persistence;
using BootstrapJournalRow = PersistedIncomingSyncEnvelope;

namespace {

// Start of the delivery keys that snapshot pages write. Followed by the snapshot id and a colon it
// selects the rows of one snapshot; the closing colon keeps an id such as "a1" from also matching
// the rows of "a12".
const QString &bootstrapSnapshotPrefix()
{
    static const QString prefix = QStringLiteral("snapshot:");
    return prefix;
}

// These kinds are kept out of the known-revision work of a page: their rows are neither withheld
// nor settled at intake, and their ids are gathered for the learning step of a rewound completion
// instead.
bool bootstrapIsLearningKind(const QString &kind)
{
    return kind == u"reviewEvent" || kind == u"practiceAttempt" || kind == u"schedulerPolicyEvent"
           || kind == u"reviewState";
}

// Statuses other than these two count as unsettled, parked and unsupported rows included, so such
// rows of an abandoned snapshot are deleted with it.
bool bootstrapIsSettled(const QString &status)
{
    return status == rawValue(IncomingApplyStatus::applied) || status == rawValue(IncomingApplyStatus::skipped);
}

// Keeps the order of the page: deck and card become ["deck","card"], and an empty list becomes [].
QByteArray bootstrapCoveredKindsJSON(const std::vector<QString> &kinds)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto &kind : kinds)
        array.push_back(kind.toStdString());
    return QByteArray::fromStdString(array.dump());
}

// Key of the withheld map. The kind is part of it because entities of two kinds may share an id;
// the same entity met again on a later page replaces its earlier entry.
QString bootstrapWithheldKey(const QString &kind, const QUuid &entityID)
{
    return kind + QLatin1Char('|') + uuidLowerText(entityID);
}

} // namespace

// The stored progress of a rewound bootstrap.

StoredSnapshotBootstrap::StoredSnapshotBootstrap(StoredSyncScope scope, StoredIncomingJournal &journal,
                                                 StoredIncomingAppliers &appliers,
                                                 StoredIncomingMediaPreparation &incomingMedia,
                                                 LocalContentRestaging *restaging)
    : StoredSyncScope(std::move(scope)),
      m_journal(journal),
      m_appliers(appliers),
      m_incomingMedia(incomingMedia),
      m_restaging(restaging)
{
}

// Reads and clears the flag in one step, so one rewound completion is reported to one caller. The
// flag lives in memory and is raised after the completing page has been saved.
bool StoredSnapshotBootstrap::takeReStagedFlag()
{
    return std::exchange(m_reStagedByRewoundBootstrap, false);
}

QByteArray StoredSnapshotBootstrap::RewoundBootstrapProgress::encoded() const
{
    return QByteArray::fromStdString(SyncJSON::encoder().encode(fieldcoding::encodeFields(*this)));
}

std::optional<StoredSnapshotBootstrap::RewoundBootstrapProgress>
StoredSnapshotBootstrap::RewoundBootstrapProgress::decoded(const QByteArray &data)
{
    // Data that cannot be parsed or lacks its fields reads as no progress, which sends
    // rewoundProgress on to its epoch test instead of failing the page.
    try {
        const auto json = nlohmann::json::parse(std::string_view(data.constData(), std::size_t(data.size())));
        return fieldcoding::decodeFields<RewoundBootstrapProgress>(json, "RewoundBootstrapProgress");
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Decides whether a page belongs to a rewound bootstrap: a value means yes, none means an ordinary
// snapshot. Progress stored for this snapshot is continued with the entries earlier pages
// withheld. Otherwise new progress starts when a restore epoch is pending or the page's epoch
// differs from the last completed one. With a last epoch of 2 and nothing pending, a page of epoch
// 3 starts it and a page of epoch 2 does not.
std::optional<StoredSnapshotBootstrap::RewoundBootstrapProgress>
StoredSnapshotBootstrap::rewoundProgress(const SyncBootstrapPageV2 &page, const PersistedSyncState &state) const
{
    if (const auto data = state.rewoundBootstrapData())
        if (auto stored = RewoundBootstrapProgress::decoded(*data); stored && stored->snapshotID == page.snapshotID)
            return stored;
    // A missing epoch counts as 0 on both sides, so a page without one, on a device that has none
    // recorded, stays an ordinary snapshot.
    const std::int64_t epoch = page.restoreEpoch.value_or(0);
    if (!state.pendingRestoreEpoch() && epoch == state.lastRestoreEpoch().value_or(0))
        return std::nullopt;
    RewoundBootstrapProgress fresh;
    fresh.snapshotID = page.snapshotID;
    fresh.restoreEpoch = epoch;
    return fresh;
}

// A snapshot page.

void StoredSnapshotBootstrap::commitBootstrapPage(const SyncBootstrapPageV2 &page)
{
    // Keyed and encoded before anything is written: ordinals beyond 64 bits refuse the whole page
    // with the delivery key's error, an envelope that does not encode with the encoder's.
    std::vector<Delivery> deliveries =
        Deliveries::snapshotPage(page.snapshotID, page.ordinalOffset, std::int64_t(page.changes.size()));
    std::vector<JournalCandidate> candidates;
    candidates.reserve(page.changes.size());
    for (std::size_t i = 0; i < page.changes.size(); ++i)
        candidates.push_back(JournalCandidate::of(page.changes[i], std::move(deliveries[i])));

    bool completedRewound = false;
    std::int64_t settledAtIntake = 0;
    try {
        // Read before the setters below replace the stored id. A different or missing id makes
        // this the first page of a new snapshot, and the clean-up of the previous one depends on
        // that answer.
        const auto stored = storedSyncState();
        const auto storedSnapshot = stored ? stored.snapshotId() : std::nullopt;
        const bool continues = storedSnapshot && *storedSnapshot == page.snapshotID;
        m_journal.admitToJournal(candidates, continues ? std::nullopt : std::optional<QString>(page.snapshotID));

        auto state = syncStateRowCreating();
        // The wider set goes to the completions and to the withholding tests. The narrower one
        // leaves out the learning kinds, whose rows take no part in the seen flags.
        QSet<QString> covered;
        QSet<QString> coveredContent;
        for (const auto &kind : page.coveredKinds) {
            covered.insert(kind);
            if (!bootstrapIsLearningKind(kind))
                coveredContent.insert(kind);
        }
        // Runs for the first page of a snapshot alone. Clearing the flags again on page 2 would
        // forget what page 1 carried, and the completion would then take those entities for absent
        // and remove them.
        if (!continues) {
            dropOtherSnapshotRows(page.snapshotID);
            m_journal.pruneIncomingIssues();
            resetSeenInBootstrap(coveredContent);
        }
        // Must come before the setters at the end of the loop: the decision rests on the stored
        // progress and the last epoch, and the final page overwrites both.
        auto progress = rewoundProgress(page, state);
        // An ordinary snapshot of an account this device has just pushed to is mostly its own
        // library at the revisions it holds: those rows are settled here, as the apply loop's stale
        // test would settle them, so they are never decoded or applied again.
        const std::optional<QSet<QString>> applyLoopKeys = progress ? std::nullopt : entitiesTheApplyLoopMustSee();

        // Holds the ids of this page alone. Those of earlier pages are read back from their
        // journal rows when restageLearningEvents runs.
        QSet<QUuid> learningEntityIDs;
        for (const auto &candidate : candidates) {
            auto row = m_journal.journalCandidate(candidate);
            const RawSyncEnvelope &envelope = candidate.envelope;
            if (bootstrapIsLearningKind(envelope.kind)) {
                learningEntityIDs.insert(envelope.entityID);
                continue;
            }
            if (progress && row) {
                // The two tests exclude each other: withheldBase refuses an entity with an
                // unpushed change or conflict, and keepLocalOverOlderSnapshot requires one. A
                // withheld entity is merely noted here and queued at completion, while the second
                // test changes the outbox, conflict and known revision at once. Either way the row
                // is skipped, so the older server state does not replace the local one.
                if (const auto base = withheldBase(candidate, covered)) {
                    m_journal.markSkipped(row);
                    const QUuid entity = syncEntityId(envelope.kind, envelope.entityID);
                    progress->withheld[bootstrapWithheldKey(envelope.kind, entity)] =
                        RewoundBootstrapProgress::Withheld{envelope.kind, entity, *base};
                } else if (keepLocalOverOlderSnapshot(candidate, covered)) {
                    m_journal.markSkipped(row);
                }
            }
            // Looked up after the rewound handling, which may have lowered the revision. The seen
            // mark is set for skipped rows too, because being carried by the snapshot is what
            // counts at completion, not whether the row gets applied.
            PersistedKnownRevision known;
            try {
                known = knownRevisionRow(envelope.kind, envelope.entityID);
                if (known && !known.seenInBootstrap())
                    known.setSeenInBootstrap(true);
            } catch (const store::ObjectStoreError &) {
                // Not marked and not settled: at worst the completion and the apply loop look again.
                known = {};
            }
            // Applies to ordinary snapshots, as applyLoopKeys is empty during a rewound one. With
            // revision 7 held, a row at 7 or 5 is settled here and a row at 8 is left for the
            // apply loop.
            if (row && applyLoopKeys && heldAtRevision(envelope, known, *applyLoopKeys)) {
                m_journal.markSkipped(row);
                ++settledAtIntake;
            }
        }

        // The resume point goes into the same save as the rows of the page. After an interruption
        // the download therefore continues at a token that matches the journal, and the stored id
        // makes the next page count as a continuation.
        state.setSnapshotId(page.snapshotID);
        state.setNextSnapshotPageToken(page.nextPageToken);
        state.setBootstrapCoveredKindsData(bootstrapCoveredKindsJSON(page.coveredKinds));
        // Written with each page, so withheld entries outlive the process between pages. An
        // ordinary snapshot clears whatever an earlier rewound one left.
        state.setRewoundBootstrapData(progress ? std::optional<QByteArray>(progress->encoded()) : std::nullopt);

        // The last page has a resume cursor and no next token. A page that carries both still has
        // successors, so its cursor is not taken yet.
        if (page.resumeCursor && !page.nextPageToken) {
            if (progress) {
                // The two completions treat absence in opposite ways. After a rewind the server
                // may have lost the entity, so the local state is queued to be sent back; in an
                // ordinary snapshot absence means it was removed, so the local entity goes too.
                completeRewoundBootstrap(*progress, covered, learningEntityIDs);
                state.setPendingRestoreEpoch(std::nullopt);
                state.setRewoundBootstrapData(std::nullopt);
                completedRewound = true;
            } else {
                completeBootstrap(covered);
            }
            // Recorded with the last page alone. Until then a differing epoch still marks the
            // pages as rewound, even if the stored progress could not be read.
            state.setLastRestoreEpoch(page.restoreEpoch.value_or(0));
            state.setCursor(*page.resumeCursor);
            state.setBootstrapComplete(true);
            state.setNextSnapshotPageToken(std::nullopt);
        }

        if (m_faultInjector)
            m_faultInjector(S3PersistenceFaultPoint::beforeBootstrapCommit());
        m_context.save();
    } catch (...) {
        // Whatever failed after the first write, nothing of the page stays in the shared context.
        m_context.rollback();
        // Removals made by a completion may have noted study notes as changed. The rollback undid
        // those removals, so the notes must not be announced with a later save.
        m_appliers.clearChangedStudyNoteIDs();
        throw;
    }
    // Raised after the save, so a page that was rolled back does not report a restage that did not
    // happen.
    if (completedRewound)
        m_reStagedByRewoundBootstrap = true;
    m_journal.postStudyNoteChanges();
    if (m_faultInjector)
        m_faultInjector(S3PersistenceFaultPoint::afterBootstrapCommit());
    // Rows settled here never pass the apply loop, whose prune would keep the journal within its
    // retention of settled rows.
    if (settledAtIntake > 0)
        m_journal.pruneAppliedJournal();
}

// Collects the keys of entities whose snapshot row has more to do than be compared by revision, so
// intake must leave that row open. No value and an empty set mean opposite things: an empty set
// lets intake settle each row held at its revision, while no value, after a failed read, lets it
// settle none.
std::optional<QSet<QString>> StoredSnapshotBootstrap::entitiesTheApplyLoopMustSee()
{
    const QString scope = selectedScope();
    QSet<QString> keys;
    try {
        // A conflict waiting for its cloud side takes it from the row, whatever its revision.
        for (const auto &conflict : fetchAll<PersistedSyncConflict>(
                 m_context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopeId, scope)
                                && store::Predicate::isNull(PersistedSyncConflict::propertyName(
                                    PersistedSyncConflict::Property::serverSnapshotData))))
            keys.insert(conflict.scopedEntityKey());
        // Earlier stuck rows of the entity that the row's settling also settles.
        for (const auto &stuck : m_context.fetchValues(
                 {BootstrapJournalRow::entityName.toString(),
                  journalStatusPairPredicate(scope, IncomingApplyStatus::parked, IncomingApplyStatus::awaitingParent),
                  {},
                  {}},
                 {BootstrapJournalRow::propertyName(BootstrapJournalRow::Property::kind),
                  BootstrapJournalRow::propertyName(BootstrapJournalRow::Property::entityId)})) {
            // The values come back in the order requested above, kind first and entity id second.
            // A row in which either has another type is passed over.
            const auto *kind = stuck.values[0].getIf<QString>();
            const auto *entity = stuck.values[1].getIf<QUuid>();
            if (kind && entity)
                keys.insert(entityKey(*kind, *entity));
        }
        // An incoming issue of the entity, which the row's settling may clear.
        static const QString incoming = QStringLiteral("incoming.");
        // The kind of such an issue is the prefix followed by the entity's kind, so cutting the
        // prefix off "incoming.card" leaves "card" for the entity key.
        for (const auto &issue : fetchAll<PersistedSyncIssue>(
                 m_context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopeId, scope)))
            if (issue.kind().startsWith(incoming))
                keys.insert(entityKey(issue.kind().mid(incoming.size()), issue.entityId()));
    } catch (const store::ObjectStoreError &) {
        // Unknown: every row goes through the apply loop.
        return std::nullopt;
    }
    return keys;
}

// An empty known row becomes a missing revision, which the test below answers with false: an
// entity this device has no revision for still has to be applied.
bool StoredSnapshotBootstrap::heldAtRevision(const RawSyncEnvelope &envelope, const PersistedKnownRevision &known,
                                             const QSet<QString> &applyLoopKeys) const
{
    return heldAtRevision(envelope, known ? std::optional<std::int64_t>(known.revision()) : std::nullopt, applyLoopKeys);
}

// Reads nothing from the store, so it can run for each row of a page. An envelope without a
// revision is not held, since there is nothing to compare, and neither is one whose version this
// build does not support.
bool StoredSnapshotBootstrap::heldAtRevision(const RawSyncEnvelope &envelope, std::optional<std::int64_t> knownRevision,
                                             const QSet<QString> &applyLoopKeys) const
{
    // The apply loop's stale test: a content kind it reads, a revision no newer than the one held.
    if (!knownRevision || !envelope.revision || *envelope.revision > *knownRevision || isNonContentKind(envelope.kind)
        || !isSupportedVersion(envelope))
        return false;
    return !applyLoopKeys.contains(entityKey(envelope.kind, envelope.entityID));
}

// Deletes the unsettled rows of snapshots that this one replaces; left in place, they would later
// be applied as stale state. Settled rows and rows of the delta feed stay. For snapshot B, an open
// "snapshot:A:" row goes and an applied one remains.
void StoredSnapshotBootstrap::dropOtherSnapshotRows(const QString &snapshotID)
{
    const QString own = bootstrapSnapshotPrefix() + snapshotID + QLatin1Char(':');
    for (auto &row : fetchAll<BootstrapJournalRow>(
             m_context, where<BootstrapJournalRow>(BootstrapJournalRow::Property::scopeId, selectedScope()))) {
        const QString key = row.deliveryKey();
        if (key.startsWith(bootstrapSnapshotPrefix()) && !key.startsWith(own) && !bootstrapIsSettled(row.statusRaw()))
            m_context.remove(row.record());
    }
}

// Makes the entities of these kinds unseen again, so that the pages of the new snapshot can mark
// the ones they carry. Kinds the snapshot does not cover keep their flag and are not taken for
// missing.
void StoredSnapshotBootstrap::resetSeenInBootstrap(const QSet<QString> &contentKinds)
{
    // Without kinds the statement would end in an empty IN list.
    if (contentKinds.isEmpty())
        return;
    // One statement: after a first push every entity of the library has a known revision, and
    // loading each row to clear its flag held the window for the length of that read.
    std::vector<store::Value> parameters{false, selectedScope(), true};
    QStringList kinds;
    // Parameters 1 to 3 are taken by the fixed part of the statement. The size is read after the
    // kind is added, so two kinds become ?4 and ?5, in step with their values.
    for (const QString &kind : contentKinds) {
        parameters.emplace_back(kind);
        kinds.append(QStringLiteral("?%1").arg(parameters.size()));
    }
    (void)m_context.execute({PersistedKnownRevision::entityName.toString(),
                             QStringLiteral("UPDATE {@table} SET {seenInBootstrap} = ?1, {@version} = {@version} + 1 "
                                            "WHERE {scopeId} = ?2 AND {seenInBootstrap} = ?3 AND {kind} IN (%1)")
                                 .arg(kinds.join(QStringLiteral(", "))),
                             std::move(parameters)});
}

// Gives an empty row where no revision is known. The copy is there because m_context is const
// inside this const method.
PersistedKnownRevision StoredSnapshotBootstrap::knownRevisionRow(const QString &kind, const QUuid &entityID) const
{
    auto context = m_context;
    return fetchFirst<PersistedKnownRevision>(context, knownRevisionKeyPredicate(entityKey(kind, entityID)));
}

// Tests whether a snapshot row must not be applied because this device, without open local work,
// holds something the rewound server lacks. The answer is the base revision for sending the local
// state back; none lets the row go on. With revision 6 known, a snapshot at 4 gives 4, a snapshot
// at 8 gives none, and a snapshot at 6 gives 0 if the contents differ, else none. Nothing is
// written here.
std::optional<std::int64_t> StoredSnapshotBootstrap::withheldBase(const JournalCandidate &candidate,
                                                                        const QSet<QString> &covered)
{
    const RawSyncEnvelope &envelope = candidate.envelope;
    if (!covered.contains(envelope.kind) || !envelope.revision)
        return std::nullopt;
    const auto known = knownRevisionRow(envelope.kind, envelope.entityID);
    if (!known || m_journal.hasUnpushedChangeOrConflict(envelope))
        return std::nullopt;
    if (*envelope.revision < known.revision())
        return *envelope.revision;
    if (*envelope.revision > known.revision())
        return std::nullopt;
    // The same revision with a local state that differs from it is sent back from the local state.
    const auto local = restoreLocalState(envelope.kind, envelope.entityID);
    // A local state that cannot be read is not sent back: the server's row is then applied as
    // usual.
    if (!local || localStateMatches(*local, envelope))
        return std::nullopt;
    // Zero also tells the completion to leave the known revision as it is, since the snapshot and
    // this device agree on the number and differ in content alone.
    return 0;
}

// Handles an entity with an unpushed change or a conflict that the snapshot carries at an older
// revision than the one known. Its local work stays and is moved onto the snapshot's revision:
// with 9 known and 5 in the snapshot, an outbox base of 9 becomes 5, an open conflict gets the
// snapshot as its cloud side, and the known revision becomes 5. At an equal or newer revision it
// changes nothing and answers false.
bool StoredSnapshotBootstrap::keepLocalOverOlderSnapshot(const JournalCandidate &candidate,
                                                               const QSet<QString> &covered)
{
    const RawSyncEnvelope &envelope = candidate.envelope;
    if (!covered.contains(envelope.kind) || !envelope.revision)
        return false;
    const std::int64_t revision = *envelope.revision;
    const auto known = knownRevisionRow(envelope.kind, envelope.entityID);
    if (!known || revision >= known.revision() || !m_journal.hasUnpushedChangeOrConflict(envelope))
        return false;
    if (auto row = outboxRow(envelope.kind, envelope.entityID); row && !row.terminalCode()) {
        // A row without a base counts as based on the known revision, which is above the
        // snapshot's at this point, so it is rebased. A base already at or below the snapshot's
        // stays.
        if (revision < row.baseRevision().value_or(known.revision()))
            rebaseOutboxRow(row, revision);
    }
    if (auto conflict = conflictRow(envelope.kind, envelope.entityID)) {
        // A conflict that already holds a cloud side at this revision keeps its snapshot and its
        // resolution state. Otherwise the old resolution state no longer fits the new cloud side
        // and goes back to unresolved.
        if (conflict.serverRevision() != revision || !conflict.serverSnapshotData()) {
            SyncRemoteSnapshot remote;
            remote.kind = envelope.kind;
            remote.entityID = syncEntityId(envelope.kind, envelope.entityID);
            remote.serverRevision = revision;
            remote.payload = envelope.payload;
            remote.parentID = envelope.parentID;
            remote.position = envelope.position;
            remote.deletedAt = envelope.deletedAt;
            std::optional<QByteArray> encoded;
            try {
                encoded = encodeSyncSnapshot(remote);
            } catch (const std::exception &) {
            }
            conflict.setServerSnapshotData(encoded);
            conflict.setServerRevision(revision);
            conflict.setResolutionStateRaw(rawValue(SyncConflictResolutionState::unresolved));
            conflict.setUpdatedAt(m_now());
        }
    }
    // Comes after the outbox step, which compares with the old number. If it stayed at 9, the
    // restored server's next revisions, 6 to 9, would look stale and be skipped.
    lowerKnownRevision(envelope.kind, envelope.entityID, revision);
    return true;
}

// Moves a queued change onto another server revision. A row that already has this base keeps its
// mutation id; otherwise it gets a new one and loses its pushed copy, so it goes out as a new
// mutation rather than as a repeat of the one built on the old base.
void StoredSnapshotBootstrap::rebaseOutboxRow(Row &row, std::int64_t revision)
{
    if (row.baseRevision() == revision)
        return;
    row.setBaseRevision(revision);
    row.setClientMutationId(QUuid::createUuid());
    row.setPushedMutationId(std::nullopt);
    row.setPushedMutationData(std::nullopt);
}

// Moves the number downwards only: with 5 known, a call with 8 changes nothing. The lineage floor
// is cleared with it, as it was set against the revisions being given up.
void StoredSnapshotBootstrap::lowerKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision)
{
    auto known = knownRevisionRow(kind, entityID);
    if (!known || known.revision() <= revision)
        return;
    known.setRevision(revision);
    known.setOwnLineageFloor(std::nullopt);
}

// Completions.

void StoredSnapshotBootstrap::completeBootstrap(const QSet<QString> &covered)
{
    static const QString absentMessage = QStringLiteral("This item is absent from the authoritative snapshot.");
    // Only the unseen ones are read: after a first push every entity of the library has a known
    // revision, and the snapshot carried nearly all of them.
    auto knownRows = fetchAll<PersistedKnownRevision>(
        m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopeId, selectedScope())
                       && where<PersistedKnownRevision>(PersistedKnownRevision::Property::seenInBootstrap, false));
    for (auto &known : knownRows) {
        // A snapshot proves absence just for the kinds it covers. If it covers decks and cards, an
        // unseen note is left alone.
        if (!covered.contains(known.kind()) || known.seenInBootstrap())
            continue;
        const QString kind = known.kind();
        const QUuid entityID = known.entityId();
        // Local work the snapshot lacks (an unpushed or refused change, an open conflict) is kept and
        // decided by the user: removing the entity under its row would lose it unasked.
        auto row = outboxRow(kind, entityID);
        const auto conflict = conflictRow(kind, entityID);
        if (row || conflict || removalMeetsLocalWork(kind, entityID)) {
            // The outbox row holds the newest local change and is preferred to the copy inside an
            // existing conflict. Neither may exist, for instance when a deck is kept because of a
            // queued change to one of its cards; the conflict is then recorded without a local
            // side.
            std::optional<SyncLocalMutationSnapshot> local;
            if (row)
                local = localMutationSnapshot(row);
            else if (const auto data = conflict ? conflict.localMutationData() : std::nullopt)
                try {
                    local = decodeLocalMutationSnapshot(*data);
                } catch (const std::exception &) {
                }
            // The snapshot has no record of a missing entity, so its cloud side is put together as
            // a deletion: the last known revision, no payload, and the present time as the time of
            // deletion.
            SyncRemoteSnapshot remote;
            remote.kind = kind;
            remote.entityID = entityID;
            remote.serverRevision = known.revision();
            remote.deletedAt = m_now();
            recordConflict(kind, entityID, known.revision(), absentMessage, SyncConflictOrigin::bootstrapMissing, local,
                           remote);
            // With a terminal code the row no longer counts as an open change; a later rewound
            // bootstrap, for example, will not rebase it.
            if (row)
                row.setTerminalCode(QStringLiteral("conflict"));
            // The known revision stays along with the entity. Marked seen, it is not reported as
            // missing a second time until a new snapshot clears the flag.
            known.setSeenInBootstrap(true);
            continue;
        }
        // Entity and known revision go together; a revision left behind would bring the removed
        // entity up again at the next completion.
        m_appliers.removeLocalEntity(kind, entityID);
        m_context.remove(known.record());
    }
}

// Looks for queued changes and conflicts below an entity that is about to be removed: cards under
// a deck or note, decks and their cards under a folder, blocks under a study note. The entity's
// own outbox row and conflict are not looked at, as the caller has tested them. Other kinds give
// no keys and answer false.
bool StoredSnapshotBootstrap::removalMeetsLocalWork(const QString &kind, const QUuid &entityID)
{
    std::vector<store::Value> keys;
    const auto addCards = [&](const auto &cards) {
        for (const auto &card : cards)
            keys.emplace_back(entityKey(QStringLiteral("card"), card.id()));
    };
    if (kind == u"deck") {
        if (const auto deck = m_appliers.deckRow(entityID))
            addCards(deck.cards());
    } else if (kind == u"folder") {
        if (const auto folder = m_appliers.folderRow(entityID))
            for (const auto &deck : folder.decks()) {
                keys.emplace_back(entityKey(QStringLiteral("deck"), deck.id()));
                addCards(deck.cards());
            }
    } else if (kind == u"note") {
        if (const auto note = noteRow(entityID))
            addCards(note.cards());
    } else if (kind == u"studyNote") {
        const auto blocks = fetchAll<PersistedStudyNoteBlock>(
            m_context, where<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::scopeId, selectedScope())
                           && where<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::noteId, entityID));
        for (const auto &block : blocks)
            keys.emplace_back(entityKey(QStringLiteral("studyNoteBlock"), block.id()));
    }
    if (keys.empty())
        return false;
    const auto keyed = [&](const QString &property) { return store::Predicate::in(property, keys); };
    // One key list serves both tables, so a folder with hundreds of cards costs two counts at the
    // most, not two per card. Outbox rows count whether or not they carry a terminal code.
    return m_context.count(Row::entityName.toString(), keyed(Row::propertyName(Row::Property::scopedEntityKey))) > 0
           || m_context.count(PersistedSyncConflict::entityName.toString(),
                              keyed(PersistedSyncConflict::propertyName(PersistedSyncConflict::Property::scopedEntityKey)))
                  > 0;
}

void StoredSnapshotBootstrap::completeRewoundBootstrap(const RewoundBootstrapProgress &progress,
                                                             const QSet<QString> &covered,
                                                             const QSet<QUuid> &learningEntityIDs)
{
    const auto state = syncStateRowCreating();
    // Starts from the keys already stored, so entities restaged by an earlier rewind stay in the
    // set that is written back at the end.
    QSet<QString> restaged = restagedEntityKeys(state.restagedEntityKeysData());
    // The journal's test takes an envelope, and there is none for an entity the snapshot lacks;
    // this one carries just the kind and the id.
    const auto probe = [](const QString &kind, const QUuid &entityID) {
        RawSyncEnvelope envelope;
        envelope.kind = kind;
        envelope.entityID = entityID;
        return envelope;
    };

    auto knownRows = fetchAll<PersistedKnownRevision>(
        m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopeId, selectedScope()));
    // An entity absent from the rewound snapshot is kept and treated as new to the server. An open
    // outbox row is rebased to 0, a conflict waits for a new cloud side, and an entity without
    // local work is queued from its local state with base 0. In these cases the known revision is
    // deleted, because the server no longer has it. If the local state cannot be queued, the known
    // row stays and is merely marked seen.
    for (auto &known : knownRows) {
        if (!covered.contains(known.kind()) || known.seenInBootstrap())
            continue;
        known.setSeenInBootstrap(true);
        const QString kind = known.kind();
        const QUuid entityID = known.entityId();
        if (auto row = outboxRow(kind, entityID); row && !row.terminalCode()) {
            rebaseOutboxRow(row, 0);
            m_context.remove(known.record());
        } else if (m_journal.hasUnpushedChangeOrConflict(probe(kind, entityID))) {
            if (auto conflict = conflictRow(kind, entityID)) {
                // The stored cloud side came from before the rewind. With the snapshot empty and
                // the state asking for one, entitiesTheApplyLoopMustSee later sends a row of this
                // entity through the apply loop, which can fill it in. A refused outbox row
                // without a conflict also gets to this branch and loses its known revision alone.
                conflict.setServerSnapshotData(std::nullopt);
                conflict.setServerRevision(0);
                conflict.setResolutionStateRaw(rawValue(SyncConflictResolutionState::needsRemoteSnapshot));
                conflict.setUpdatedAt(m_now());
            }
            m_context.remove(known.record());
        } else if (restageLocalState(kind, entityID, 0)) {
            restaged.insert(entityKey(kind, entityID));
            m_context.remove(known.record());
        }
    }

    std::vector<RewoundBootstrapProgress::Withheld> entries;
    for (const auto &[key, entry] : progress.withheld)
        entries.push_back(entry);
    // Sorting by entity id makes the order in which the entries are queued independent of the
    // order in which pages delivered them.
    std::sort(entries.begin(), entries.end(), [](const auto &lhs, const auto &rhs) {
        return uuidUpperText(lhs.entityID) < uuidUpperText(rhs.entityID);
    });
    // An entry may have been noted several pages ago, and the user may have edited the entity
    // since. An edit now waiting in the outbox is the newer state, so it is rebased instead of
    // being replaced by a fresh copy; a conflict or refused change is left alone, and its known
    // revision with it.
    for (const auto &entry : entries) {
        if (auto row = outboxRow(entry.kind, entry.entityID); row && !row.terminalCode()) {
            rebaseOutboxRow(row, entry.base);
        } else {
            if (m_journal.hasUnpushedChangeOrConflict(probe(entry.kind, entry.entityID))
                || !restageLocalState(entry.kind, entry.entityID, entry.base))
                continue;
            restaged.insert(entityKey(entry.kind, entry.entityID));
        }
        // Example: base 4 with 6 known lowers the known revision to 4, so that the server's next
        // revision 5 is not taken for stale. Base 0 stands for equal revisions and lowers nothing.
        if (entry.base > 0)
            lowerKnownRevision(entry.kind, entry.entityID, entry.base);
    }

    // An event already in the outbox is not queued a second time, even if it was refused. The
    // second call covers those refused for a missing subject and opens them again.
    restageLearningEvents(progress.snapshotID, learningEntityIDs);
    reopenLearningRowsWithLocalSubject();

    auto written = syncStateRowCreating();
    written.setRestagedEntityKeysData(encodeRestagedEntityKeys(restaged));
}

namespace {

// An envelope that cannot be decoded gives none, and the callers pass over that one event instead
// of failing the whole completion.
std::optional<LearningEventEnvelope> bootstrapLearningEnvelope(const QByteArray &data)
{
    try {
        return SyncJSON::decoder().decode<LearningEventEnvelope>(
            std::string_view(data.constData(), std::size_t(data.size())));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// Queues the learning events this device holds and the snapshot lacks. The ids the server has come
// from the last page and from the journal rows of earlier pages. What may be sent back comes from
// open delta rows in the journal and from the recorded policy events, reviews and practice
// attempts.
void StoredSnapshotBootstrap::restageLearningEvents(const QString &snapshotID, const QSet<QUuid> &snapshotEventIDs)
{
    const QString scope = selectedScope();
    QSet<QUuid> server = snapshotEventIDs;
    std::vector<QByteArray> envelopes;
    const QString ownSnapshot = bootstrapSnapshotPrefix() + snapshotID + QLatin1Char(':');
    const auto open = openIncomingStatuses();
    // Rows blocked as unsupported are left out even if they count as open, so events this build
    // cannot handle are not sent back by it.
    const auto isRestagedStatus = [&](const QString &status) {
        return status != rawValue(IncomingApplyStatus::blockedUnsupported)
               && std::any_of(open.begin(), open.end(), [&](IncomingApplyStatus each) { return rawValue(each) == status; });
    };
    for (const auto &row : fetchAll<BootstrapJournalRow>(m_context, learningJournalPredicate(scope))) {
        RawSyncEnvelope envelope;
        try {
            const QByteArray data = row.rawEnvelopeData();
            envelope = SyncJSON::decoder().decode<RawSyncEnvelope>(std::string_view(data.constData(), std::size_t(data.size())));
        } catch (const std::exception &) {
            continue;
        }
        // A row of this snapshot proves that the server has the event, whatever the row's status.
        // A row of another snapshot proves nothing about the restored server and is ignored. What
        // remains came by delta and has not been applied, so no local record of it may exist yet
        // and its payload is kept as the source.
        const QString key = row.deliveryKey();
        if (key.startsWith(ownSnapshot)) {
            server.insert(envelope.entityID);
            continue;
        }
        if (key.startsWith(bootstrapSnapshotPrefix()) || !isRestagedStatus(row.statusRaw()) || !envelope.payload)
            continue;
        try {
            envelopes.push_back(QByteArray::fromStdString(SyncJSON::encoder().encode(*envelope.payload)));
        } catch (const std::exception &) {
        }
    }

    // Starts with the events already in the outbox, terminal ones included, and grows with each
    // insertion. An event found both as a record and as a journal row is thus queued once.
    QSet<QUuid> queued;
    for (const auto &row : fetchAll<PersistedLearningOutboxEntry>(m_context, learningOutboxScopePredicate(scope)))
        queued.insert(row.eventId());
    // Records are handled before the journal's envelopes, so where both hold an event the bytes
    // and the time of the record are used.
    for (const auto &record : fetchAll<PersistedSchedulerPolicyEventRecord>(m_context, policyEventScopePredicate(scope)))
        restageLearningRecord(record.transportEnvelopeData(), record.occurredAt(), server, queued, scope);
    for (const auto &record : fetchAll<PersistedReviewEventRecord>(m_context, reviewEventScopePredicate(scope)))
        restageLearningRecord(record.transportEnvelopeData(), record.occurredAt(), server, queued, scope);
    for (const auto &record : fetchAll<PersistedPracticeAttemptRecord>(m_context, practiceAttemptScopePredicate(scope)))
        restageLearningRecord(record.transportEnvelopeData(), record.occurredAt(), server, queued, scope);

    for (const auto &data : envelopes) {
        const auto envelope = bootstrapLearningEnvelope(data);
        if (!envelope || server.contains(envelope->eventID) || queued.contains(envelope->eventID))
            continue;
        queued.insert(envelope->eventID);
        m_context.insert(initLearningOutboxEntry(m_context.schema(), scope, envelope->eventID,
                                                 envelope->clientMutationID, data, envelope->occurredAt)
                             .record());
    }
}

// Queues one recorded event unless it has no envelope, its envelope cannot be read, the server has
// it, or it is queued already. The stored bytes and the event's own mutation id are reused, so it
// goes out as the same event and not as a new one.
void StoredSnapshotBootstrap::restageLearningRecord(const std::optional<QByteArray> &envelopeData,
                                                          const QDateTime &occurredAt, const QSet<QUuid> &server,
                                                          QSet<QUuid> &queued, const QString &scope)
{
    if (!envelopeData)
        return;
    const auto envelope = bootstrapLearningEnvelope(*envelopeData);
    if (!envelope || server.contains(envelope->eventID) || queued.contains(envelope->eventID))
        return;
    queued.insert(envelope->eventID);
    m_context.insert(initLearningOutboxEntry(m_context.schema(), scope, envelope->eventID, envelope->clientMutationID,
                                             *envelopeData, occurredAt)
                         .record());
}

// Opens learning events that were refused because the server did not know their deck or card. The
// rewound completion has just queued local entities the server lacks, so the refusal may no longer
// hold. Without a local subject there is nothing that could be sent first, and the row keeps its
// code.
void StoredSnapshotBootstrap::reopenLearningRowsWithLocalSubject()
{
    const QString scope = selectedScope();
    auto rows = fetchAll<PersistedLearningOutboxEntry>(
        m_context, learningOutboxScopePredicate(scope)
                       && store::Predicate::isNotNull(
                           PersistedLearningOutboxEntry::propertyName(PersistedLearningOutboxEntry::Property::terminalCode)));
    for (auto &row : rows) {
        // Other refusals have nothing to do with a missing subject, so sending the entities again
        // would not change them.
        const auto code = row.terminalCode();
        if (code != u"subject_not_found" && code != u"subject_not_found_after_parent_sync")
            continue;
        const auto envelope = bootstrapLearningEnvelope(row.envelopeData());
        if (!envelope)
            continue;
        const bool local = envelope->subject.type == LearningEventSubject::Type::deck
                               ? bool(m_appliers.deckRow(envelope->subject.id))
                               : bool(m_appliers.memoryUnitCardRow(envelope->subject.id));
        if (local)
            row.setTerminalCode(std::nullopt);
    }
}

// Reads what this device holds for an entity in the form in which it is sent. The two empty
// answers differ: a tombstone says the entity is gone here and its deletion can be sent, while no
// value says the state is unknown, because the kind is not handled, the stored data does not
// decode or the read failed. Taking the second for the first would delete something on the server
// that still exists here.
std::optional<StoredSnapshotBootstrap::RestoreLocalState>
StoredSnapshotBootstrap::restoreLocalState(const QString &kind, const QUuid &entityID)
{
    RestoreLocalState state;
    const auto tombstone = [](std::optional<QUuid> parentID = std::nullopt) {
        RestoreLocalState gone;
        gone.isTombstone = true;
        gone.parentID = parentID;
        return gone;
    };
    try {
        if (kind == u"folder") {
            const auto row = m_appliers.folderRow(entityID);
            if (!row)
                return tombstone();
            state.parentID = row.parentId();
            // Positions travel as text, so an order of 3 becomes "3" and is later compared with
            // the envelope as a string.
            state.position = QString::number(row.order());
            state.payload = ContentSyncMapper::folderPayload(toDomain(row, {}));
        } else if (kind == u"deck") {
            const auto row = m_appliers.deckRow(entityID);
            if (!row)
                return tombstone();
            state.parentID = row.folderId();
            state.position = QString::number(row.order());
            state.payload = ContentSyncMapper::deckPayload(toDomainWithCards(row, {}));
        } else if (kind == u"card") {
            const auto row = flashcardRow(entityID);
            if (!row)
                return tombstone();
            state.parentID = row.deckId();
            state.position = QString::number(row.order());
            state.payload = ContentSyncMapper::cardPayload(toDomain(row));
        } else if (kind == u"note") {
            const auto row = noteRow(entityID);
            if (!row)
                return tombstone();
            // The row exists but its document cannot be read. That is an unknown state and not a
            // deletion, so nothing is sent for it.
            const auto document = decodeNoteDocument(row.documentData());
            if (!document)
                return std::nullopt;
            state.parentID = row.deckId();
            state.payload =
                ContentSyncMapper::notePayload(row.id(), row.deckId(), cardTypeOfNote(row, selectedScope()), *document);
        } else if (kind == u"settings") {
            // Settings are found by scope alone; a failed plan count reads as no plans.
            const QString scope = selectedScope();
            // Settings have no single row: a daily goal, user settings or one deck study plan is
            // enough for them to exist. The plans are counted only if the first two are missing.
            bool exists = bool(m_appliers.dailyGoalRow()) || bool(m_appliers.userSettingsRow(false));
            if (!exists) {
                try {
                    exists = m_context.count(PersistedDeckStudyPlan::entityName.toString(),
                                             where<PersistedDeckStudyPlan>(PersistedDeckStudyPlan::Property::scopeId, scope))
                             > 0;
                } catch (const store::ObjectStoreError &) {
                }
            }
            if (!exists)
                return tombstone();
            state.payload = m_restaging->settingsPayload(scope);
        } else if (kind == u"calendarEvent") {
            const auto row = m_appliers.calendarEventRow(entityID);
            // These rows can stay in the store with a deletion time, which counts the same as
            // having no row.
            if (!row || row.deletedAt())
                return tombstone();
            const auto event = toDomain(row);
            if (!event)
                return std::nullopt;
            state.payload = ContentSyncMapper::calendarEventPayload(*event);
        } else if (kind == u"classSchedule") {
            const auto row = m_appliers.classScheduleRow(entityID);
            if (!row || row.deletedAt())
                return tombstone();
            const auto schedule = toDomain(row);
            if (!schedule)
                return std::nullopt;
            state.payload = ContentSyncMapper::classSchedulePayload(*schedule);
        } else if (kind == u"classScheduleException") {
            const auto row = m_appliers.classScheduleExceptionRow(entityID);
            if (!row)
                return tombstone();
            // A deleted exception still names its schedule, as its deletion is sent with it.
            if (row.deletedAt())
                return tombstone(row.scheduleId());
            const auto exception = toDomain(row);
            if (!exception)
                return std::nullopt;
            state.parentID = row.scheduleId();
            state.payload = ContentSyncMapper::classScheduleExceptionPayload(*exception);
        } else if (kind == u"deckInstallation") {
            const auto row = m_appliers.deckInstallationRow(entityID);
            if (!row)
                return tombstone();
            // The installation is kept as the JSON of its payload, so it is parsed and passed on
            // instead of being built from a domain value.
            const QByteArray data = row.payloadData();
            try {
                state.payload =
                    JSONValue::fromJSON(SyncJSON::decoder().decode(std::string_view(data.constData(), std::size_t(data.size()))));
            } catch (const std::exception &) {
                return std::nullopt;
            }
        } else if (kind == u"studyNote") {
            const auto row = m_appliers.studyNoteRow(entityID);
            if (!row)
                return tombstone();
            state.parentID = row.folderId();
            state.payload = ContentSyncMapper::studyNotePayload(toDomain(row, QString()));
        } else if (kind == u"studyNoteBlock") {
            const auto row = m_appliers.studyNoteBlockRow(entityID);
            if (!row)
                return tombstone();
            const auto block = toDomain(row);
            if (!block)
                return std::nullopt;
            state.parentID = row.noteId();
            state.position = row.orderKey();
            state.payload = ContentSyncMapper::studyNoteBlockPayload(*block);
        } else if (kind == u"studyNoteCardOrigin") {
            const auto row = m_appliers.studyNoteCardOriginRow(entityID);
            if (!row)
                return tombstone();
            state.payload = ContentSyncMapper::studyNoteCardOriginPayload(toDomain(row));
        } else if (kind == u"activityEvent") {
            const auto row = m_appliers.activityEventRow(entityID);
            if (!row)
                return tombstone();
            state.payload = ContentSyncMapper::activityEventPayload(toDomain(row));
        } else {
            return std::nullopt;
        }
    } catch (const std::exception &) {
        // A failed read also ends as unknown, so one bad row does not roll back the page that is
        // being committed.
        return std::nullopt;
    }
    return state;
}

// A deletion in the envelope matches a local tombstone and nothing else, whatever the remaining
// fields say. Otherwise parent, position and payload must agree, and a missing position in the
// envelope counts as empty text.
bool StoredSnapshotBootstrap::localStateMatches(const RestoreLocalState &state, const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt)
        return state.isTombstone;
    if (state.isTombstone)
        return false;
    if (state.parentID != envelope.parentID)
        return false;
    if (envelope.position.value_or(QString()) != state.position)
        return false;
    // The server knows this device's images by their asset ids.
    return payloadsEquivalent(m_incomingMedia.mapAttachmentIDsToRemote(state.payload), envelope.payload);
}

// Queues the present local state, or its deletion, as a change built on the given base. True means
// that an outbox row now exists and carries that base. On false the callers keep the known
// revision and do not list the entity as restaged. An encoding failure gives false too, while a
// store error is passed on and rolls back the page.
bool StoredSnapshotBootstrap::restageLocalState(const QString &kind, const QUuid &entityID, std::int64_t base)
{
    const auto syncKind = fromRawValue<SyncKind>(kind);
    if (!syncKind)
        return false;
    const auto state = restoreLocalState(kind, entityID);
    if (!state)
        return false;
    try {
        if (state->isTombstone) {
            m_restaging->restage({.kind = *syncKind, .entityID = entityID, .op = SyncOp::remove, .parentID = state->parentID});
        } else {
            JSONValue payload = state->payload.value_or(JSONValue::object({}));
            const QSet<QUuid> attachments = ContentSyncMapper::attachmentIDs(payload);
            // The restored server may have lost these images: they are uploaded again first.
            m_incomingMedia.forgetRemoteMedia(attachments);
            const bool withImages = !attachments.isEmpty();
            m_restaging->restage({.kind = *syncKind,
                                  .entityID = entityID,
                                  .op = SyncOp::upsert,
                                  .parentID = state->parentID,
                                  .position = state->position,
                                  .payload = std::move(payload),
                                  .withImages = withImages});
        }
    } catch (const EncodingError &) {
        return false;
    }
    // The row is looked up again because the base is not part of what restage is given. It is set
    // here, and traces of an earlier push are cleared, since they belong to the old base.
    auto row = outboxRow(kind, entityID);
    if (!row)
        return false;
    row.setBaseRevision(base);
    row.setPushedMutationId(std::nullopt);
    row.setPushedMutationData(std::nullopt);
    return true;
}

// Discarded and rewound bootstraps.

void StoredSnapshotBootstrap::clearJournalForNewBootstrap()
{
    // Nothing is saved here: the callers save these changes together with their reset of the sync
    // state, or roll both back. Unsettled snapshot rows are deleted, while delta rows and settled
    // snapshot rows stay.
    try {
        auto rows = fetchAll<BootstrapJournalRow>(
            m_context, where<BootstrapJournalRow>(BootstrapJournalRow::Property::scopeId, selectedScope()));
        // The rows just deleted are left out of this list, so the two steps below do not write to
        // them.
        std::vector<BootstrapJournalRow> kept;
        kept.reserve(rows.size());
        for (auto &row : rows) {
            if (row.deliveryKey().startsWith(bootstrapSnapshotPrefix()) && !bootstrapIsSettled(row.statusRaw()))
                m_context.remove(row.record());
            else
                kept.push_back(row);
        }
        skipOpenDeltaRows(kept);
        retireDeltaRows(kept);
    } catch (const store::ObjectStoreError &) {
        // The journal stays as it was; the sync state is reset all the same.
    }
    try {
        m_journal.pruneIncomingIssues();
    } catch (const store::ObjectStoreError &) {
    }
}

// Open changes from the old feed are marked skipped, as the coming snapshot brings its own state
// of those entities. Rows that are already settled are not touched.
void StoredSnapshotBootstrap::skipOpenDeltaRows(std::vector<JournalRow> &rows)
{
    const auto open = openIncomingStatuses();
    for (auto &row : rows) {
        if (row.deliveryKey().startsWith(bootstrapSnapshotPrefix()))
            continue;
        // Learning events and kinds this version does not know keep their status.
        if (!fromRawValue<SyncKind>(row.kind()))
            continue;
        const QString status = row.statusRaw();
        if (std::none_of(open.begin(), open.end(), [&](IncomingApplyStatus each) { return rawValue(each) == status; }))
            continue;
        m_journal.markSkipped(row);
    }
}

void StoredSnapshotBootstrap::retireDeltaRows(std::vector<JournalRow> &rows)
{
    // One fresh id per call, so a restarted feed's "delta:" keys are free again and the old seq stays
    // readable at the end of the retired key.
    const QUuid fresh = QUuid::createUuid();
    for (auto &row : rows) {
        const QString key = row.deliveryKey();
        if (!key.startsWith(u"delta:"))
            continue;
        const QString retired = Deliveries::retired(fresh, key);
        row.setDeliveryKey(retired);
        // The scoped key is derived from the delivery key, so both change together. Left as it
        // was, it would still collide with the same seq of the restarted feed.
        row.setScopedDeliveryKey(ScopedKeys::scopedDeliveryKey(selectedScope(), retired));
    }
}

void StoredSnapshotBootstrap::discardBootstrapProgress()
{
    // Forgets the download so that the next sync begins with a new snapshot. The reset is one
    // save: it takes effect whole, or after a failure the earlier state remains and the old resume
    // point is still valid.
    try {
        auto state = syncStateRowCreating();
        clearJournalForNewBootstrap();
        try {
            // The next snapshot's first page sets the flag false again for the kinds it covers.
            for (auto &known : fetchAll<PersistedKnownRevision>(
                     m_context,
                     where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopeId, selectedScope())))
                if (!known.seenInBootstrap())
                    known.setSeenInBootstrap(true);
        } catch (const store::ObjectStoreError &) {
        }
        // The pending restore epoch is not touched, so a rewound bootstrap that is discarded
        // halfway starts again as a rewound one. Its stored progress names the old snapshot and is
        // ignored by rewoundProgress once the new id arrives.
        state.setBootstrapComplete(false);
        state.setCursor(std::nullopt);
        state.setSnapshotId(std::nullopt);
        state.setNextSnapshotPageToken(std::nullopt);
        m_context.save();
    } catch (const std::exception &) {
        // Never reported; nothing of it stays unsaved in the shared context either.
        m_context.rollback();
    }
}

void StoredSnapshotBootstrap::beginRewoundBootstrap(std::int64_t restoreEpoch)
{
    try {
        auto state = syncStateRowCreating();
        clearJournalForNewBootstrap();
        const auto pending = state.pendingRestoreEpoch();
        // The higher epoch wins: with 4 pending, a call with 3 leaves 4. The value stays until the
        // rewound completion clears it, and while it is set rewoundProgress treats a new snapshot
        // as rewound even if its epoch equals the last one.
        state.setPendingRestoreEpoch(pending ? std::max(*pending, restoreEpoch) : restoreEpoch);
        // Entries withheld against an earlier snapshot were measured by its revisions and would
        // give wrong bases for the next one.
        state.setRewoundBootstrapData(std::nullopt);
        state.setBootstrapComplete(false);
        state.setCursor(std::nullopt);
        state.setSnapshotId(std::nullopt);
        state.setNextSnapshotPageToken(std::nullopt);
        m_context.save();
    } catch (const std::exception &) {
        // The failure is not reported to the caller. The epoch is then not recorded as pending,
        // and the earlier cursor and snapshot remain in force.
        m_context.rollback();
    }
}

} // namespace tavrel
