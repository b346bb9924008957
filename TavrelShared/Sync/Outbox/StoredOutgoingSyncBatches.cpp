// The content push of the stored sync persistence: ordered batches with their holds, and the
// server's per-item answers.

#include "Sync/Outbox/StoredOutgoingSync.h"
#include "Sync/Scope/StoredSyncPayload.h"

#include "Foundation/Uuid.h"
#include "Media/MediaStore.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <algorithm>

namespace tavrel {

using namespace persistence;
using Outbox = PersistedContentOutboxEntry;

namespace {

// Below SQLite's limit of bound variables per statement, with room for the other terms.
constexpr std::size_t batchInListChunk = 500;
constexpr std::int64_t batchMinimumPage = 500;

const std::vector<QString> &parentDeleteKinds()
{
    static const std::vector<QString> kinds{QStringLiteral("folder"), QStringLiteral("deck"),
                                            QStringLiteral("studyNote"), QStringLiteral("classSchedule")};
    return kinds;
}

const std::vector<QString> &heldChildKinds()
{
    static const std::vector<QString> kinds{QStringLiteral("folder"), QStringLiteral("deck"),
                                            QStringLiteral("note"),   QStringLiteral("card"),
                                            QStringLiteral("studyNoteBlock"), QStringLiteral("classScheduleException")};
    return kinds;
}

std::vector<store::Value> textValues(const std::vector<QString> &texts)
{
    return {texts.begin(), texts.end()};
}

// `values` cut into IN lists the store can bind.
std::vector<std::vector<store::Value>> inListChunks(const std::vector<QUuid> &ids)
{
    std::vector<std::vector<store::Value>> chunks;
    for (std::size_t at = 0; at < ids.size(); at += batchInListChunk) {
        const auto end = std::min(ids.size(), at + batchInListChunk);
        chunks.emplace_back(ids.begin() + std::ptrdiff_t(at), ids.begin() + std::ptrdiff_t(end));
    }
    return chunks;
}

std::optional<SyncContentMutationV2> decodedMutation(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return SyncJSON::decoder().decode<SyncContentMutationV2>(std::string_view(bytes->constData(), bytes->size()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The key that names an entity among the answers of one push, without the scope.
QString acceptedKey(const QString &kind, const QUuid &entityID)
{
    return kind + QLatin1Char('|') + uuidLowerText(syncEntityId(kind, entityID));
}

bool isStatus(const SyncResultV2DTO &result, const char *status)
{
    return result.status == QLatin1String(status);
}

} // namespace

// What one batch has read: outbox rows by key (an invalid view remembers an absence), the notes of
// the cards read in bulk, and which cards were read.
class StoredOutgoingSync::HoldLookups {
public:
    QHash<QString, Row> outboxRows;
    QHash<QUuid, QUuid> cardNotes;
    QSet<QUuid> cardsRead;
};

class StoredOutgoingSync::BatchResults {
public:
    QSet<QString> acceptedKeys;
    QSet<QString> answeredKeys;
};

// Next content batch.
//
// Pending rows of the selected scope (no terminal code, not waiting for media), least recently
// staged first: by dirty generation, then by scoped entity key in the store's localized order. Held
// back: a card whose note row waits for media or is parked, a study-note block whose study note row
// does, and every row whose parent has a pending delete (that last exclusion is in the fetch, so a
// large delete never fills pages with held children). Pending upserts a row depends on come first;
// a row handed out before whose answer has not been applied is offered again exactly as it was.
std::vector<SyncContentMutationV2> StoredOutgoingSync::nextContentBatch(std::int64_t limit)
{
    if (limit <= 0)
        return {};
    HoldLookups lookups;
    const auto candidates = collectBatchCandidates(limit, lookups);
    auto ordered = orderByDependencies(candidates, lookups);
    if (std::int64_t(ordered.size()) > limit)
        ordered.resize(std::size_t(limit));

    std::vector<SyncContentMutationV2> batch;
    batch.reserve(ordered.size());
    for (auto &row : ordered) {
        auto mutation = replayPushedMutation(row);
        if (!mutation)
            mutation = makeMutation(row);
        if (!mutation)
            continue; // parked: its payload does not read
        m_inFlight.insert(mutation->clientMutationID, InFlightEntity{row.kind(), row.entityId()});
        batch.push_back(std::move(*mutation));
    }
    // The hand-outs (and rows parked on the way) are kept when the store takes them; otherwise they
    // are rolled back and the next batch builds the same mutations again from the unchanged rows.
    if (m_context.hasChanges()) {
        try {
            m_context.save();
        } catch (const std::exception &) {
            m_context.rollback();
        }
    }
    return batch;
}

std::vector<QUuid> StoredOutgoingSync::pendingParentDeletes(const QString &scope)
{
    std::vector<QUuid> ids;
    try {
        for (const auto &row : m_context.fetchValues(
                 {Outbox::entityName.toString(),
                  where<Outbox>(Outbox::Property::scopeId, scope)
                      && where<Outbox>(Outbox::Property::op, QStringLiteral("delete"))
                      && store::Predicate::in(QStringLiteral("kind"), textValues(parentDeleteKinds())),
                  {},
                  {}},
                 {QStringLiteral("entityId")}))
            if (const auto *id = row.values[0].getIf<QUuid>())
                ids.push_back(*id);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    return ids;
}

std::vector<StoredOutgoingSync::Row>
StoredOutgoingSync::collectBatchCandidates(std::int64_t limit, HoldLookups &lookups)
{
    const QString scope = selectedScope();
    const auto deletes = pendingParentDeletes(scope);
    auto eligible = where<Outbox>(Outbox::Property::scopeId, scope) && store::Predicate::isNull(QStringLiteral("terminalCode"))
                    && where<Outbox>(Outbox::Property::deferredForMedia, false);
    if (!deletes.empty()) {
        std::vector<store::Predicate> notUnderDelete;
        for (auto &chunk : inListChunks(deletes))
            notUnderDelete.push_back(!store::Predicate::in(QStringLiteral("parentId"), std::move(chunk)));
        eligible = eligible
                   && (store::Predicate::isNull(QStringLiteral("parentId"))
                       || !store::Predicate::in(QStringLiteral("kind"), textValues(heldChildKinds()))
                       || store::Predicate::allOf(std::move(notUnderDelete)));
    }
    const std::vector<store::SortKey> pushOrder{
        {QStringLiteral("dirtyGeneration"), true, store::SortKey::Comparison::binary},
        {QStringLiteral("scopedEntityKey"), true, store::SortKey::Comparison::localizedStandard}};
    const std::int64_t pageSize = std::max(limit, batchMinimumPage);
    const int fetchLimit = int(std::min<std::int64_t>(pageSize, std::numeric_limits<int>::max()));

    // Pages follow the generation of the last full page, not an offset, so a scan through many held
    // rows costs no more per page as it goes. The rows of the generation a page ends in are read
    // whole with the next page's start, so rows sharing a generation are never split or repeated.
    std::vector<Row> result;
    std::optional<std::int64_t> after;
    while (std::int64_t(result.size()) < limit) {
        std::vector<Row> page;
        bool more = false;
        try {
            auto predicate = after ? eligible && store::Predicate::atLeast(QStringLiteral("dirtyGeneration"), *after + 1)
                                   : eligible;
            page = fetchAll<Outbox>(m_context, std::move(predicate), pushOrder, fetchLimit);
            if (std::int64_t(page.size()) == pageSize) {
                const std::int64_t last = page.back().dirtyGeneration();
                while (!page.empty() && page.back().dirtyGeneration() == last)
                    page.pop_back();
                auto tail = fetchAll<Outbox>(m_context,
                                             eligible && where<Outbox>(Outbox::Property::dirtyGeneration, last),
                                             {pushOrder[1]});
                page.insert(page.end(), tail.begin(), tail.end());
                after = last;
                more = true;
            }
        } catch (const store::ObjectStoreError &) {
            more = false; // the rows found so far make the batch
        }
        prefetchHoldLookups(page, lookups);
        for (auto &row : page) {
            if (std::int64_t(result.size()) >= limit)
                break;
            if (!isHeld(row, lookups))
                result.push_back(row);
        }
        if (!more)
            break;
    }
    return result;
}

void StoredOutgoingSync::prefetchHoldLookups(const std::vector<Row> &page, HoldLookups &lookups)
{
    std::vector<QUuid> cards;
    for (const auto &row : page) {
        lookups.outboxRows.insert(row.scopedEntityKey(), row);
        if (row.kind() == u"card")
            cards.push_back(row.entityId());
    }
    if (cards.empty())
        return;
    const QString scope = selectedScope();
    QSet<QUuid> notes;
    for (auto &chunk : inListChunks(cards)) {
        try {
            for (const auto &card : m_context.fetchValues(
                     {PersistedFlashcard::entityName.toString(),
                      where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
                          && store::Predicate::in(QStringLiteral("id"), std::move(chunk)),
                      {},
                      {}},
                     {QStringLiteral("id"), QStringLiteral("noteId")})) {
                const auto *id = card.values[0].getIf<QUuid>();
                if (!id)
                    continue;
                if (const auto *note = card.values[1].getIf<QUuid>()) {
                    lookups.cardNotes.insert(*id, *note);
                    notes.insert(*note);
                } else {
                    lookups.cardNotes.remove(*id);
                }
            }
        } catch (const store::ObjectStoreError &) {
        }
    }
    for (const QUuid &card : cards)
        lookups.cardsRead.insert(card);
    std::vector<QUuid> unread;
    for (const QUuid &note : std::as_const(notes)) {
        const QString key = ScopedKeys::scopedEntityKey(scope, u"note", note);
        if (lookups.outboxRows.contains(key))
            continue;
        lookups.outboxRows.insert(key, Row());
        unread.push_back(note);
    }
    for (auto &chunk : inListChunks(unread)) {
        try {
            for (auto &row : fetchAll<Outbox>(m_context, where<Outbox>(Outbox::Property::scopeId, scope)
                                                             && where<Outbox>(Outbox::Property::kind, QStringLiteral("note"))
                                                             && store::Predicate::in(QStringLiteral("entityId"),
                                                                                     std::move(chunk))))
                lookups.outboxRows.insert(row.scopedEntityKey(), row);
        } catch (const store::ObjectStoreError &) {
        }
    }
}

StoredOutgoingSync::Row StoredOutgoingSync::cachedOutboxRow(const QString &kind,
                                                                                   const QUuid &entityID,
                                                                                   HoldLookups &lookups)
{
    const QString key = entityKey(kind, entityID);
    const auto at = lookups.outboxRows.constFind(key);
    if (at != lookups.outboxRows.cend())
        return *at;
    Row row = outboxRow(kind, entityID);
    lookups.outboxRows.insert(key, row);
    return row;
}

std::optional<QUuid> StoredOutgoingSync::noteOfCard(const QUuid &cardID, HoldLookups &lookups)
{
    if (lookups.cardsRead.contains(cardID)) {
        const auto at = lookups.cardNotes.constFind(cardID);
        return at == lookups.cardNotes.cend() ? std::nullopt : std::optional<QUuid>(*at);
    }
    if (const auto card = flashcardRow(cardID))
        return card.noteId();
    return std::nullopt;
}

bool StoredOutgoingSync::isHeld(const Row &row, HoldLookups &lookups)
{
    const auto unsendable = [](const Row &parent) { return parent && (parent.deferredForMedia() || parent.terminalCode()); };
    if (row.kind() == u"card") {
        if (const auto note = noteOfCard(row.entityId(), lookups))
            if (unsendable(cachedOutboxRow(QStringLiteral("note"), *note, lookups)))
                return true;
    } else if (row.kind() == u"studyNoteBlock" && row.parentId()) {
        if (unsendable(cachedOutboxRow(QStringLiteral("studyNote"), *row.parentId(), lookups)))
            return true;
    }
    return isHeldByParentDelete(row, lookups);
}

bool StoredOutgoingSync::isHeldByParentDelete(const Row &row, HoldLookups &lookups)
{
    const auto parent = row.parentId();
    if (!parent)
        return false;
    for (const QString &kind : holdParentKinds(row.kind())) {
        const auto parentRow = cachedOutboxRow(kind, *parent, lookups);
        if (parentRow && parentRow.op() == u"delete")
            return true;
    }
    return false;
}

std::vector<std::pair<QString, QUuid>> StoredOutgoingSync::dependencies(const Row &row, HoldLookups *lookups)
{
    std::vector<std::pair<QString, QUuid>> found;
    if (const auto parent = row.parentId())
        if (const auto kind = parentKind(row.kind()))
            found.emplace_back(*kind, *parent);
    if (row.kind() == u"card") {
        std::optional<QUuid> note;
        if (lookups) {
            note = noteOfCard(row.entityId(), *lookups);
        } else if (const auto card = flashcardRow(row.entityId())) {
            note = card.noteId();
        }
        if (note)
            found.emplace_back(QStringLiteral("note"), *note);
    }
    return found;
}

std::vector<StoredOutgoingSync::Row>
StoredOutgoingSync::orderByDependencies(const std::vector<Row> &candidates, HoldLookups &lookups)
{
    const QString scope = selectedScope();
    QHash<QString, Row> byKey;
    for (const auto &row : candidates)
        if (!byKey.contains(row.scopedEntityKey()))
            byKey.insert(row.scopedEntityKey(), row);
    QSet<QString> visited;
    QSet<QString> visiting;
    std::vector<Row> output;
    output.reserve(candidates.size());
    const auto visit = [&](const auto &self, const Row &row) -> void {
        const QString key = row.scopedEntityKey();
        if (visited.contains(key) || visiting.contains(key))
            return; // done, or a cycle
        visiting.insert(key);
        if (row.op() == u"upsert") {
            for (const auto &[kind, id] : dependencies(row, &lookups)) {
                const QString dependencyKey = ScopedKeys::scopedEntityKey(scope, kind, id);
                const auto at = byKey.constFind(dependencyKey);
                const Row dependency = at != byKey.cend() ? *at : cachedOutboxRow(kind, id, lookups);
                if (!dependency || dependency.op() != u"upsert" || dependency.terminalCode()
                    || dependency.deferredForMedia() || isHeld(dependency, lookups))
                    continue;
                self(self, dependency);
            }
        }
        visiting.remove(key);
        visited.insert(key);
        output.push_back(row);
    };
    for (const auto &row : candidates)
        visit(visit, row);
    return output;
}

std::optional<SyncContentMutationV2> StoredOutgoingSync::replayPushedMutation(Row &row)
{
    const auto pushed = row.pushedMutationId();
    if (!pushed || *pushed == row.clientMutationId())
        return std::nullopt;
    if (auto recorded = decodedMutation(row.pushedMutationData()); recorded && recorded->clientMutationID == *pushed)
        return recorded;
    row.setPushedMutationId(std::nullopt);
    row.setPushedMutationData(std::nullopt);
    return std::nullopt;
}

std::optional<SyncContentMutationV2> StoredOutgoingSync::makeMutation(Row &row)
{
    const bool isDelete = row.op() == u"delete";
    std::optional<JSONValue> payload;
    if (!isDelete) {
        payload = decodedStoredSyncPayload(row.payloadData());
        // Sent without content, the change would blank the entity on every other device: it waits,
        // parked, until the entity is staged again.
        if (!payload) {
            row.setTerminalCode(QString::fromLatin1(payloadUnreadableCode));
            recordIssue(row.kind(), row.entityId(), QString::fromLatin1(payloadUnreadableCode),
                        payloadUnreadableMessage());
            return std::nullopt;
        }
    }
    SyncContentMutationV2 mutation;
    mutation.clientMutationID = row.clientMutationId();
    mutation.op = row.op();
    mutation.kind = row.kind();
    mutation.entityID = row.entityId();
    mutation.baseRevision = mutationBaseRevision(row);
    const bool parentless = isDelete
                            && (row.kind() == u"folder" || row.kind() == u"deck" || row.kind() == u"note"
                                || row.kind() == u"card");
    if (!parentless)
        mutation.parentID = row.parentId();
    mutation.position = row.position();
    mutation.updatedAt = row.updatedAt();
    mutation.payload = std::move(payload);

    // What is handed out is what a replay will decode, dates at the coder's precision included.
    QByteArray bytes;
    SyncContentMutationV2 handedOut;
    try {
        bytes = QByteArray::fromStdString(SyncJSON::encoder().encode(mutation));
        handedOut = SyncJSON::decoder().decode<SyncContentMutationV2>(std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception &) {
        return mutation;
    }
    if (row.pushedMutationId() != handedOut.clientMutationID)
        row.setPushedMutationId(handedOut.clientMutationID);
    if (row.pushedMutationData() != bytes)
        row.setPushedMutationData(bytes);
    return handedOut;
}

// Push results.

StoredOutgoingSync::Row StoredOutgoingSync::rowForPushedMutationID(const QUuid &mutationID) const
{
    try {
        auto context = m_context;
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopeId, selectedScope())
                                               && where<Outbox>(Outbox::Property::pushedMutationId, mutationID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

StoredOutgoingSync::Row StoredOutgoingSync::rowForMutationID(const QUuid &mutationID) const
{
    try {
        auto context = m_context;
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopeId, selectedScope())
                                               && where<Outbox>(Outbox::Property::clientMutationId, mutationID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

void StoredOutgoingSync::applyContentResults(const std::vector<SyncResultV2DTO> &results)
{
    BatchResults batch;
    try {
        for (const auto &result : results) {
            if (auto row = rowForPushedMutationID(result.clientMutationID)) {
                applyPushedRowResult(result, row, batch);
                continue;
            }
            const auto entry = m_inFlight.constFind(result.clientMutationID);
            std::optional<InFlightEntity> inFlight;
            if (entry != m_inFlight.cend())
                inFlight = *entry;
            Row row = rowForMutationID(result.clientMutationID);
            if (!row && inFlight)
                row = outboxRow(inFlight->kind, inFlight->entityID);
            m_inFlight.remove(result.clientMutationID);
            if (!row && !inFlight)
                continue;
            const QString kind = row ? row.kind() : inFlight->kind;
            const QUuid entityID = row ? row.entityId() : inFlight->entityID;
            if (applyResultByEntity(result, row, kind, entityID))
                batch.acceptedKeys.insert(acceptedKey(kind, entityID));
        }
        requeueWaitingChildren(batch.acceptedKeys);
        pruneRestagedKeys(batch.answeredKeys);
        if (m_faultInjector)
            m_faultInjector(S3PersistenceFaultPoint::beforeContentReconcileCommit());
    } catch (...) {
        m_context.rollback();
        throw;
    }
    store::saveOrRollBack(m_context);
}

void StoredOutgoingSync::applyPushedRowResult(const SyncResultV2DTO &result, Row &row, BatchResults &batch)
{
    m_inFlight.remove(result.clientMutationID);
    const auto lineage = sentBaseRevision(row, result.clientMutationID);
    row.setPushedMutationId(std::nullopt);
    row.setPushedMutationData(std::nullopt);
    const bool mediaNotReady = result.code == QLatin1String(SyncResultText::mediaNotReady);
    if (!mediaNotReady)
        batch.answeredKeys.insert(row.scopedEntityKey());
    const QString kind = row.kind();
    const QUuid entityID = row.entityId();

    if (isStatus(result, SyncResultText::accepted) || isStatus(result, SyncResultText::duplicate)) {
        if (result.revision)
            recordKnownRevision(kind, entityID, *result.revision, lineage);
        batch.acceptedKeys.insert(acceptedKey(kind, entityID));
        if (row.clientMutationId() == result.clientMutationID) {
            m_context.remove(row.record());
        } else if (result.revision && (!row.baseRevision() || *row.baseRevision() == lineage.value_or(0))) {
            // Staged again while the answered mutation was out: the newer change now builds on it.
            row.setBaseRevision(*result.revision);
        }
        clearConflict(kind, entityID);
        return;
    }
    if (isStatus(result, SyncResultText::conflict)) {
        if (adoptEquivalentServerVersion(row, result)) {
            batch.acceptedKeys.insert(acceptedKey(kind, entityID));
            return;
        }
        recordPushConflict(result, row, kind, entityID);
        row.setTerminalCode(result.code.value_or(result.status));
        return;
    }
    if (isStatus(result, SyncResultText::rejected)) {
        clearConflict(kind, entityID);
        if (mediaNotReady) {
            returnToMediaPreparation(row);
            return;
        }
        recordIssue(kind, entityID, result.code.value_or(QStringLiteral("rejected")),
                    result.message.value_or(QStringLiteral("Sync rejected this change.")));
        QString code = result.code.value_or(result.status);
        if (code == QLatin1String(SyncResultText::subjectNotFound) && dependenciesReachedServer(row))
            code = QString::fromLatin1(SyncResultText::subjectNotFoundAfterParentSync);
        row.setTerminalCode(code);
    }
    // Any other status: pending again, built afresh by the next batch.
}

bool StoredOutgoingSync::applyResultByEntity(const SyncResultV2DTO &result, Row &row, const QString &kind,
                                                        const QUuid &entityID)
{
    if (isStatus(result, SyncResultText::accepted) || isStatus(result, SyncResultText::duplicate)) {
        if (!result.revision)
            return true;
        const auto lineage = row ? sentBaseRevision(row, result.clientMutationID) : knownServerRevision(kind, entityID);
        recordKnownRevision(kind, entityID, *result.revision, lineage);
        if (row && (!row.baseRevision() || *row.baseRevision() == lineage.value_or(0)))
            row.setBaseRevision(*result.revision);
        return true;
    }
    if (isStatus(result, SyncResultText::conflict) && row && !row.terminalCode()) {
        recordPushConflict(result, row, kind, entityID);
        row.setTerminalCode(result.code.value_or(result.status));
    }
    return false;
}

bool StoredOutgoingSync::adoptEquivalentServerVersion(Row &row, const SyncResultV2DTO &result)
{
    if (!result.conflict)
        return false;
    const SyncConflictSnapshot &server = *result.conflict;
    const bool localDeleted = row.op() == u"delete";
    const bool serverDeleted = server.isTombstone();
    if (localDeleted != serverDeleted)
        return false;
    if (!localDeleted) {
        if (row.parentId() != server.parentID || row.position() != server.position.value_or(QString()))
            return false;
        const auto bytes = row.payloadData();
        if (!bytes)
            return false;
        const auto local = decodedStoredSyncPayload(bytes);
        // Bytes that hold the text null decode to no value, which is still a readable payload.
        bool readable = bool(local);
        if (!readable) {
            try {
                (void)SyncJSON::decoder().decode(std::string_view(bytes->constData(), bytes->size()));
                readable = true;
            } catch (const std::exception &) {
            }
        }
        if (!readable || !payloadsEquivalent(local, server.payload))
            return false;
    }
    const QString kind = row.kind();
    const QUuid entityID = row.entityId();
    PersistedKnownRevision known;
    try {
        known = fetchFirst<PersistedKnownRevision>(
            m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey,
                                                     row.scopedEntityKey()));
    } catch (const store::ObjectStoreError &) {
    }
    if (known) {
        known.setRevision(server.serverRevision);
        known.setOwnLineageFloor(std::nullopt);
    } else {
        auto inserted = initKnownRevision(m_context.schema(), selectedScope(), kind, entityID, server.serverRevision, true);
        m_context.insert(inserted.record());
    }
    clearConflict(kind, entityID);
    m_context.remove(row.record());
    return true;
}

void StoredOutgoingSync::recordPushConflict(const SyncResultV2DTO &result, const Row &row,
                                                       const QString &kind, const QUuid &entityID)
{
    std::int64_t serverRevision = 0;
    if (result.conflict)
        serverRevision = result.conflict->serverRevision;
    else if (result.revision)
        serverRevision = *result.revision;
    else if (const auto known = knownServerRevision(kind, entityID))
        serverRevision = *known;
    const QString message = result.message.value_or(result.code.value_or(QStringLiteral("This item also changed in the cloud.")));
    std::optional<SyncRemoteSnapshot> remote;
    if (result.conflict)
        remote = SyncRemoteSnapshot::fromConflict(*result.conflict);
    recordConflict(kind, entityID, serverRevision, message, SyncConflictOrigin::pushConflict, localMutationSnapshot(row),
                   remote);
}

void StoredOutgoingSync::recordKnownRevision(const QString &kind, const QUuid &entityID,
                                                        std::int64_t revision, std::optional<std::int64_t> lineage)
{
    const QUuid entity = syncEntityId(kind, entityID);
    PersistedKnownRevision known;
    try {
        known = fetchFirst<PersistedKnownRevision>(
            m_context,
            where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, entityKey(kind, entity)));
    } catch (const store::ObjectStoreError &) {
    }
    const std::int64_t floor = lineage.value_or(0);
    if (known) {
        const std::int64_t stored = known.revision();
        if (stored >= revision)
            return; // a revision never goes down
        // A push based on the previous accepted revision continues this device's chain.
        const auto kept = stored == floor && known.ownLineageFloor() ? *known.ownLineageFloor() : floor;
        known.setOwnLineageFloor(kept);
        known.setRevision(revision);
        return;
    }
    auto inserted = initKnownRevision(m_context.schema(), selectedScope(), kind, entity, revision, true);
    inserted.setOwnLineageFloor(floor);
    m_context.insert(inserted.record());
}

void StoredOutgoingSync::returnToMediaPreparation(Row &row)
{
    m_media.returnToMediaPreparation(row);
}

void StoredOutgoingSync::requeueWaitingChildren(const QSet<QString> &acceptedKeys)
{
    if (acceptedKeys.isEmpty())
        return;
    std::vector<Row> parked;
    try {
        parked = fetchAll<Outbox>(m_context, where<Outbox>(Outbox::Property::scopeId, selectedScope())
                                                 && store::Predicate::isNotNull(QStringLiteral("terminalCode"))
                                                 && where<Outbox>(Outbox::Property::op, QStringLiteral("upsert")));
    } catch (const store::ObjectStoreError &) {
        return;
    }
    for (auto &row : parked) {
        if (!waitsForParent(row))
            continue;
        for (const auto &[kind, id] : dependencies(row, nullptr)) {
            if (acceptedKeys.contains(acceptedKey(kind, id))) {
                requeueRow(row);
                break;
            }
        }
    }
}

void StoredOutgoingSync::pruneRestagedKeys(const QSet<QString> &answeredKeys)
{
    if (answeredKeys.isEmpty())
        return;
    auto state = storedSyncState();
    if (!state)
        return;
    QSet<QString> keys = restagedEntityKeys(state.restagedEntityKeysData());
    if (!keys.intersects(answeredKeys))
        return;
    keys.subtract(answeredKeys);
    state.setRestagedEntityKeysData(encodeRestagedEntityKeys(keys));
}

} // namespace tavrel
