// The content push of the stored sync persistence: ordered batches with their holds, and the
// server's per-item answers.

#include "Sync/Outbox/StoredOutgoingSync.h"
#include "Sync/Scope/StoredSyncPayload.h"

#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"
#include "Media/MediaStore.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/PendingImports.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace tavrel {

using namespace persistence;
using Outbox = PersistedContentOutboxEntry;

namespace {

// Below SQLite's limit of bound variables per statement, with room for the other terms.
constexpr std::size_t batchInListChunk = 500;
constexpr std::int64_t batchMinimumPage = 500;
// The mutations a batch encodes between two turns of the event loop.
constexpr std::size_t handOutEncodingStep = 100;
// The results of an answer applied, and saved, between two turns.
constexpr std::size_t resultApplyStep = 250;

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

// One row of a batch as it is handed out: read in the first step, encoded in the next, written in
// the last.
struct StoredOutgoingSync::PlannedHandOut {
    Row row;
    // The row's ids as read: a row whose ids moved on before the hand-out is written is left out.
    QUuid clientMutationId;
    std::optional<QUuid> pushedMutationId;
    // The recorded mutation, offered again.
    std::optional<SyncContentMutationV2> replay;
    // The recorded mutation does not read: both pushed fields go unless a fresh one is recorded.
    bool clearsPushed = false;
    // A fresh build: the mutation (its payload read at encoding), the stored payload's bytes, whether
    // they read, and the encoded mutation.
    SyncContentMutationV2 mutation;
    std::optional<QByteArray> payloadData;
    bool unreadable = false;
    std::optional<QByteArray> bytes;
};

// What one answer has applied, and what it read ahead: the rows by the mutation id they were handed
// out under, the known revisions and the conflict keys of their entities (a key in `knownRead` or
// `conflictsRead` without an entry has none stored), and the known revisions it adds, inserted
// together before the save.
class StoredOutgoingSync::BatchResults {
public:
    QSet<QString> acceptedKeys;
    QSet<QString> answeredKeys;

    bool rowsRead = false;
    QHash<QUuid, Row> rowsByPushedID;
    QSet<QString> knownRead;
    QHash<QString, PersistedKnownRevision> known;
    QSet<QString> conflictsRead;
    QSet<QString> conflictKeys;
    struct NewKnownRevision {
        QString key;
        QString kind;
        QUuid entityID;
        std::int64_t revision = 0;
        std::int64_t floor = 0;
    };
    std::vector<NewKnownRevision> newKnown;
    QHash<QString, std::size_t> newKnownAt;
    // Rows of accepted changes, deleted together: a delete makes every row the context holds read
    // itself again, so the answer's rows are all read before the first one goes.
    std::vector<Row> removals;
    QSet<QString> removedKeys;

    // The row, or none when it is one of the removals.
    [[nodiscard]] Row present(Row row) const
    {
        return row && removedKeys.contains(row.scopedEntityKey()) ? Row() : row;
    }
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
    const QString scope = selectedScope();
    auto plans = planContentBatch(limit);
    encodeHandOuts(plans, 0, plans.size());
    return recordHandOuts(plans, scope);
}

QCoro::Task<std::vector<SyncContentMutationV2>> StoredOutgoingSync::nextContentBatchInSteps(std::int64_t limit)
{
    if (limit <= 0)
        co_return std::vector<SyncContentMutationV2>();
    const QString scope = selectedScope();
    auto plans = planContentBatch(limit);
    for (std::size_t from = 0; from < plans.size(); from += handOutEncodingStep) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        encodeHandOuts(plans, from, std::min(plans.size(), from + handOutEncodingStep));
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return recordHandOuts(plans, scope);
}

std::vector<QUuid> StoredOutgoingSync::pendingParentDeletes(const QString &scope)
{
    std::vector<QUuid> ids;
    // Pending and parked deletes apart, so that each read seeks the scope's deletes through the
    // (scope, terminal code, op) index instead of visiting every row of the scope.
    const store::Predicate terminal[] = {store::Predicate::isNull(QStringLiteral("terminalCode")),
                                         store::Predicate::isNotNull(QStringLiteral("terminalCode"))};
    try {
        for (const auto &parked : terminal)
            for (const auto &row : m_context.fetchValues(
                     {Outbox::entityName.toString(),
                      where<Outbox>(Outbox::Property::scopeId, scope) && parked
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
    // An import not yet published holds back every row of its folders, decks, cards and notes: no
    // other device gets any of it before the import shows here, and none of it when it is cancelled.
    std::vector<QUuid> pending;
    try {
        const QSet<QUuid> ids = persistence::pendingImportIDs(m_context, scope);
        pending.assign(ids.cbegin(), ids.cend());
    } catch (const store::ObjectStoreError &) {
        return {}; // nothing is sent that might belong to one
    }
    if (!pending.empty()) {
        std::vector<store::Predicate> notPending;
        for (auto &chunk : inListChunks(pending)) {
            notPending.push_back(!store::Predicate::in(QStringLiteral("entityId"), chunk));
            notPending.push_back(store::Predicate::isNull(QStringLiteral("parentId"))
                                 || !store::Predicate::in(QStringLiteral("parentId"), std::move(chunk)));
        }
        eligible = eligible && store::Predicate::allOf(std::move(notPending));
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

std::vector<StoredOutgoingSync::PlannedHandOut> StoredOutgoingSync::planContentBatch(std::int64_t limit)
{
    HoldLookups lookups;
    const auto candidates = collectBatchCandidates(limit, lookups);
    auto ordered = orderByDependencies(candidates, lookups);
    if (std::int64_t(ordered.size()) > limit)
        ordered.resize(std::size_t(limit));

    std::vector<PlannedHandOut> plans;
    plans.reserve(ordered.size());
    for (auto &row : ordered) {
        PlannedHandOut plan;
        plan.row = row;
        plan.clientMutationId = row.clientMutationId();
        plan.pushedMutationId = row.pushedMutationId();
        // Staged again since its last hand-out: the recorded mutation goes again, exactly as it was,
        // until its answer is applied.
        if (const auto pushed = plan.pushedMutationId; pushed && *pushed != plan.clientMutationId) {
            if (auto recorded = decodedMutation(row.pushedMutationData()); recorded && recorded->clientMutationID == *pushed) {
                plan.replay = std::move(recorded);
                plans.push_back(std::move(plan));
                continue;
            }
            plan.clearsPushed = true;
        }
        SyncContentMutationV2 &mutation = plan.mutation;
        const bool isDelete = row.op() == u"delete";
        mutation.clientMutationID = plan.clientMutationId;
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
        if (!isDelete)
            plan.payloadData = row.payloadData();
        plans.push_back(std::move(plan));
    }
    return plans;
}

void StoredOutgoingSync::encodeHandOuts(std::vector<PlannedHandOut> &plans, std::size_t from, std::size_t to)
{
    const auto encoder = SyncJSON::encoder();
    for (std::size_t at = from; at < to; ++at) {
        PlannedHandOut &plan = plans[at];
        if (plan.replay)
            continue;
        SyncContentMutationV2 &mutation = plan.mutation;
        if (mutation.op != u"delete") {
            // Sent without content, the change would blank the entity on every other device: it waits,
            // parked, until the entity is staged again.
            mutation.payload = decodedStoredSyncPayload(plan.payloadData);
            if (!mutation.payload) {
                plan.unreadable = true;
                continue;
            }
        }
        // Encoded once. What is handed out is what a replay will decode: the payload was read by the
        // same coder, so only the instant can come back otherwise, at the coder's precision and in UTC.
        try {
            auto bytes = QByteArray::fromStdString(encoder.encode(mutation));
            mutation.updatedAt = nlohmann::json(mutation.updatedAt).get<QDateTime>();
            plan.bytes = std::move(bytes);
        } catch (const std::exception &) {
            // Handed out as built, and recorded nowhere.
        }
    }
}

std::vector<SyncContentMutationV2> StoredOutgoingSync::recordHandOuts(std::vector<PlannedHandOut> &plans,
                                                                      const QString &scope)
{
    std::vector<SyncContentMutationV2> batch;
    // The selection moved on while the batch was worked out: nothing of it is handed out.
    if (plans.empty() || selectedScope() != scope)
        return batch;
    batch.reserve(plans.size());
    for (auto &plan : plans) {
        Row &row = plan.row;
        // Staged again, answered or parked since it was read: the next batch takes the row as it is now.
        if (row.record().isDeleted() || row.clientMutationId() != plan.clientMutationId
            || row.pushedMutationId() != plan.pushedMutationId || row.terminalCode() || row.deferredForMedia())
            continue;
        try {
            if (plan.unreadable) {
                row.setTerminalCode(QString::fromLatin1(payloadUnreadableCode));
                recordIssue(row.kind(), row.entityId(), QString::fromLatin1(payloadUnreadableCode),
                            payloadUnreadableMessage());
                continue;
            }
            if (plan.replay) {
                m_inFlight.insert(plan.replay->clientMutationID, InFlightEntity{row.kind(), row.entityId()});
                batch.push_back(std::move(*plan.replay));
                continue;
            }
            const QUuid id = plan.mutation.clientMutationID;
            if (plan.bytes) {
                if (row.pushedMutationId() != id || row.pushedMutationData() != plan.bytes) {
                    store::RecordWriteGroup writes(row.record());
                    row.setPushedMutationId(id);
                    row.setPushedMutationData(plan.bytes);
                    writes.write();
                }
                m_sent.insert(id, SentMutation{*plan.bytes, plan.mutation.baseRevision});
            } else if (plan.clearsPushed) {
                store::RecordWriteGroup writes(row.record());
                row.setPushedMutationId(std::nullopt);
                row.setPushedMutationData(std::nullopt);
                writes.write();
            }
        } catch (const store::ObjectStoreError &) {
            // The row is left as it was: a mutation still goes out, recorded nowhere; a parking
            // that could not be written waits for the next batch.
            if (plan.unreadable || plan.replay)
                continue;
        }
        m_inFlight.insert(plan.mutation.clientMutationID, InFlightEntity{row.kind(), row.entityId()});
        batch.push_back(std::move(plan.mutation));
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

std::optional<std::int64_t> StoredOutgoingSync::sentBaseRevisionOf(const Row &row, const QUuid &mutationID) const
{
    const auto sent = m_sent.constFind(mutationID);
    if (sent != m_sent.cend() && row.pushedMutationId() == mutationID && row.pushedMutationData() == sent->data)
        return sent->baseRevision;
    return sentBaseRevision(row, mutationID);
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

void StoredOutgoingSync::prefetchResults(const std::vector<SyncResultV2DTO> &results, BatchResults &batch)
{
    const QString scope = selectedScope();
    std::vector<QUuid> ids;
    ids.reserve(results.size());
    for (const auto &result : results)
        ids.push_back(result.clientMutationID);
    // A chunk that cannot be read leaves every answer to its own lookups.
    try {
        QHash<QUuid, Row> rows;
        for (auto &chunk : inListChunks(ids))
            for (auto &row : fetchAll<Outbox>(m_context, where<Outbox>(Outbox::Property::scopeId, scope)
                                                             && store::Predicate::in(QStringLiteral("pushedMutationId"),
                                                                                     std::move(chunk))))
                if (const auto pushed = row.pushedMutationId())
                    rows.insert(*pushed, row);
        batch.rowsByPushedID = std::move(rows);
        batch.rowsRead = true;
    } catch (const store::ObjectStoreError &) {
        return;
    }
    QList<QString> keys;
    keys.reserve(batch.rowsByPushedID.size());
    for (const auto &row : std::as_const(batch.rowsByPushedID))
        keys.push_back(entityKey(row.kind(), row.entityId()));
    for (qsizetype from = 0; from < keys.size(); from += qsizetype(batchInListChunk)) {
        const QList<QString> chunk = keys.mid(from, qsizetype(batchInListChunk));
        const std::vector<store::Value> values(chunk.cbegin(), chunk.cend());
        try {
            auto known = fetchAll<PersistedKnownRevision>(m_context,
                                                          store::Predicate::in(QStringLiteral("scopedEntityKey"), values));
            for (auto &row : known)
                batch.known.insert(row.scopedEntityKey(), row);
            for (const QString &key : chunk)
                batch.knownRead.insert(key);
        } catch (const store::ObjectStoreError &) {
        }
        try {
            for (const auto &row : m_context.fetchValues({PersistedSyncConflict::entityName.toString(),
                                                          store::Predicate::in(QStringLiteral("scopedEntityKey"), values),
                                                          {},
                                                          {}},
                                                         {QStringLiteral("scopedEntityKey")}))
                if (const auto *key = row.values[0].getIf<QString>())
                    batch.conflictKeys.insert(*key);
            for (const QString &key : chunk)
                batch.conflictsRead.insert(key);
        } catch (const store::ObjectStoreError &) {
        }
    }
}

void StoredOutgoingSync::applyContentResults(const std::vector<SyncResultV2DTO> &results)
{
    BatchResults batch;
    try {
        prefetchResults(results, batch);
        for (const auto &result : results) {
            const bool accepted = isStatus(result, SyncResultText::accepted) || isStatus(result, SyncResultText::duplicate);
            // Every other answer reads the store as it stands (parents' revisions and rows, the local
            // side of a conflict): what the answer changed so far goes in first.
            if (!accepted)
                writeBatchChanges(batch);
            Row row;
            if (batch.rowsRead) {
                row = batch.rowsByPushedID.take(result.clientMutationID);
                if (row && row.record().isDeleted())
                    row = Row();
            } else {
                row = batch.present(rowForPushedMutationID(result.clientMutationID));
            }
            if (row) {
                applyPushedRowResult(result, row, batch);
                continue;
            }
            const auto entry = m_inFlight.constFind(result.clientMutationID);
            std::optional<InFlightEntity> inFlight;
            if (entry != m_inFlight.cend())
                inFlight = *entry;
            row = batch.present(rowForMutationID(result.clientMutationID));
            if (!row && inFlight)
                row = batch.present(outboxRow(inFlight->kind, inFlight->entityID));
            m_inFlight.remove(result.clientMutationID);
            m_sent.remove(result.clientMutationID);
            if (!row && !inFlight)
                continue;
            const QString kind = row ? row.kind() : inFlight->kind;
            const QUuid entityID = row ? row.entityId() : inFlight->entityID;
            if (applyResultByEntity(result, row, kind, entityID, batch))
                batch.acceptedKeys.insert(acceptedKey(kind, entityID));
        }
        writeBatchChanges(batch);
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

QCoro::Task<void> StoredOutgoingSync::applyContentResultsInSteps(std::vector<SyncResultV2DTO> results)
{
    const SyncScopeSnapshot started = m_scopeProvider.syncSnapshot();
    for (std::size_t from = 0; from < results.size() || from == 0; from += resultApplyStep) {
        if (from > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!(m_scopeProvider.syncSnapshot() == started))
                co_return;
        }
        const auto end = std::min(results.size(), from + resultApplyStep);
        applyContentResults(std::vector<SyncResultV2DTO>(results.begin() + std::ptrdiff_t(from),
                                                         results.begin() + std::ptrdiff_t(end)));
    }
}

void StoredOutgoingSync::applyPushedRowResult(const SyncResultV2DTO &result, Row &row, BatchResults &batch)
{
    const auto lineage = sentBaseRevisionOf(row, result.clientMutationID);
    m_inFlight.remove(result.clientMutationID);
    m_sent.remove(result.clientMutationID);
    const bool mediaNotReady = result.code == QLatin1String(SyncResultText::mediaNotReady);
    if (!mediaNotReady)
        batch.answeredKeys.insert(row.scopedEntityKey());
    const QString kind = row.kind();
    const QUuid entityID = row.entityId();

    if (isStatus(result, SyncResultText::accepted) || isStatus(result, SyncResultText::duplicate)) {
        if (result.revision)
            recordKnownRevision(kind, entityID, *result.revision, lineage, batch);
        batch.acceptedKeys.insert(acceptedKey(kind, entityID));
        if (row.clientMutationId() == result.clientMutationID) {
            batch.removedKeys.insert(row.scopedEntityKey());
            batch.removals.push_back(row);
        } else {
            // Staged again while the answered mutation was out: the newer change now builds on it.
            store::RecordWriteGroup writes(row.record());
            row.setPushedMutationId(std::nullopt);
            row.setPushedMutationData(std::nullopt);
            if (result.revision && (!row.baseRevision() || *row.baseRevision() == lineage.value_or(0)))
                row.setBaseRevision(*result.revision);
            writes.write();
        }
        clearConflictOf(kind, entityID, batch);
        return;
    }
    {
        store::RecordWriteGroup writes(row.record());
        row.setPushedMutationId(std::nullopt);
        row.setPushedMutationData(std::nullopt);
        writes.write();
    }
    if (isStatus(result, SyncResultText::conflict)) {
        if (adoptEquivalentServerVersion(row, result, batch)) {
            batch.acceptedKeys.insert(acceptedKey(kind, entityID));
            return;
        }
        recordPushConflict(result, row, kind, entityID, batch);
        row.setTerminalCode(result.code.value_or(result.status));
        return;
    }
    if (isStatus(result, SyncResultText::rejected)) {
        clearConflictOf(kind, entityID, batch);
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
                                             const QUuid &entityID, BatchResults &batch)
{
    if (isStatus(result, SyncResultText::accepted) || isStatus(result, SyncResultText::duplicate)) {
        if (!result.revision)
            return true;
        // Read from the store: what this answer added goes in first.
        insertNewKnownRevisions(batch);
        const auto lineage = row ? sentBaseRevisionOf(row, result.clientMutationID) : knownServerRevision(kind, entityID);
        recordKnownRevision(kind, entityID, *result.revision, lineage, batch);
        if (row && (!row.baseRevision() || *row.baseRevision() == lineage.value_or(0)))
            row.setBaseRevision(*result.revision);
        return true;
    }
    if (isStatus(result, SyncResultText::conflict) && row && !row.terminalCode()) {
        recordPushConflict(result, row, kind, entityID, batch);
        row.setTerminalCode(result.code.value_or(result.status));
    }
    return false;
}

bool StoredOutgoingSync::adoptEquivalentServerVersion(Row &row, const SyncResultV2DTO &result, BatchResults &batch)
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
    // The store is read and written here directly: its known revision is no longer the one read ahead.
    insertNewKnownRevisions(batch);
    batch.knownRead.remove(row.scopedEntityKey());
    batch.known.remove(row.scopedEntityKey());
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
    clearConflictOf(kind, entityID, batch);
    m_context.remove(row.record());
    return true;
}

void StoredOutgoingSync::recordPushConflict(const SyncResultV2DTO &result, const Row &row, const QString &kind,
                                            const QUuid &entityID, BatchResults &batch)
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
    batch.conflictKeys.insert(entityKey(kind, entityID));
}

void StoredOutgoingSync::clearConflictOf(const QString &kind, const QUuid &entityID, BatchResults &batch)
{
    const QString key = entityKey(kind, entityID);
    // Read ahead to have none, and none recorded since.
    if (batch.conflictsRead.contains(key) && !batch.conflictKeys.contains(key))
        return;
    clearConflict(kind, entityID);
    batch.conflictKeys.remove(key);
    batch.conflictsRead.insert(key);
}

void StoredOutgoingSync::recordKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision,
                                             std::optional<std::int64_t> lineage, BatchResults &batch)
{
    const QUuid entity = syncEntityId(kind, entityID);
    const QString key = entityKey(kind, entity);
    const std::int64_t floor = lineage.value_or(0);
    // Added by this answer already.
    if (const auto at = batch.newKnownAt.constFind(key); at != batch.newKnownAt.cend()) {
        auto &added = batch.newKnown[*at];
        if (added.revision >= revision)
            return;
        // A revision of the row's own first push keeps its floor when the next builds on it.
        if (added.revision != floor)
            added.floor = floor;
        added.revision = revision;
        return;
    }
    PersistedKnownRevision known;
    if (batch.knownRead.contains(key)) {
        known = batch.known.value(key);
    } else {
        try {
            known = fetchFirst<PersistedKnownRevision>(
                m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key));
        } catch (const store::ObjectStoreError &) {
        }
    }
    if (known) {
        const std::int64_t stored = known.revision();
        if (stored >= revision)
            return; // a revision never goes down
        // A push based on the previous accepted revision continues this device's chain.
        const auto kept = stored == floor && known.ownLineageFloor() ? *known.ownLineageFloor() : floor;
        store::RecordWriteGroup writes(known.record());
        known.setOwnLineageFloor(kept);
        known.setRevision(revision);
        writes.write();
        return;
    }
    batch.newKnownAt.insert(key, batch.newKnown.size());
    batch.newKnown.push_back({key, kind, entity, revision, floor});
}

void StoredOutgoingSync::writeBatchChanges(BatchResults &batch)
{
    insertNewKnownRevisions(batch);
    for (const Row &row : batch.removals)
        m_context.remove(row.record());
    batch.removals.clear();
    batch.removedKeys.clear();
}

void StoredOutgoingSync::insertNewKnownRevisions(BatchResults &batch)
{
    if (batch.newKnown.empty())
        return;
    auto row = initKnownRevision(m_context.schema(), selectedScope(), batch.newKnown.front().kind,
                                 batch.newKnown.front().entityID, batch.newKnown.front().revision, true);
    m_context.insertValueRows(row.record(), batch.newKnown.size(), [&](std::size_t i) {
        const auto &added = batch.newKnown[i];
        row.setScopedEntityKey(added.key);
        row.setKind(added.kind);
        row.setEntityId(added.entityID);
        row.setRevision(added.revision);
        row.setOwnLineageFloor(added.floor);
    });
    // Stored now: read from the store from here on.
    for (const auto &added : batch.newKnown)
        batch.knownRead.remove(added.key);
    batch.newKnown.clear();
    batch.newKnownAt.clear();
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
