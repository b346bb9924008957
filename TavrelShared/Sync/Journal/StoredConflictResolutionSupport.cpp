// What the conflict store needs of the library to settle a conflict: the scope's conflicts completed
// to the current row shape without touching the shared context, one conflict by its id, the card
// conflicts a note's deletion covers, the cloud side applied as the change feed would apply it, and
// the withdrawal of pending deletions below an item whose cloud version is taken back, with a fresh
// library download to bring those items back. None of it saves.
#include "Sync/Journal/StoredConflictResolutionSupport.h"

#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Sync/Journal/IncomingJournalQueries.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Protocol/SyncErrors.h"

#include <QSet>

#include <utility>

namespace tavrel {

using namespace persistence;

namespace {

using ResolutionOutbox = PersistedContentOutboxEntry;

// A stored conflict as a row no context holds, completed when a side is missing: the completion is
// what the reader sees, and no later save of the shared context writes it.
PersistedSyncConflict resolutionCompletedCopy(const PersistedSyncConflict &stored, store::ModelContext &context)
{
    auto copy = PersistedSyncConflict::create(context.schema());
    copy.assign(stored.values());
    if (!copy.localMutationData() || !copy.serverSnapshotData())
        normalizeConflictOnRead(copy, context);
    return copy;
}

store::Predicate resolutionConflictsOfScope(const QString &scope)
{
    return where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopeId, scope);
}

std::vector<store::SortKey> resolutionOldestFirst()
{
    return {{PersistedSyncConflict::propertyName(PersistedSyncConflict::Property::createdAt)}};
}

// The kinds whose pending rows hang below an entity of `kind` by their parent id.
std::vector<QString> resolutionDescendantKinds(const QString &kind)
{
    if (kind == u"folder")
        return {QStringLiteral("folder"), QStringLiteral("deck")};
    if (kind == u"deck")
        return {QStringLiteral("note"), QStringLiteral("card")};
    if (kind == u"note")
        return {QStringLiteral("card")};
    if (kind == u"studyNote")
        return {QStringLiteral("studyNoteBlock")};
    if (kind == u"classSchedule")
        return {QStringLiteral("classScheduleException")};
    return {};
}

// The envelope the change feed would have delivered for the cloud side.
RawSyncEnvelope resolutionEnvelope(const SyncRemoteSnapshot &snapshot)
{
    RawSyncEnvelope envelope;
    envelope.envelopeVersion = 2;
    envelope.seq = std::nullopt;
    envelope.kind = snapshot.kind;
    envelope.schemaVersion = 1;
    envelope.compatibility = SyncCompatibilityClass::required;
    envelope.entityID = snapshot.entityID;
    envelope.revision = snapshot.serverRevision;
    envelope.deletedAt = snapshot.deletedAt;
    envelope.parentID = snapshot.parentID;
    envelope.position = snapshot.position;
    envelope.payload = snapshot.payload;
    return envelope;
}

} // namespace

StoredConflictResolutionSupport::StoredConflictResolutionSupport(StoredSyncScope scope, StoredIncomingJournal &journal,
                                                                 StoredIncomingAppliers &appliers)
    : StoredSyncScope(std::move(scope)), m_journal(journal), m_appliers(appliers)
{
}

std::vector<PersistedSyncConflict> StoredConflictResolutionSupport::conflictRows() const
{
    auto context = m_context;
    std::vector<PersistedSyncConflict> rows;
    try {
        const auto stored =
            fetchAll<PersistedSyncConflict>(context, resolutionConflictsOfScope(selectedScope()), resolutionOldestFirst());
        rows.reserve(stored.size());
        for (const auto &row : stored)
            rows.push_back(resolutionCompletedCopy(row, context));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    return rows;
}

PersistedSyncConflict StoredConflictResolutionSupport::conflictRowByID(const QUuid &conflictID) const
{
    auto context = m_context;
    try {
        const auto stored = fetchFirst<PersistedSyncConflict>(
            context, resolutionConflictsOfScope(selectedScope())
                         && where<PersistedSyncConflict>(PersistedSyncConflict::Property::conflictId, conflictID));
        return stored ? resolutionCompletedCopy(stored, context) : PersistedSyncConflict();
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

std::vector<PersistedSyncConflict>
StoredConflictResolutionSupport::foldedCardConflicts(const PersistedSyncConflict &noteConflict) const
{
    if (!noteConflict || noteConflict.kind() != u"note" || !isRemoteTombstone(noteConflict))
        return {};
    auto context = m_context;
    std::vector<PersistedSyncConflict> folded;
    try {
        const auto cards = fetchAll<PersistedSyncConflict>(
            context,
            resolutionConflictsOfScope(selectedScope())
                && where<PersistedSyncConflict>(PersistedSyncConflict::Property::kind, QStringLiteral("card")),
            resolutionOldestFirst());
        // Judged on the completed rows, as the list hides them, so the rows folded here are exactly
        // the ones the list leaves out.
        for (const auto &stored : cards) {
            auto card = resolutionCompletedCopy(stored, context);
            if (isRemoteTombstone(card) && conflictNoteID(card) == noteConflict.entityId())
                folded.push_back(std::move(card));
        }
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    return folded;
}

void StoredConflictResolutionSupport::applyRemoteSnapshot(const SyncRemoteSnapshot &snapshot)
{
    m_appliers.clearChangedStudyNoteIDs();
    const RawSyncEnvelope envelope = resolutionEnvelope(snapshot);
    if (snapshot.isTombstone()) {
        // The removal a finished bootstrap applies; a kind this client does not know removes nothing.
        m_appliers.removeLocalEntity(envelope.kind, envelope.entityID);
    } else {
        if (!isSupportedVersion(envelope))
            throw SyncError::decoding("the cloud side's kind is not applied by this client");
        m_appliers.applyEnvelope(envelope);
    }
    if (snapshot.serverRevision > 0)
        m_journal.recordIncomingKnownRevision(envelope.kind, envelope.entityID, snapshot.serverRevision);
}

bool StoredConflictResolutionSupport::discardDescendantDeletions(const QString &kind, const QUuid &entityID)
{
    const QString scope = selectedScope();
    const QString kindProperty = ResolutionOutbox::propertyName(ResolutionOutbox::Property::kind);
    const QString entityProperty = ResolutionOutbox::propertyName(ResolutionOutbox::Property::entityId);

    std::vector<std::pair<QString, QUuid>> work{{kind, entityID}};
    QSet<QString> expanded;
    bool forgotten = false;
    while (!work.empty()) {
        const auto [walkKind, walkID] = work.back();
        work.pop_back();
        const std::vector<QString> childKinds = resolutionDescendantKinds(walkKind);
        // Each pair once: parent links that form a cycle still end the walk.
        const QString pair = walkKind + u'|' + walkID.toString(QUuid::WithoutBraces);
        if (childKinds.empty() || expanded.contains(pair))
            continue;
        expanded.insert(pair);

        std::vector<store::Value> kinds(childKinds.begin(), childKinds.end());
        // Only the columns the walk reads: the pending rows' payloads stay on disk.
        const auto children = m_context.fetchValues(
            {ResolutionOutbox::entityName.toString(),
             where<ResolutionOutbox>(ResolutionOutbox::Property::scopeId, scope)
                 && where<ResolutionOutbox>(ResolutionOutbox::Property::parentId, walkID)
                 && store::Predicate::in(kindProperty, std::move(kinds))
                 && where<ResolutionOutbox>(ResolutionOutbox::Property::op, QStringLiteral("delete")),
             {},
             {}},
            {kindProperty, entityProperty});
        for (const auto &child : children) {
            const auto *childKind = child.values[0].getIf<QString>();
            const auto *childID = child.values[1].getIf<QUuid>();
            if (!childKind || !childID)
                continue;
            if (forgetKnownRevisions(*childKind, *childID))
                forgotten = true;
            m_appliers.discardSyncBookkeeping(*childKind, *childID);
            work.emplace_back(*childKind, *childID);
        }
    }
    if (forgotten)
        requireFreshBootstrap();
    return forgotten;
}

bool StoredConflictResolutionSupport::forgetKnownRevisions(const QString &kind, const QUuid &entityID)
{
    const auto known = fetchAll<PersistedKnownRevision>(m_context, knownRevisionKeyPredicate(entityKey(kind, entityID)));
    for (const auto &row : known)
        m_context.remove(row.record());
    return !known.empty();
}

void StoredConflictResolutionSupport::requireFreshBootstrap()
{
    auto state = scopeRow<PersistedSyncState>(m_context, selectedScope());
    if (!state || !state.bootstrapComplete())
        return;
    store::RecordWriteGroup write(state.record());
    state.setBootstrapComplete(false);
    state.setSnapshotId(std::nullopt);
    state.setNextSnapshotPageToken(std::nullopt);
    write.write();
}

} // namespace tavrel
