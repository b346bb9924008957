// The apply loop of the incoming journal and its upkeep: journal rows settled one at a time in
// delivery order (applied, skipped, parked, held for its parent, blocked, or turned into a conflict
// with an unpushed local change), a short step's worth of them in one save, and the passes that bring
// stuck rows back, prune settled ones and clear the issues no parked row explains any more.
#include "Sync/Journal/StoredIncomingJournal.h"

#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteStoreChanges.h"
#include "Sync/Journal/IncomingJournalQueries.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <string_view>

namespace tavrel {

using namespace persistence;
using JournalRow = PersistedIncomingSyncEnvelope;

namespace {

std::optional<RawSyncEnvelope> applyLoopDecodedEnvelope(const QByteArray &data)
{
    try {
        return SyncJSON::decoder().decode<RawSyncEnvelope>(std::string_view(data.constData(), std::size_t(data.size())));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString applyLoopIssueKind(const QString &kind)
{
    return QStringLiteral("incoming.") + kind;
}

// Two envelopes name one entity; the settings document has one entity whatever the envelope says.
bool applyLoopSameEntity(const RawSyncEnvelope &lhs, const RawSyncEnvelope &rhs)
{
    return syncEntityId(lhs.kind, lhs.entityID) == syncEntityId(rhs.kind, rhs.entityID);
}

// The cloud side of a conflict as the envelope gives it.
SyncRemoteSnapshot applyLoopRemoteSide(const RawSyncEnvelope &envelope, std::int64_t serverRevision)
{
    SyncRemoteSnapshot side;
    side.kind = envelope.kind;
    side.entityID = envelope.entityID;
    side.serverRevision = serverRevision;
    side.payload = envelope.payload;
    side.parentID = envelope.parentID;
    side.position = envelope.position;
    side.deletedAt = envelope.deletedAt;
    return side;
}

store::Predicate applyLoopStatusIn(std::initializer_list<IncomingApplyStatus> statuses)
{
    std::vector<store::Value> values;
    for (const IncomingApplyStatus status : statuses)
        values.emplace_back(rawValue(status));
    return store::Predicate::in(JournalRow::propertyName(JournalRow::Property::statusRaw), std::move(values));
}

QString applyLoopJournalEntity()
{
    return JournalRow::entityName.toString();
}

} // namespace

// Requeue of parked rows and the upkeep.

std::int64_t StoredIncomingJournal::requeueParkedIncoming()
{
    // Once a cycle the rows waiting for a parent get a try when the journal runs dry as well: the
    // insert that noted their parent may have been saved by a run that ended before releasing them.
    m_appliers.noteParentInserted();
    auto rows = fetchAll<JournalRow>(m_context, journalPredicate(selectedScope(), IncomingApplyStatus::parked));
    if (rows.empty())
        return 0;
    try {
        // Only the status: the row keeps its place, its data and the issue it was parked with.
        for (auto &row : rows)
            row.setStatusRaw(rawValue(IncomingApplyStatus::pending));
    } catch (...) {
        m_context.rollback();
        throw;
    }
    store::saveOrRollBack(m_context);
    return std::int64_t(rows.size());
}

void StoredIncomingJournal::pruneAppliedJournal()
{
    const QString scope = selectedScope();
    m_settledTally = -1;
    try {
        // The tally's few rows where the store keeps it: the settled rows are many after a long pull.
        const auto tally = talliedJournal(m_context, scope, JournalTallyShare::settled);
        const std::int64_t count =
            tally ? tally->rows
                  : m_context.count(applyLoopJournalEntity(), journalStatusPairPredicate(scope, IncomingApplyStatus::applied,
                                                                                         IncomingApplyStatus::skipped));
        m_settledScope = scope;
        m_settledTally = count;
        m_settledSinceCount = 0;
        pruneSettledBeyondRetention(count);
    } catch (...) {
        // The journal keeps its rows until a later prune succeeds.
        m_settledTally = -1;
        m_context.rollback();
    }
}

void StoredIncomingJournal::pruneSettledBeyondRetention(std::int64_t settledCount)
{
    const std::int64_t excess = settledCount - m_journalBudget.appliedRetentionRows;
    if (excess < 1)
        return;
    m_settledTally = -1;
    const int limit = int(std::min<std::int64_t>(excess, std::numeric_limits<int>::max()));
    const auto settled =
        journalStatusPairPredicate(selectedScope(), IncomingApplyStatus::applied, IncomingApplyStatus::skipped);
    // Identifiers only: the envelopes of the rows that go are never loaded.
    const auto oldest = m_context.fetchValues(
        {applyLoopJournalEntity(), settled,
         {{JournalRow::propertyName(JournalRow::Property::receivedAt)},
          {JournalRow::propertyName(JournalRow::Property::orderIndex)}},
         limit},
        {JournalRow::propertyName(JournalRow::Property::orderIndex)});
    for (const auto &row : oldest)
        m_context.remove(row.id);
    m_context.save();
    m_settledTally = settledCount - std::int64_t(oldest.size());
}

void StoredIncomingJournal::tallySettled(std::int64_t settled)
{
    if (m_settledTally >= 0 && m_settledScope == selectedScope()) {
        m_settledTally += settled;
        m_settledSinceCount += settled;
    } else {
        m_settledTally = -1;
    }
}

void StoredIncomingJournal::pruneAfterSettling(std::int64_t settled)
{
    tallySettled(settled);
    // Rows settled elsewhere (a skipped snapshot row) are not in the tally: the regular recount
    // catches them. Settled rows go only through the prune, so the tally never counts more rows than
    // there are, and a prune by it never takes a row the retention keeps.
    if (m_settledTally < 0 || m_settledSinceCount >= settledRecountInterval) {
        pruneAppliedJournal();
        return;
    }
    if (m_settledTally <= m_journalBudget.appliedRetentionRows)
        return;
    try {
        pruneSettledBeyondRetention(m_settledTally);
    } catch (...) {
        // The journal keeps its rows until a later prune succeeds.
        m_settledTally = -1;
        m_context.rollback();
    }
}

void StoredIncomingJournal::clearIncomingIssueIfResolved(const RawSyncEnvelope &envelope)
{
    const QString issueKind = applyLoopIssueKind(envelope.kind);
    const auto issue = issueRow(issueKind, envelope.entityID);
    if (!issue)
        return;
    // Only parked rows can keep the issue, so only they are read (and decoded).
    for (const auto &row : fetchAll<JournalRow>(m_context, journalKindPredicate(selectedScope(), envelope.kind)
                                                               && applyLoopStatusIn({IncomingApplyStatus::parked}))) {
        const auto parked = applyLoopDecodedEnvelope(row.rawEnvelopeData());
        if (parked && applyLoopSameEntity(*parked, envelope))
            return;
    }
    m_context.remove(issue.record());
}

// The pieces of applying one row.

std::vector<JournalRow> StoredIncomingJournal::supersededRows(std::int64_t orderIndex,
                                                                      const RawSyncEnvelope &envelope)
{
    // Through the (scope, kind, entity, status, order) index: a restore whose cards wait for their
    // notes keeps thousands of stuck rows of the kind, and reading each of them for every new row
    // made it quadratic. A row whose envelope does not decode names no entity and replaces nothing.
    std::vector<JournalRow> superseded;
    for (auto &row : fetchAll<JournalRow>(m_context, supersededCandidatePredicate(selectedScope(), envelope.kind, orderIndex)
                                                         && where<JournalRow>(JournalRow::Property::entityId,
                                                                              syncEntityId(envelope.kind, envelope.entityID)))) {
        const auto earlier = applyLoopDecodedEnvelope(row.rawEnvelopeData());
        if (!earlier || !applyLoopSameEntity(*earlier, envelope))
            continue;
        if (!earlier->revision || !envelope.revision || *envelope.revision >= *earlier->revision)
            superseded.push_back(std::move(row));
    }
    return superseded;
}

bool StoredIncomingJournal::hasConflictAwaitingRemoteSnapshot(const RawSyncEnvelope &envelope) const
{
    try {
        auto context = m_context;
        return context.count(PersistedSyncConflict::entityName.toString(),
                             awaitingSnapshotConflictPredicate(entityKey(envelope.kind, envelope.entityID)))
            > 0;
    } catch (const store::ObjectStoreError &) {
        return false;
    }
}

SyncLocalMutationSnapshot StoredIncomingJournal::storedUpsertSnapshot(const QString &kind, const QUuid &entityID,
                                                                     std::optional<JSONValue> payload,
                                                                     std::optional<QUuid> parentID,
                                                                     std::int64_t order) const
{
    SyncLocalMutationSnapshot snapshot;
    snapshot.op = QStringLiteral("upsert");
    snapshot.kind = kind;
    snapshot.entityID = entityID;
    snapshot.payload = std::move(payload);
    snapshot.parentID = parentID;
    snapshot.position = QString::number(order);
    snapshot.baseRevision = knownServerRevision(kind, entityID);
    snapshot.clientMutationID = QUuid::createUuid();
    snapshot.updatedAt = m_now();
    return snapshot;
}

std::optional<SyncLocalMutationSnapshot>
StoredIncomingJournal::deletedCardLocalSnapshot(const RawSyncEnvelope &envelope) const
{
    if (envelope.kind != u"card" || !envelope.deletedAt)
        return std::nullopt;
    const auto card = flashcardRow(envelope.entityID);
    if (!card || !card.noteId())
        return std::nullopt;
    const auto noteConflict = conflictRow(QStringLiteral("note"), *card.noteId());
    if (!noteConflict || !isRemoteTombstone(noteConflict))
        return std::nullopt;

    std::optional<JSONValue> payload;
    try {
        payload = ContentSyncMapper::cardPayload(toDomain(card));
    } catch (const std::exception &) {
        // A card row that no longer reads still keeps its deletion waiting for the note's decision.
    }
    return storedUpsertSnapshot(QStringLiteral("card"), card.id(), std::move(payload), card.deckId(), card.order());
}

std::optional<SyncLocalMutationSnapshot> StoredIncomingJournal::deletedDeckLocalSnapshot(const RawSyncEnvelope &envelope,
                                                                                         std::int64_t orderIndex)
{
    if (envelope.kind != u"deck" || !envelope.deletedAt)
        return std::nullopt;
    const PersistedDeck deck = m_appliers.deckRow(envelope.entityID);
    if (!deck)
        return std::nullopt;
    const QString scope = selectedScope();
    bool holdsCardLeftBehind = false;
    try {
        using Card = PersistedFlashcard;
        const std::vector<store::RowValues> cards = m_context.fetchValues(
            {Card::entityName.toString(),
             where<Card>(Card::Property::scopeId, scope) && where<Card>(Card::Property::deckId, envelope.entityID), {}, {}},
            {Card::propertyName(Card::Property::id), Card::propertyName(Card::Property::noteId)});
        if (cards.empty())
            return std::nullopt;
        // What the deletion takes: the cards and card notes whose own deletions arrived with it.
        std::vector<store::Value> named;
        for (const store::RowValues &card : cards) {
            for (const store::Value &value : card.values)
                if (value.getIf<QUuid>())
                    named.push_back(value);
        }
        QSet<QUuid> deleted;
        constexpr std::size_t chunk = 500;
        for (std::size_t start = 0; start < named.size(); start += chunk) {
            std::vector<store::Value> ids(named.begin() + std::ptrdiff_t(start),
                                          named.begin() + std::ptrdiff_t(std::min(named.size(), start + chunk)));
            const store::Predicate later =
                where<JournalRow>(JournalRow::Property::scopeId, scope)
                && store::Predicate::in(JournalRow::propertyName(JournalRow::Property::kind),
                                        {store::Value(QStringLiteral("card")), store::Value(QStringLiteral("note"))})
                && store::Predicate::in(JournalRow::propertyName(JournalRow::Property::entityId), std::move(ids))
                && store::Predicate::atLeast(JournalRow::propertyName(JournalRow::Property::orderIndex),
                                             store::Value(orderIndex + 1))
                && where<JournalRow>(JournalRow::Property::statusRaw, rawValue(IncomingApplyStatus::pending));
            for (const JournalRow &row : fetchAll<JournalRow>(m_context, later)) {
                const auto behind = applyLoopDecodedEnvelope(row.rawEnvelopeData());
                if (behind && behind->deletedAt)
                    deleted.insert(behind->entityID);
            }
        }
        // A card changed here, or its card note (where an edit of its text goes), is the user's to
        // settle, whatever the deletion names.
        std::vector<store::Value> keys;
        for (const store::RowValues &card : cards) {
            if (const QUuid *id = card.values[0].getIf<QUuid>())
                keys.emplace_back(entityKey(QStringLiteral("card"), *id));
            if (const QUuid *note = card.values[1].getIf<QUuid>())
                keys.emplace_back(entityKey(QStringLiteral("note"), *note));
        }
        for (std::size_t start = 0; start < keys.size() && !holdsCardLeftBehind; start += chunk) {
            const std::vector<store::Value> part(keys.begin() + std::ptrdiff_t(start),
                                                 keys.begin() + std::ptrdiff_t(std::min(keys.size(), start + chunk)));
            holdsCardLeftBehind =
                m_context.count(Row::entityName.toString(),
                                store::Predicate::in(Row::propertyName(Row::Property::scopedEntityKey), part)
                                    && store::Predicate::isNull(Row::propertyName(Row::Property::terminalCode)))
                    > 0
                || m_context.count(PersistedSyncConflict::entityName.toString(),
                                   store::Predicate::in(PersistedSyncConflict::propertyName(
                                                            PersistedSyncConflict::Property::scopedEntityKey),
                                                        part))
                       > 0;
        }
        for (const store::RowValues &card : cards) {
            const QUuid *id = card.values[0].getIf<QUuid>();
            const QUuid *note = card.values[1].getIf<QUuid>();
            if (id && !deleted.contains(*id) && !(note && deleted.contains(*note))) {
                holdsCardLeftBehind = true;
                break;
            }
        }
    } catch (const store::ObjectStoreError &) {
        // Unreadable: the deck goes as the deletion says, as before this check.
        return std::nullopt;
    }
    if (!holdsCardLeftBehind)
        return std::nullopt;

    std::optional<JSONValue> payload;
    try {
        payload = ContentSyncMapper::deckPayload(toDomainWithCards(deck, {}));
    } catch (const std::exception &) {
        // A deck row that no longer reads still keeps its cards until the user decides.
    }
    return storedUpsertSnapshot(QStringLiteral("deck"), deck.id(), std::move(payload), deck.folderId(), deck.order());
}

bool StoredIncomingJournal::completeAwaitingConflict(const RawSyncEnvelope &envelope)
{
    if (isNonContentKind(envelope.kind))
        return false;
    PersistedSyncConflict conflict;
    try {
        conflict = fetchFirst<PersistedSyncConflict>(
            m_context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey,
                                                    entityKey(envelope.kind, envelope.entityID)));
    } catch (const store::ObjectStoreError &) {
        return false;
    }
    if (!conflict || conflict.serverSnapshotData())
        return false;
    const std::int64_t revision = envelope.revision.value_or(conflict.serverRevision());
    QByteArray side;
    try {
        side = encodeSyncSnapshot(applyLoopRemoteSide(envelope, revision));
    } catch (const std::exception &) {
        return false;
    }
    conflict.setServerSnapshotData(side);
    conflict.setServerRevision(revision);
    conflict.setResolutionStateRaw(rawValue(SyncConflictResolutionState::unresolved));
    conflict.setUpdatedAt(m_now());
    if (auto outbox = outboxRow(envelope.kind, envelope.entityID))
        adoptKnownBaseRevision(outbox);
    if (envelope.revision)
        recordIncomingKnownRevision(envelope.kind, envelope.entityID, *envelope.revision);
    return true;
}

void StoredIncomingJournal::postStudyNoteChanges()
{
    const QSet<QUuid> changed = m_appliers.takeChangedStudyNoteIDs();
    if (changed.isEmpty())
        return;
    try {
        StudyNoteStoreChanges::post(changed, m_context);
    } catch (...) {
        // An observer's failure is its own; the saved row stands.
    }
}

void StoredIncomingJournal::adoptKnownBaseRevision(Row &row) const
{
    if (row.baseRevision())
        return;
    if (const auto known = knownServerRevision(row.kind(), row.entityId()))
        row.setBaseRevision(*known);
}

void StoredIncomingJournal::recordIncomingKnownRevision(const QString &kind, const QUuid &entityID,
                                                                std::int64_t revision)
{
    const QString key = entityKey(kind, entityID);
    PersistedKnownRevision known;
    try {
        known = fetchFirst<PersistedKnownRevision>(m_context, knownRevisionKeyPredicate(key));
    } catch (const store::ObjectStoreError &) {
    }
    if (known) {
        if (known.revision() < revision) {
            known.setRevision(revision);
            known.setOwnLineageFloor(std::nullopt);
        }
        return;
    }
    m_context.insert(initKnownRevision(m_context.schema(), selectedScope(), kind, syncEntityId(kind, entityID), revision,
                                       true)
                         .record());
}

void StoredIncomingJournal::refreshNeedsUpgrade()
{
    bool needsUpgrade = false;
    for (const auto &row : fetchAll<JournalRow>(m_context, blockedUnsupportedPredicate(selectedScope()))) {
        const auto envelope = applyLoopDecodedEnvelope(row.rawEnvelopeData());
        if (!envelope || (!isSupportedVersion(*envelope) && envelope->compatibility == SyncCompatibilityClass::required)) {
            needsUpgrade = true;
            break;
        }
    }
    if (!needsUpgrade)
        needsUpgrade = bool(issueRow(QString::fromLatin1(IncomingJournalTexts::syncJournalKind),
                                     IncomingJournalIDs::journalBudgetIssueID()));
    try {
        auto state = syncStateRowCreating();
        if (state.needsUpgrade() != needsUpgrade)
            state.setNeedsUpgrade(needsUpgrade);
    } catch (...) {
        m_context.rollback();
        throw;
    }
    if (m_context.hasChanges())
        store::saveOrRollBack(m_context);
}

void StoredIncomingJournal::markSkipped(JournalRow &row) const
{
    row.setStatusRaw(rawValue(IncomingApplyStatus::skipped));
    row.setAppliedAt(m_now());
}

bool StoredIncomingJournal::hasUnpushedChangeOrConflict(const RawSyncEnvelope &envelope)
{
    const QString key = entityKey(envelope.kind, envelope.entityID);
    std::int64_t pending = 0;
    std::int64_t conflicts = 0;
    try {
        pending = m_context.count(Row::entityName.toString(),
                                  where<Row>(Row::Property::scopedEntityKey, key)
                                      && store::Predicate::isNull(Row::propertyName(Row::Property::terminalCode)));
    } catch (const store::ObjectStoreError &) {
    }
    try {
        conflicts = m_context.count(PersistedSyncConflict::entityName.toString(),
                                    where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, key));
    } catch (const store::ObjectStoreError &) {
    }
    return pending > 0 || conflicts > 0;
}

bool StoredIncomingJournal::deletionMeetsUnpushedChildren(const RawSyncEnvelope &envelope)
{
    // A deleted card note takes its cards with it, a deleted study note its blocks: a child with an
    // unpushed change would be lost without anyone deciding, so the deletion waits as a conflict.
    if (!envelope.deletedAt)
        return false;
    const QString scope = selectedScope();
    QString childKind;
    store::FetchRequest children;
    if (envelope.kind == u"note") {
        childKind = QStringLiteral("card");
        children = {PersistedFlashcard::entityName.toString(),
                    where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
                        && where<PersistedFlashcard>(PersistedFlashcard::Property::noteId, envelope.entityID),
                    {},
                    {}};
    } else if (envelope.kind == u"studyNote") {
        childKind = QStringLiteral("studyNoteBlock");
        children = {PersistedStudyNoteBlock::entityName.toString(),
                    where<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::scopeId, scope)
                        && where<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::noteId, envelope.entityID),
                    {},
                    {}};
    } else {
        return false;
    }
    try {
        std::vector<store::Value> keys;
        for (const auto &child : m_context.fetchValues(children, {QStringLiteral("id")}))
            if (const auto *id = child.values[0].getIf<QUuid>())
                keys.emplace_back(entityKey(childKind, *id));
        if (keys.empty())
            return false;
        return m_context.count(Row::entityName.toString(),
                               store::Predicate::in(Row::propertyName(Row::Property::scopedEntityKey), std::move(keys))
                                   && store::Predicate::isNull(Row::propertyName(Row::Property::terminalCode)))
            > 0;
    } catch (const store::ObjectStoreError &) {
        return false;
    }
}

void StoredIncomingJournal::applyIncomingChange(const RawSyncEnvelope &envelope)
{
    m_appliers.applyEnvelope(envelope);
}

JournalRow StoredIncomingJournal::nextIncomingRow()
{
    return firstJournalRowOf(selectedScope(), {IncomingApplyStatus::pending, IncomingApplyStatus::blockedUnsupported,
                                               IncomingApplyStatus::waitingForMedia});
}

JournalRow StoredIncomingJournal::firstJournalRowOf(const QString &scope,
                                                           std::initializer_list<IncomingApplyStatus> statuses) const
{
    // The first row of each status on its own: one status at a time, the (scope, status, order)
    // index hands the lowest order index at once, where all of them together would sort every open
    // row of the journal, envelopes and all, on each call.
    const QString order = JournalRow::propertyName(JournalRow::Property::orderIndex);
    auto context = m_context;
    std::optional<store::RowValues> first;
    for (const IncomingApplyStatus status : statuses) {
        auto heads = context.fetchValues({applyLoopJournalEntity(), journalPredicate(scope, status), {{order}}, 1},
                                         {order});
        if (heads.empty())
            continue;
        const auto *index = heads.front().values[0].getIf<std::int64_t>();
        const auto *best = first ? first->values[0].getIf<std::int64_t>() : nullptr;
        if (!first || (index && best && (*index < *best || (*index == *best && heads.front().id.row < first->id.row))))
            first = std::move(heads.front());
    }
    if (!first)
        return {};
    return JournalRow(context.record(first->id));
}

// Applying the next rows.

bool StoredIncomingJournal::applyNextIncoming()
{
    return applyIncomingRows(1, std::chrono::nanoseconds::max()) > 0;
}

std::int64_t StoredIncomingJournal::applyIncomingStep()
{
    return applyIncomingRows(applyStepRows, m_journalBudget.applyStepTime);
}

bool StoredIncomingJournal::mayNeedImages(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt || !envelope.payload
        || !StoredIncomingMediaPreparation::mediaOwner(envelope.kind, envelope.entityID, envelope.parentID))
        return false;
    return !ContentSyncMapper::attachmentIDs(*envelope.payload).isEmpty();
}

std::int64_t StoredIncomingJournal::applyIncomingRows(std::int64_t maxRows, std::chrono::nanoseconds budget)
{
    using StepClock = std::chrono::steady_clock;
    const StepClock::time_point started = StepClock::now();
    m_appliers.clearChangedStudyNoteIDs();
    m_appliers.discardStagedMedia();
    const ReleaseRound roundBefore = m_releaseRound;
    bool released = false;
    ApplyStep step;
    try {
        while (step.consumed < maxRows && (step.consumed == 0 || StepClock::now() - started < budget)) {
            JournalRow row = nextIncomingRow();
            // Nothing left that applies now: rows waiting for a parent that came are let go first, and
            // may stand ahead of a row that waits for its images or for an upgrade.
            if ((!row || row.statusRaw() != rawValue(IncomingApplyStatus::pending)) && releaseWaitingRowsShare()) {
                released = true;
                row = nextIncomingRow();
            }
            if (!row)
                break;
            // The journal waits at this row until its images are there or given up on.
            if (row.statusRaw() == rawValue(IncomingApplyStatus::waitingForMedia))
                break;
            // The row's envelope is read once; every step below works on this copy.
            const auto envelope = applyLoopDecodedEnvelope(row.rawEnvelopeData());
            if (step.consumed > 0 && envelope && mayNeedImages(*envelope))
                break;
            if (step.consumed == 0) {
                // A failure of the first row fails the step, as it fails a call for one row.
                if (settleIncomingRow(row, envelope, step) == RowOutcome::held)
                    break;
                ++step.consumed;
                continue;
            }
            const store::ModelContext::UnitMark mark = m_context.markUnit();
            const std::size_t stagedBefore = m_appliers.stagedMedia().size();
            QSet<QUuid> changedBefore = m_appliers.changedStudyNoteIDs();
            const ApplyStep stepBefore = step;
            RowOutcome outcome = RowOutcome::held;
            try {
                outcome = settleIncomingRow(row, envelope, step);
            } catch (...) {
                // The rows before it stay settled; this one fails on its own at the head of the next step.
                m_context.rollbackToMark(mark);
                m_appliers.discardStagedMediaFrom(stagedBefore);
                m_appliers.restoreChangedStudyNoteIDs(std::move(changedBefore));
                step = stepBefore;
                break;
            }
            m_context.releaseMark(mark);
            if (outcome == RowOutcome::held)
                break;
            ++step.consumed;
        }
        if (m_context.hasChanges())
            saveApplyStep(step);
    } catch (...) {
        // Whatever failed, the rows and the library stay as saved and the rows are taken again later.
        m_context.rollback();
        m_appliers.clearChangedStudyNoteIDs();
        m_appliers.discardStagedMedia();
        m_releaseRound = roundBefore;
        if (released)
            m_appliers.noteParentInserted();
        throw;
    }
    m_appliers.attachStagedMedia();
    tallySettled(step.settled);
    postStudyNoteChanges();
    if (m_faultInjector)
        for (const QString &kind : step.finishedKinds)
            m_faultInjector(S3PersistenceFaultPoint::afterApplyCommit(kind));
    if (!step.finishedKinds.empty())
        refreshNeedsUpgrade();
    if (step.prune)
        pruneAfterSettling(0);
    return step.consumed;
}

void StoredIncomingJournal::saveApplyStep(const ApplyStep &step)
{
    try {
        m_context.save();
    } catch (...) {
        if (step.finishedKinds.empty())
            throw;
        const std::exception_ptr failure = std::current_exception();
        m_context.rollback();
        m_appliers.clearChangedStudyNoteIDs();
        m_appliers.discardStagedMedia();
        // The rows are taken again by the next call; until one is finished the issue says why.
        recordIssue(QString::fromLatin1(IncomingJournalTexts::syncJournalKind), IncomingJournalIDs::journalSaveIssueID(),
                    QString::fromLatin1(IncomingJournalTexts::applyFailedCode),
                    IncomingJournalTexts::applySaveFailedMessage());
        try {
            m_context.save();
        } catch (...) {
            m_context.rollback();
        }
        std::rethrow_exception(failure);
    }
}

bool StoredIncomingJournal::releaseWaitingRowsShare()
{
    // A release takes the waiting rows a share at a time, lowest order index first: a library
    // restored children first has thousands of them, and setting them all pending in one statement
    // held the window for the length of that statement. The next share goes when the released ones
    // are settled; rows that go back to waiting meanwhile lie below the floor and wait for the next
    // insert of a parent.
    const QString scope = selectedScope();
    if (m_releaseRound.active && m_releaseRound.scope != scope)
        m_releaseRound = {};
    if (!m_releaseRound.active) {
        if (!m_appliers.takeParentInserted())
            return false;
        m_releaseRound = {true, scope, std::nullopt};
    }
    const bool continuing = bool(m_releaseRound.floor);
    constexpr std::int64_t highestOrder = std::numeric_limits<std::int64_t>::max();
    if (m_releaseRound.floor == highestOrder) {
        m_releaseRound = {};
        return false;
    }
    const std::int64_t lowest =
        m_releaseRound.floor ? *m_releaseRound.floor + 1 : std::numeric_limits<std::int64_t>::min();
    const QString order = JournalRow::propertyName(JournalRow::Property::orderIndex);
    const auto waiting =
        journalPredicate(scope, IncomingApplyStatus::awaitingParent) && store::Predicate::atLeast(order, lowest);
    const auto share = m_context.fetchValues({applyLoopJournalEntity(), waiting, {{order}}, releaseShareRows}, {order});
    const auto *last = share.empty() ? nullptr : share.back().values[0].getIf<std::int64_t>();
    // The last share takes every waiting row above the floor; a share ends with all the rows of its
    // last order index, so none is passed over.
    const std::optional<std::int64_t> ceiling =
        int(share.size()) == releaseShareRows && last ? std::optional<std::int64_t>(*last) : std::nullopt;
    std::int64_t changed = 0;
    if (!share.empty())
        changed = m_context.execute(
            {applyLoopJournalEntity(),
             QStringLiteral("UPDATE {@table} SET {statusRaw} = ?1, {@version} = {@version} + 1 "
                            "WHERE {scopeId} = ?2 AND {statusRaw} = ?3 AND {orderIndex} >= ?4 AND {orderIndex} <= ?5"),
             {rawValue(IncomingApplyStatus::pending), scope, rawValue(IncomingApplyStatus::awaitingParent), lowest,
              ceiling.value_or(highestOrder)}});
    if (ceiling)
        m_releaseRound.floor = ceiling;
    else
        m_releaseRound = {};
    // A round that found nothing left above its floor ends, and one a parent inserted since asks
    // for begins.
    if (changed == 0 && continuing)
        return releaseWaitingRowsShare();
    return changed > 0;
}

StoredIncomingJournal::RowOutcome StoredIncomingJournal::settleIncomingRow(JournalRow &row,
                                                                           const std::optional<RawSyncEnvelope> &decoded,
                                                                           ApplyStep &step)
{
    if (!decoded) {
        row.setStatusRaw(rawValue(IncomingApplyStatus::parked));
        recordIssue(applyLoopIssueKind(row.kind()), IncomingJournalIDs::undecodableEnvelopeID(),
                    QString::fromLatin1(IncomingJournalTexts::applyFailedCode),
                    IncomingJournalTexts::applyFailedMessage());
        return RowOutcome::consumed;
    }
    const RawSyncEnvelope &envelope = *decoded;
    if (!isSupportedVersion(envelope)) {
        if (envelope.compatibility == SyncCompatibilityClass::required) {
            // It stays at the head: nothing behind it is applied until a newer client reads it.
            if (row.statusRaw() != rawValue(IncomingApplyStatus::blockedUnsupported))
                row.setStatusRaw(rawValue(IncomingApplyStatus::blockedUnsupported));
            auto state = syncStateRowCreating();
            if (!state.needsUpgrade())
                state.setNeedsUpgrade(true);
            return RowOutcome::held;
        }
        markSkipped(row);
        step.settled += 1;
        step.prune = true;
        return RowOutcome::consumed;
    }

    const bool contentKind = !isNonContentKind(envelope.kind);
    std::vector<JournalRow> superseded;
    if (contentKind)
        superseded = supersededRows(row.orderIndex(), envelope);
    const auto skipSuperseded = [&] {
        for (auto &earlier : superseded)
            markSkipped(earlier);
    };
    const bool hadIssue = bool(issueRow(applyLoopIssueKind(envelope.kind), envelope.entityID));

    if (contentKind && envelope.revision) {
        const auto known = knownServerRevision(envelope.kind, envelope.entityID);
        if (known && *known >= *envelope.revision && !hasConflictAwaitingRemoteSnapshot(envelope)) {
            skipSuperseded();
            markSkipped(row);
            clearIncomingIssueIfResolved(envelope);
            step.settled += 1 + std::int64_t(superseded.size());
            step.prune = true;
            return RowOutcome::consumed;
        }
    }

    const auto deletedCard = deletedCardLocalSnapshot(envelope);
    if (contentKind && completeAwaitingConflict(envelope)) {
        finishIncomingRow(row, envelope, superseded, hadIssue, step);
        return RowOutcome::consumed;
    }

    const bool unpushed = contentKind && hasUnpushedChangeOrConflict(envelope);
    const auto deletedDeck =
        contentKind && !unpushed ? deletedDeckLocalSnapshot(envelope, row.orderIndex()) : std::nullopt;
    const auto deletedParent = deletedCard ? deletedCard : deletedDeck;
    const bool collides =
        contentKind && (deletedParent || unpushed || deletionMeetsUnpushedChildren(envelope));
    if (!collides) {
        // The applier's changes alone go back when it fails; the rows settled before it in the
        // step stay.
        const store::ModelContext::UnitMark beforeApplier = m_context.markUnit();
        const std::size_t stagedBefore = m_appliers.stagedMedia().size();
        QSet<QUuid> changedBefore = m_appliers.changedStudyNoteIDs();
        try {
            applyIncomingChange(envelope);
        } catch (const std::exception &error) {
            // Nothing the applier did stays; the row waits or is parked, and what it replaces goes.
            m_context.rollbackToMark(beforeApplier);
            m_appliers.discardStagedMediaFrom(stagedBefore);
            m_appliers.restoreChangedStudyNoteIDs(std::move(changedBefore));
            skipSuperseded();
            if (dynamic_cast<const AwaitingParent *>(&error)) {
                row.setStatusRaw(rawValue(IncomingApplyStatus::awaitingParent));
                clearIncomingIssueIfResolved(envelope);
            } else {
                row.setStatusRaw(rawValue(IncomingApplyStatus::parked));
                recordIssue(applyLoopIssueKind(envelope.kind), envelope.entityID,
                            QString::fromLatin1(IncomingJournalTexts::applyFailedCode),
                            IncomingJournalTexts::applyFailedMessage());
            }
            step.settled += std::int64_t(superseded.size());
            return RowOutcome::consumed;
        }
        m_context.releaseMark(beforeApplier);
        if (envelope.revision)
            recordIncomingKnownRevision(envelope.kind, envelope.entityID, *envelope.revision);
        finishIncomingRow(row, envelope, superseded, hadIssue, step);
        return RowOutcome::consumed;
    }

    // Both sides changed: the local change is kept and the cloud's version waits in a conflict.
    auto outbox = outboxRow(envelope.kind, envelope.entityID);
    if (outbox)
        adoptKnownBaseRevision(outbox);
    const std::optional<SyncLocalMutationSnapshot> local =
        outbox ? std::optional<SyncLocalMutationSnapshot>(localMutationSnapshot(outbox)) : deletedParent;
    const std::int64_t serverRevision = envelope.revision.value_or(0);
    recordConflict(envelope.kind, envelope.entityID, serverRevision, IncomingJournalTexts::collisionMessage(),
                   SyncConflictOrigin::incomingCollision, local, applyLoopRemoteSide(envelope, serverRevision));
    if (outbox)
        outbox.setTerminalCode(QStringLiteral("conflict"));
    if (envelope.revision)
        recordIncomingKnownRevision(envelope.kind, envelope.entityID, *envelope.revision);
    finishIncomingRow(row, envelope, superseded, hadIssue, step);
    return RowOutcome::consumed;
}

void StoredIncomingJournal::finishIncomingRow(JournalRow &row, const RawSyncEnvelope &envelope,
                                              std::vector<JournalRow> &superseded, bool hadIssue, ApplyStep &step)
{
    for (auto &earlier : superseded)
        markSkipped(earlier);
    clearIssue(QString::fromLatin1(IncomingJournalTexts::syncJournalKind), IncomingJournalIDs::journalSaveIssueID());
    row.setStatusRaw(rawValue(IncomingApplyStatus::applied));
    row.setAppliedAt(m_now());
    if (hadIssue)
        clearIncomingIssueIfResolved(envelope);
    if (m_faultInjector)
        m_faultInjector(S3PersistenceFaultPoint::beforeApplyCommit(envelope.kind));
    step.settled += 1 + std::int64_t(superseded.size());
    step.finishedKinds.push_back(envelope.kind);
    step.prune = true;
}

} // namespace tavrel
