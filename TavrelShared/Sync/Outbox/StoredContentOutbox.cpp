#include "Sync/Outbox/StoredContentOutbox.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/Uuid.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel {

using namespace persistence;

namespace {

// The sync coder's bytes of a payload; a payload that cannot be written (a text that is not UTF-8, a
// number that is not finite) fails the staging.
QByteArray encodedPayload(const JSONValue &payload)
{
    return QByteArray::fromStdString(SyncJSON::encoder().encode(payload.toJSON()));
}

// The local side of an open conflict, as the conflict screens read it.
QByteArray localMutationSnapshot(const PersistedContentOutboxEntry &row, const std::optional<JSONValue> &payload)
{
    return encodeSyncSnapshot(SyncLocalMutationSnapshot{row.op(), row.kind(), row.entityId(), payload, row.parentId(),
                                                        row.position(), row.baseRevision(), row.clientMutationId(),
                                                        row.updatedAt()});
}

} // namespace

StoredContentOutbox::StoredContentOutbox(store::ModelContext context, const SelectedScope &scope, Clock now)
    : m_context(std::move(context))
    , m_scope(scope)
    , m_now(std::move(now))
{
}

void StoredContentOutbox::stage(const Change &change)
{
    // The payload is written first: a payload without a JSON form refuses the change before any row
    // is touched, so the stored row keeps its last good bytes.
    std::optional<QByteArray> payloadData;
    const bool isDelete = change.op == SyncOp::remove;
    if (change.payload && !isDelete)
        payloadData = encodedPayload(*change.payload);

    // 1. The scope, and the settings entity.
    const QString scope = m_scope.selectedScopeId();
    const QString kind = rawValue(change.kind);
    const QUuid entityId = syncEntityId(kind, change.entityId);
    const auto schema = m_context.schema();
    const QDateTime now = m_now();

    // 2. The scope's change counter.
    auto syncState = scopeRowCreating<PersistedSyncState>(m_context, scope, [&](const SchemaRef &s) {
        return initSyncState(s, scope);
    });
    const std::int64_t generation = syncState.dirtyGeneration() + 1;
    syncState.setDirtyGeneration(generation);

    // 3. The entity's key and its pending row, known revision and open conflict.
    const QString key = ScopedKeys::scopedEntityKey(scope, kind, entityId);
    auto row = fetchFirst<PersistedContentOutboxEntry>(
        m_context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey, key));
    const auto known = fetchFirst<PersistedKnownRevision>(
        m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key));
    auto conflict = fetchFirst<PersistedSyncConflict>(
        m_context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, key));
    const std::int64_t knownRevision = known ? known.revision() : 0;

    // 5. / 6. Coalesce into the pending row, or insert one.
    const bool isNew = !row;
    std::optional<QString> terminalCode;
    if (isNew) {
        row = PersistedContentOutboxEntry::create(schema);
        row.setScopedEntityKey(key);
        row.setScopeId(scope);
        row.setKind(kind);
        row.setEntityId(entityId);
        row.setBaseRevision(knownRevision);
        if (conflict)
            terminalCode = QStringLiteral("conflict");
    } else {
        const bool parkedWithoutConflict = row.terminalCode().has_value() && !conflict;
        if ((!row.baseRevision() || parkedWithoutConflict) && row.baseRevision() != knownRevision)
            row.setBaseRevision(knownRevision);
        if (conflict)
            terminalCode = row.terminalCode().value_or(QStringLiteral("conflict"));
    }
    // Each write goes to the store at once, so fields a re-staging leaves as they were are not written.
    const QString op = rawValue(change.op);
    row.setClientMutationId(QUuid::createUuid());
    if (isNew || row.op() != op)
        row.setOp(op);
    if (isNew || row.parentId() != change.parentId)
        row.setParentId(change.parentId);
    if (isNew || row.position() != change.position)
        row.setPosition(change.position);
    row.setUpdatedAt(now);
    if (isNew || row.payloadData() != payloadData)
        row.setPayloadData(payloadData);
    if (isNew || row.deferredForMedia() != change.deferredForMedia)
        row.setDeferredForMedia(change.deferredForMedia);
    row.setDirtyGeneration(generation);
    if (isNew || row.terminalCode() != terminalCode)
        row.setTerminalCode(terminalCode);
    if (isNew)
        m_context.insert(row.record());

    // 7. The entity's sync issue goes with the new change.
    const auto issues = fetchAll<PersistedSyncIssue>(
        m_context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, key));
    for (const auto &issue : issues)
        m_context.remove(issue.record());

    // An open conflict shows the newly staged local side.
    if (conflict) {
        conflict.setLocalMutationData(localMutationSnapshot(row, isDelete ? std::nullopt : change.payload));
        conflict.setUpdatedAt(now);
    }
}

} // namespace tavrel
