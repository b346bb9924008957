#include "Sync/Outbox/StoredContentOutbox.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Study/DeckStudySettings.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QHash>
#include <QSet>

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

// Below SQLite's limit of bound variables per statement, with room for the scope term.
constexpr qsizetype outboxPrefetchChunk = 500;
// A batch writes the rows it keeps once it keeps this many.
constexpr std::size_t outboxKeptRowLimit = 4096;

std::optional<JSONValue> storedSettingsJSON(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return JSONValue::fromJSON(SyncJSON::decoder().decode(std::string_view(bytes->constData(), bytes->size())));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The stored per-deck settings (a JSON array alternating deck id and settings) keyed by the lower-case
// deck id, each through its record's JSON form; an entry that does not read is left out. Nothing when
// the stored value does not read as such an array.
std::optional<JSONValue> storedDeckSettingsJSON(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    nlohmann::json pairs;
    try {
        pairs = ReleaseContractJSON::makeDecoder().decode(std::string_view(bytes->constData(), bytes->size()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!pairs.is_array() || pairs.size() % 2 != 0)
        return std::nullopt;
    JSONValue::Object entries;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const auto deck = pairs[i].is_string() ? parseUuidText(pairs[i].get<std::string>()) : std::nullopt;
        if (!deck)
            return std::nullopt;
        try {
            const nlohmann::json settings = pairs[i + 1].get<DeckStudySettings>();
            entries.insert_or_assign(uuidLowerText(*deck), JSONValue::fromJSON(settings));
        } catch (const std::exception &) {
        }
    }
    return JSONValue::object(std::move(entries));
}

// The scope's settings as one document; settings that do not read leave their key out.
JSONValue settingsDocument(store::ModelContext &context, const QString &scope)
{
    JSONValue::Object document;
    if (const auto goal = scopeRow<PersistedDailyGoal>(context, scope))
        document.insert_or_assign(QStringLiteral("dailyGoal"), JSONValue::integer(goal.target()));
    if (const auto settings = scopeRow<PersistedUserSettings>(context, scope)) {
        if (auto session = storedSettingsJSON(settings.studySessionData()))
            document.insert_or_assign(QStringLiteral("studySessionSettings"), std::move(*session));
        if (auto decks = storedDeckSettingsJSON(settings.deckStudySettingsData()))
            document.insert_or_assign(QStringLiteral("deckStudySettings"), std::move(*decks));
    }
    JSONValue::Array plans;
    for (const auto &plan : fetchAll<PersistedDeckStudyPlan>(
             context, where<PersistedDeckStudyPlan>(PersistedDeckStudyPlan::Property::scopeId, scope)))
        if (auto json = storedSettingsJSON(plan.payloadData()))
            plans.push_back(std::move(*json));
    document.insert_or_assign(QStringLiteral("studyPlans"), JSONValue::array(std::move(plans)));
    return JSONValue::object(std::move(document));
}

// Whether a row of `Row` is keyed under the scope (its key starts with the scope and '|'). A probe
// that fails answers yes, so that the rows are read.
template <typename Row>
bool outboxAnyKeyedUnder(store::ModelContext &context, const QString &scope)
{
    try {
        // In the key's order, which its index holds: the first row in insertion order would sort every
        // row of the scope, which a write in many short saves (an import) pays at each save.
        return !fetchAll<Row>(context,
                              store::Predicate::between(QStringLiteral("scopedEntityKey"), scope + QLatin1Char('|'),
                                                        scope + QLatin1Char('}')), // '}' follows '|'
                              {store::SortKey{QStringLiteral("scopedEntityKey")}}, 1)
                    .empty();
    } catch (const store::ObjectStoreError &) {
        return true;
    }
}

} // namespace

// What a batch read ahead: rows by scoped entity key; a key in `keys` without an entry has no row.
struct StoredContentOutbox::Prefetched {
    QSet<QString> keys;
    QHash<QString, PersistedContentOutboxEntry> rows;
    QHash<QString, PersistedKnownRevision> known;
    QHash<QString, PersistedSyncConflict> conflicts;
    QHash<QString, std::vector<PersistedSyncIssue>> issues;
    QString stateScope;
    PersistedSyncState state;
    std::int64_t generation = 0; // the counter as the batch has raised it, written when it ends
    // A batch's rows of entities with nothing stored, kept until it ends (withPrefetchedBatch).
    bool keepsNewRows = false;
    struct KeptRow {
        QString key;
        QString scope;
        QString kind;
        QUuid entityId;
        QUuid clientMutationId;
        QString op;
        std::optional<QUuid> parentId;
        QString position;
        QDateTime updatedAt;
        std::optional<QByteArray> payloadData;
        bool deferredForMedia = false;
        std::int64_t dirtyGeneration = 0;
    };
    std::vector<KeptRow> kept;
    QHash<QString, std::size_t> keptAt;
};

struct StoredContentOutbox::Lookup {
    PersistedContentOutboxEntry row;
    PersistedKnownRevision known;
    PersistedSyncConflict conflict;
    std::vector<PersistedSyncIssue> issues;
};

StoredContentOutbox::StoredContentOutbox(store::ModelContext context, const SelectedScope &scope, Clock now)
    : m_context(std::move(context))
    , m_scope(scope)
    , m_now(std::move(now))
{
}

StoredContentOutbox::~StoredContentOutbox() = default;

bool StoredContentOutbox::beginPrefetch(const std::vector<EntityKey> &keys, PrefetchedKeys given, bool batch)
{
    const bool started = !m_prefetched;
    if (started) {
        m_prefetched = std::make_unique<Prefetched>();
        m_prefetched->keepsNewRows = batch;
    }
    Prefetched &state = *m_prefetched;
    const QString scope = m_scope.selectedScopeId();
    QList<QString> wanted;
    QSet<QString> listed;
    for (const auto &[kind, id] : keys) {
        const QString text = rawValue(kind);
        QString key = ScopedKeys::scopedEntityKey(scope, text, syncEntityId(text, id));
        if (!state.keys.contains(key) && !listed.contains(key)) {
            listed.insert(key);
            wanted.append(std::move(key));
        }
    }
    // Most scopes hold no conflict or issue at all, and a library never synced no known revision (nor,
    // before its first change, any outbox row): one probe of the keys under the scope then stands in
    // for reading them chunk by chunk.
    const bool mayHaveEntries = given == PrefetchedKeys::mayHaveRows && !wanted.isEmpty()
                                && outboxAnyKeyedUnder<PersistedContentOutboxEntry>(m_context, scope);
    const bool mayHaveKnown = given == PrefetchedKeys::mayHaveRows && !wanted.isEmpty()
                              && outboxAnyKeyedUnder<PersistedKnownRevision>(m_context, scope);
    const bool mayHaveConflicts = !wanted.isEmpty() && outboxAnyKeyedUnder<PersistedSyncConflict>(m_context, scope);
    const bool mayHaveIssues = !wanted.isEmpty() && outboxAnyKeyedUnder<PersistedSyncIssue>(m_context, scope);
    // Nothing of theirs to read (a first open's library, many thousands of keys): known at once to have
    // no rows, without a chunk of values made for each read that would not run.
    if (!mayHaveEntries && !mayHaveKnown && !mayHaveConflicts && !mayHaveIssues) {
        state.keys.reserve(state.keys.size() + wanted.size());
        for (QString &key : wanted)
            state.keys.insert(std::move(key));
        return started;
    }
    for (qsizetype from = 0; from < wanted.size(); from += outboxPrefetchChunk) {
        const QList<QString> chunk = wanted.mid(from, outboxPrefetchChunk);
        std::vector<store::Value> values(chunk.cbegin(), chunk.cend());
        const auto keyIn = [&](const QString &property) { return store::Predicate::in(property, values); };
        // A chunk that cannot be read as a whole is left out: its keys are looked up one at a time.
        try {
            std::vector<PersistedContentOutboxEntry> rows;
            std::vector<PersistedKnownRevision> known;
            if (mayHaveEntries)
                rows = fetchAll<PersistedContentOutboxEntry>(m_context, keyIn(QStringLiteral("scopedEntityKey")));
            if (mayHaveKnown)
                known = fetchAll<PersistedKnownRevision>(m_context, keyIn(QStringLiteral("scopedEntityKey")));
            std::vector<PersistedSyncConflict> conflicts;
            std::vector<PersistedSyncIssue> issues;
            if (mayHaveConflicts)
                conflicts = fetchAll<PersistedSyncConflict>(m_context, keyIn(QStringLiteral("scopedEntityKey")));
            if (mayHaveIssues)
                issues = fetchAll<PersistedSyncIssue>(m_context, keyIn(QStringLiteral("scopedEntityKey")));
            for (auto &row : rows)
                state.rows.insert(row.scopedEntityKey(), std::move(row));
            for (auto &row : known)
                state.known.insert(row.scopedEntityKey(), std::move(row));
            for (auto &row : conflicts)
                state.conflicts.insert(row.scopedEntityKey(), std::move(row));
            for (auto &row : issues)
                state.issues[row.scopedEntityKey()].push_back(std::move(row));
            for (const QString &key : chunk)
                state.keys.insert(key);
        } catch (const store::ObjectStoreError &) {
        }
    }
    return started;
}

void StoredContentOutbox::endPrefetch()
{
    // The read-ahead goes whether or not the counter can be written.
    struct Drop {
        std::unique_ptr<Prefetched> &prefetched;
        ~Drop() { prefetched.reset(); }
    } drop{m_prefetched};
    insertKeptRows();
    writeGeneration();
}

void StoredContentOutbox::insertKeptRows()
{
    if (!m_prefetched || m_prefetched->kept.empty())
        return;
    Prefetched &batch = *m_prefetched;
    auto row = PersistedContentOutboxEntry::create(m_context.schema());
    row.setBaseRevision(0);
    row.setTerminalCode(std::nullopt);
    // A few hundred rows to a statement, in the order they were first staged.
    m_context.insertValueRows(row.record(), batch.kept.size(), [&](std::size_t i) {
        const Prefetched::KeptRow &kept = batch.kept[i];
        row.setScopedEntityKey(kept.key);
        row.setScopeId(kept.scope);
        row.setKind(kept.kind);
        row.setEntityId(kept.entityId);
        row.setClientMutationId(kept.clientMutationId);
        row.setOp(kept.op);
        row.setParentId(kept.parentId);
        row.setPosition(kept.position);
        row.setUpdatedAt(kept.updatedAt);
        row.setPayloadData(kept.payloadData);
        row.setDeferredForMedia(kept.deferredForMedia);
        row.setDirtyGeneration(kept.dirtyGeneration);
    });
    // Stored now, and held by no record: read from the store from here on.
    for (const Prefetched::KeptRow &kept : batch.kept)
        batch.keys.remove(kept.key);
    batch.kept.clear();
    batch.keptAt.clear();
}

void StoredContentOutbox::abandonPrefetch() noexcept
{
    try {
        writeGeneration();
    } catch (const std::exception &) {
        // The caller rolls the failed batch back, counter and all.
    }
    m_prefetched.reset();
}

// The scope's change counter raised by one for the next staged change. Outside a batch it is written
// at once; a batch keeps it and writes it when it ends.
std::int64_t StoredContentOutbox::nextGeneration(const QString &scope)
{
    const auto readState = [&] {
        return scopeRowCreating<PersistedSyncState>(m_context, scope,
                                                    [&](const SchemaRef &s) { return initSyncState(s, scope); });
    };
    if (!m_prefetched) {
        PersistedSyncState syncState = readState();
        const std::int64_t generation = syncState.dirtyGeneration() + 1;
        syncState.setDirtyGeneration(generation);
        return generation;
    }
    Prefetched &batch = *m_prefetched;
    if (!batch.state || batch.stateScope != scope) {
        writeGeneration(); // the batch moves on to another scope
        batch.state = readState();
        batch.stateScope = scope;
        batch.generation = batch.state.dirtyGeneration();
    }
    return ++batch.generation;
}

void StoredContentOutbox::writeGeneration()
{
    if (m_prefetched && m_prefetched->state && m_prefetched->state.dirtyGeneration() != m_prefetched->generation)
        m_prefetched->state.setDirtyGeneration(m_prefetched->generation);
}

StoredContentOutbox::Lookup StoredContentOutbox::lookup(const QString &key, bool withIssues)
{
    if (m_prefetched && m_prefetched->keptAt.contains(key))
        insertKeptRows();
    Lookup found;
    if (m_prefetched && m_prefetched->keys.contains(key)) {
        found.row = m_prefetched->rows.value(key);
        found.known = m_prefetched->known.value(key);
        found.conflict = m_prefetched->conflicts.value(key);
        if (withIssues)
            found.issues = m_prefetched->issues.value(key);
        return found;
    }
    found.row = fetchFirst<PersistedContentOutboxEntry>(
        m_context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey, key));
    found.known = fetchFirst<PersistedKnownRevision>(
        m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key));
    found.conflict = fetchFirst<PersistedSyncConflict>(
        m_context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, key));
    if (withIssues)
        found.issues = fetchAll<PersistedSyncIssue>(
            m_context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, key));
    return found;
}

QString StoredContentOutbox::entityKey(SyncKind kind, const QUuid &entityId) const
{
    const QString text = rawValue(kind);
    return ScopedKeys::scopedEntityKey(m_scope.selectedScopeId(), text, syncEntityId(text, entityId));
}

std::optional<std::int64_t> StoredContentOutbox::baseRevision(SyncKind kind, const QUuid &entityId)
{
    try {
        const Lookup found = lookup(entityKey(kind, entityId), false);
        if (found.row && !found.row.terminalCode() && found.row.baseRevision())
            return found.row.baseRevision();
        if (found.known)
            return found.known.revision();
    } catch (const store::ObjectStoreError &) {
    }
    return std::nullopt;
}

bool StoredContentOutbox::stagesUnchangedEdit(const Change &change)
{
    try {
        const Lookup found = lookup(entityKey(change.kind, change.entityId), false);
        return found.row && found.row.terminalCode().has_value() && !found.conflict;
    } catch (const store::ObjectStoreError &) {
        return false;
    }
}

bool StoredContentOutbox::stage(const Change &change)
{
    if (change.before && change.before == change.payload && !stagesUnchangedEdit(change))
        return false;
    stageChange(change);
    return true;
}

JSONValue StoredContentOutbox::settingsPayload(const QString &scope)
{
    return settingsDocument(m_context, scope);
}

StoredContentOutbox::Change StoredContentOutbox::settingsChange()
{
    return {.kind = SyncKind::settings, .entityId = settingsEntityId(), .payload = JSONValue::object({})};
}

QUuid StoredContentOutbox::nextMutationId()
{
    if (!m_mutationIds)
        m_mutationIds.emplace();
    return m_mutationIds->next();
}

void StoredContentOutbox::stageChange(const Change &change)
{
    // The payload is written first: a payload without a JSON form refuses the change before any row
    // is touched, so the stored row keeps its last good bytes.
    const bool isDelete = change.op == SyncOp::remove;
    std::optional<JSONValue> payload;
    if (!isDelete)
        payload = change.kind == SyncKind::settings ? settingsPayload(m_scope.selectedScopeId())
                                                    : change.payload;
    std::optional<QByteArray> payloadData;
    const bool bytesGiven = change.payloadData && !isDelete && change.kind != SyncKind::settings;
    if (bytesGiven)
        payloadData = change.payloadData;
    else if (payload)
        payloadData = encodedPayload(*payload);

    // 1. The scope, and the settings entity.
    const QString scope = m_scope.selectedScopeId();
    const QString kind = rawValue(change.kind);
    const QUuid entityId = syncEntityId(kind, change.entityId);
    const auto schema = m_context.schema();
    const QDateTime now = m_now();

    // 2. The scope's change counter.
    const std::int64_t generation = nextGeneration(scope);

    // 3. The entity's key and its pending row, known revision and open conflict.
    const QString key = ScopedKeys::scopedEntityKey(scope, kind, entityId);
    // In a batch, an entity with nothing stored gets its row in memory, and a row kept there takes
    // the change as a stored row would: nothing of it was pushed, so its base stays 0.
    if (m_prefetched && m_prefetched->keepsNewRows) {
        Prefetched &batch = *m_prefetched;
        const auto at = batch.keptAt.constFind(key);
        const bool nothingStored = at == batch.keptAt.cend() && batch.keys.contains(key) && !batch.rows.contains(key)
                                   && !batch.known.contains(key) && !batch.conflicts.contains(key)
                                   && batch.issues.value(key).empty();
        if (at != batch.keptAt.cend() || nothingStored) {
            if (nothingStored) {
                batch.keptAt.insert(key, batch.kept.size());
                Prefetched::KeptRow added;
                added.key = key;
                added.scope = scope;
                added.kind = kind;
                added.entityId = entityId;
                batch.kept.push_back(std::move(added));
            }
            Prefetched::KeptRow &row = batch.kept[nothingStored ? batch.kept.size() - 1 : *at];
            row.clientMutationId = nextMutationId();
            row.op = rawValue(change.op);
            row.parentId = change.parentId;
            row.position = change.position;
            row.updatedAt = now;
            row.payloadData = std::move(payloadData);
            row.deferredForMedia = change.deferredForMedia;
            row.dirtyGeneration = generation;
            // Kept rows hold their payloads: an import of many thousands writes them as it goes, so
            // that it never holds every payload at once.
            if (batch.kept.size() >= outboxKeptRowLimit)
                insertKeptRows();
            return;
        }
    }
    Lookup found = lookup(key, true);
    auto row = found.row;
    const auto known = found.known;
    auto conflict = found.conflict;
    const std::int64_t knownRevision = known ? known.revision() : 0;

    // 5. / 6. Coalesce into the pending row, or insert one. A pending row takes its writes in one
    // statement.
    const bool isNew = !row;
    std::optional<store::RecordWriteGroup> rowWrites;
    if (!isNew)
        rowWrites.emplace(row.record());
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
    row.setClientMutationId(nextMutationId());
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
    if (isNew) {
        // A batch's rows go in in the order they were staged: the rows it keeps come first.
        if (m_prefetched && m_prefetched->keepsNewRows)
            insertKeptRows();
        m_context.insert(row.record());
        if (m_prefetched && m_prefetched->keys.contains(key))
            m_prefetched->rows.insert(key, row);
    }

    // The edit claims the older revision it was made from where the server moved on meanwhile
    // through other devices; revisions from this installation's own pushes (at or above the
    // own-lineage floor) do not count as moving on.
    if (change.editedFrom && known && row.baseRevision()) {
        if (const auto claimed = change.editedFrom->revision(change.kind, entityId)) {
            const auto floor = known.ownLineageFloor();
            if (*claimed < *row.baseRevision() && *claimed < known.revision() && (!floor || *claimed < *floor))
                row.setBaseRevision(*claimed);
        }
    }

    if (rowWrites)
        rowWrites->write();

    // 7. The entity's sync issue goes with the new change.
    for (const auto &issue : found.issues)
        m_context.remove(issue.record());
    if (m_prefetched)
        m_prefetched->issues.remove(key);

    // An open conflict shows the newly staged local side.
    if (conflict) {
        // A change staged from its bytes alone shows the payload they hold.
        if (!payload && payloadData)
            payload = JSONValue::fromJSONText(payloadData->toStdString());
        conflict.setLocalMutationData(localMutationSnapshot(row, payload));
        conflict.setUpdatedAt(now);
    }
}

} // namespace tavrel
