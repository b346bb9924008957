// The conflict store's reading and its resolve transaction. The resolution steps and the copies of
// keeping both are in StoredSyncConflictResolution.cpp and StoredSyncConflictCopies.cpp.
#include "Sync/Conflicts/StoredSyncConflictStore.h"

#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Journal/StoredIncomingMediaPreparation.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

namespace tavrel {

using namespace persistence;

namespace {

// The "noteID" of a card's local payload when it is UUID text.
std::optional<QUuid> conflictStorePayloadNoteID(const std::optional<SyncLocalMutationSnapshot> &local)
{
    if (!local || !local->payload)
        return std::nullopt;
    const JSONValue *note = local->payload->member(QStringLiteral("noteID"));
    const auto text = note ? note->stringValue() : std::nullopt;
    return text ? parseUuidText(QStringView(*text)) : std::nullopt;
}

std::string_view conflictStoreBytes(QByteArrayView bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The case name of a learning envelope's event kind; "learningEvent" when it does not read.
QString conflictStoreLearningKind(QByteArrayView envelopeData)
{
    try {
        const LearningEventEnvelope envelope =
            LearningEventEnvelope::fromJSON(SyncJSON::decoder().decode(conflictStoreBytes(envelopeData)));
        return rawValue(envelope.kind);
    } catch (const std::exception &) {
        return QStringLiteral("learningEvent");
    }
}

// Below this many rows to decode, starting the pool's workers costs more than it saves.
constexpr std::size_t conflictStoreParallelDecodingRows = 64;

// Rows whose sides start decoding on the pool together while the read goes on: enough work for a
// worker to pay for its start, small enough that the last batch is not long behind the read.
constexpr std::size_t conflictStoreEarlyDecodingBatch = 256;

// The texts of a column that most rows repeat (a kind, a state, the one message): bytes equal to ones
// read before give the text read then, so each distinct text is converted once per read.
class ConflictStoreRepeatedTexts {
public:
    QString read(const store::SelectedRow &row, int column)
    {
        const std::optional<QByteArrayView> stored = row.presentBytes(column);
        if (!stored)
            return QString();
        for (const auto &[bytes, text] : m_seen)
            if (QByteArrayView(bytes) == *stored)
                return text;
        QString text = row.text(column).value_or(QString());
        if (m_seen.size() < conflictStoreRepeatedTextsKept)
            m_seen.emplace_back(QByteArray(stored->data(), stored->size()), text);
        return text;
    }

private:
    static constexpr std::size_t conflictStoreRepeatedTextsKept = 8;
    std::vector<std::pair<QByteArray, QString>> m_seen;
};

// A stored instant as the records read it.
QDateTime conflictStoreInstant(const store::SelectedRow &row, int column)
{
    const std::optional<std::int64_t> at = row.integer(column);
    return at ? store::dateTimeFromInstant(store::Instant(std::chrono::microseconds(*at))) : QDateTime();
}

// A stored document, none when absent. Bytes equal to the ones already held are shared instead of
// copied: on a read of an unchanged store that is every side.
std::optional<QByteArray> conflictStoreDocument(const store::SelectedRow &row, int column,
                                                const std::optional<QByteArray> *held)
{
    const std::optional<QByteArrayView> stored = row.presentBytes(column);
    if (!stored)
        return std::nullopt;
    if (held && *held && QByteArrayView(**held) == *stored)
        return *held;
    return QByteArray(stored->data(), stored->size());
}

} // namespace

QString StoredSyncConflictStore::refusedLearningEventMessage(const QString &code)
{
    if (code == u"subject_not_found")
        return QStringLiteral("The related card was not available in the cloud. The event is retained and will be "
                              "retried after the card is accepted.");
    if (code == u"subject_not_found_after_parent_sync")
        return QStringLiteral(
            "The related card is in the cloud, but the server still rejected this retained learning event.");
    if (code == u"device_clock_order_violation")
        return QStringLiteral("This device's clock was set ahead when the event was recorded. The event is retained "
                              "and is sent again on the next sync; check the date and time settings if this stays.");
    if (code == u"payload_too_large")
        return QStringLiteral(
            "This learning event is too large to sync. The complete local history is retained on this device.");
    return QStringLiteral("The server rejected this learning event. The complete local history is retained.");
}

StoredSyncConflictStore::StoredSyncConflictStore(store::ModelContext context, SyncScopeSelection &scopeProvider,
                                                 StoredIncomingJournal &journal,
                                                 LocalMutationSignal localMutationSignal, FaultInjector faultInjector,
                                                 Clock now, QSet<ConflictResolution> enabledResolutions)
    : m_context(std::move(context)),
      m_scopeProvider(scopeProvider),
      m_journal(journal),
      m_outbox(m_context, scopeProvider, now),
      m_localMutationSignal(std::move(localMutationSignal)),
      m_faultInjector(std::move(faultInjector)),
      m_now(std::move(now)),
      m_enabledResolutions(std::move(enabledResolutions))
{
}

StoredSyncConflictStore::~StoredSyncConflictStore() = default;

// Scope.

QString StoredSyncConflictStore::selectedScope() const { return m_scopeProvider.selectedScopeId(); }

SyncScopeSnapshot StoredSyncConflictStore::scopeSnapshot() const { return m_scopeProvider.syncSnapshot(); }

void StoredSyncConflictStore::verifyScope(const SyncScopeSnapshot &snapshot) const
{
    const SyncScopeSnapshot now = scopeSnapshot();
    if (now.scope.rawValue() != snapshot.scope.rawValue() || now.epoch.rawValue != snapshot.epoch.rawValue
        || now.awaitsOwnershipDecision != snapshot.awaitsOwnershipDecision)
        throw OperationCancelled();
}

// Reading.

StoredSyncConflictStore::ListedConflict StoredSyncConflictStore::listedConflict(const ConflictRow &row)
{
    ListedConflict listed;
    listed.conflictID = row.conflictId();
    listed.kind = row.kind();
    listed.entityID = row.entityId();
    listed.serverRevision = row.serverRevision();
    listed.message = row.message();
    const store::Value &created = row.record().value(int(ConflictRow::Property::createdAt));
    const auto *instant = created.getIf<store::Instant>();
    listed.createdAt = instant ? instant->time_since_epoch().count() : std::numeric_limits<std::int64_t>::min();
    listed.updatedAt = row.updatedAt();
    listed.originRaw = row.originRaw();
    listed.resolutionStateRaw = row.resolutionStateRaw();
    listed.localData = row.localMutationData();
    listed.remoteData = row.serverSnapshotData();
    return listed;
}

StoredSyncConflictStore::EarlySides::~EarlySides()
{
    for (auto &batch : batches)
        batch.waitForFinished();
}

void StoredSyncConflictStore::EarlySides::takeInto(QHash<QUuid, ReadSides> &held)
{
    for (auto &batch : batches)
        for (auto &[id, sides] : batch.takeResult())
            held.emplace(id, std::move(sides));
    batches.clear();
}

std::vector<StoredSyncConflictStore::ListedConflict>
StoredSyncConflictStore::readListedConflicts(EarlySides &early) const
{
    // Only the columns shown, each read in place: loading every row as a record (and then copying its
    // values out through the accessors) cost more than all the rest of a read.
    static const std::string listed = R"(SELECT "conflictId", "kind", "entityId", "serverRevision", "message",
            "createdAt", "updatedAt", "originRaw", "resolutionStateRaw", "localMutationData", "serverSnapshotData"
        FROM "PersistedSyncConflict" WHERE "scopeId" = ?1 ORDER BY "_pk")";
    const QString scope = selectedScope();
    // The documents held for this scope, whose equal stored bytes are shared rather than copied.
    const bool holdsScope = m_readSidesScope == scope;
    auto context = m_context;
    std::vector<ListedConflict> rows;
    ConflictStoreRepeatedTexts kinds, messages, origins, states;
    std::vector<std::pair<QUuid, ReadSides>> batch;
    const auto startBatch = [&] {
        // Each batch decodes its own copies of the documents (shared, never written) on its own.
        early.batches.push_back(QtConcurrent::run([stale = std::move(batch)]() mutable {
            for (auto &[id, sides] : stale) {
                sides.local = storedLocalSide(sides.localData);
                sides.remote = storedRemoteSide(sides.remoteData);
            }
            return std::move(stale);
        }));
        batch = {};
        batch.reserve(conflictStoreEarlyDecodingBatch);
    };
    batch.reserve(conflictStoreEarlyDecodingBatch);
    try {
        context.selectEach(listed, {store::Value(scope)}, 11, [&](const store::SelectedRow &row) {
            ListedConflict read;
            read.conflictID = row.uuid(0).value_or(QUuid());
            read.kind = kinds.read(row, 1);
            read.entityID = row.uuid(2).value_or(QUuid());
            read.serverRevision = row.integer(3).value_or(0);
            read.message = messages.read(row, 4);
            read.createdAt = row.integer(5).value_or(std::numeric_limits<std::int64_t>::min());
            read.updatedAt = conflictStoreInstant(row, 6);
            read.originRaw = origins.read(row, 7);
            read.resolutionStateRaw = states.read(row, 8);
            const ReadSides *held = nullptr;
            if (holdsScope)
                if (const auto found = m_readSides.constFind(read.conflictID); found != m_readSides.cend())
                    held = &*found;
            read.localData = conflictStoreDocument(row, 9, held ? &held->localData : nullptr);
            read.remoteData = conflictStoreDocument(row, 10, held ? &held->remoteData : nullptr);
            if (!held || held->localData != read.localData || held->remoteData != read.remoteData) {
                ReadSides stale;
                stale.localData = read.localData;
                stale.remoteData = read.remoteData;
                batch.emplace_back(read.conflictID, std::move(stale));
                if (batch.size() == conflictStoreEarlyDecodingBatch)
                    startBatch();
            }
            rows.push_back(std::move(read));
        });
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    // A last short batch is left to the caller's decoding with the rows completed below: when no batch
    // started, few rows changed and the pool would not pay.
    if (!early.batches.empty() && !batch.empty())
        startBatch();
    // Read in key order, sorted oldest first with equal instants left in key order: the order a fetch
    // sorted by creation would give. The store would sort the whole rows (the scope's rows have no
    // index by creation), which costs more than reading them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ListedConflict &lhs, const ListedConflict &rhs) { return lhs.createdAt < rhs.createdAt; });
    for (ListedConflict &row : rows)
        if (!row.localData || !row.remoteData) {
            const ConflictRow completed = m_journal.resolution().conflictRowByID(row.conflictID);
            if (!completed)
                row.conflictID = QUuid();
            else
                row = listedConflict(completed);
        }
    std::erase_if(rows, [](const ListedConflict &row) { return row.conflictID.isNull(); });
    return rows;
}

StoredSyncConflictStore::ConflictRow StoredSyncConflictStore::readConflictRow(const QUuid &conflictID) const
{
    auto context = m_context;
    ConflictRow row;
    try {
        row = fetchFirst<ConflictRow>(context, where<ConflictRow>(ConflictRow::Property::scopeId, selectedScope())
                                                   && where<ConflictRow>(ConflictRow::Property::conflictId, conflictID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    if (row && (!row.localMutationData() || !row.serverSnapshotData()))
        return m_journal.resolution().conflictRowByID(conflictID);
    return row;
}

const StoredSyncConflictStore::ReadSides &StoredSyncConflictStore::readSides(const QString &scope,
                                                                             const ListedConflict &row) const
{
    if (m_readSidesScope != scope) {
        m_readSides.clear();
        m_readSidesScope = scope;
    }
    ReadSides &sides = m_readSides[row.conflictID];
    if (sides.localData != row.localData || !sides.localData) {
        sides.localData = row.localData;
        sides.local = storedLocalSide(row.localData);
    }
    if (sides.remoteData != row.remoteData || !sides.remoteData) {
        sides.remoteData = row.remoteData;
        sides.remote = storedRemoteSide(row.remoteData);
    }
    return sides;
}

std::vector<StoredSyncConflictStore::ReadSides> StoredSyncConflictStore::decodeSides(std::vector<ReadSides> stored)
{
    const auto decode = [](ReadSides &sides) {
        sides.local = storedLocalSide(sides.localData);
        sides.remote = storedRemoteSide(sides.remoteData);
    };
    if (stored.size() < conflictStoreParallelDecodingRows) {
        std::for_each(stored.begin(), stored.end(), decode);
        return stored;
    }
    // Each element is decoded in place by one worker, the calling thread among them.
    QtConcurrent::blockingMap(stored, decode);
    return stored;
}

SyncConflictSummary StoredSyncConflictStore::summary(const ListedConflict &row, const ReadSides &sides) const
{
    SyncConflictSummary summary;
    summary.id = row.conflictID;
    summary.kind = row.kind;
    summary.entityID = row.entityID;
    summary.origin = readConflictOrigin(row.originRaw);
    summary.resolutionState = readResolutionState(row.resolutionStateRaw);
    summary.serverRevision = row.serverRevision;
    summary.isRemoteTombstone = sides.remote && sides.remote->isTombstone();
    summary.isLocalDeletion = sides.local && sides.local->isDeletion();
    summary.updatedAt = row.updatedAt;
    summary.message = row.message;
    summary.enabledResolutions = m_enabledResolutions;
    return summary;
}

QList<SyncConflictSummary> StoredSyncConflictStore::conflictSummaries() const
{
    // Taken before the read: a save landing during it then moves the stamp on.
    const store::StoreChangeStamp stamp = m_context.changeStamp();
    EarlySides early;
    const std::vector<ListedConflict> rows = readListedConflicts(early);
    const QString scope = selectedScope();
    m_listedSummaries.clear();
    m_listedIndex.clear();
    m_listedSummaries.reserve(qsizetype(rows.size()));
    m_listedIndex.reserve(qsizetype(rows.size()));
    m_listedStamp = stamp;
    m_listedScope = scope;

    // The sides of a row whose stored bytes are not the ones held (a new row, or one recorded again)
    // are decoded together, which is most of a first read: most of them already while reading.
    if (m_readSidesScope != scope) {
        m_readSides.clear();
        m_readSidesScope = scope;
    }
    if (m_readSides.capacity() < qsizetype(rows.size()))
        m_readSides.reserve(qsizetype(rows.size()));
    // What was decoded while reading is held as any side read before: a row completed since (its bytes
    // no longer the ones decoded) is decoded again below.
    early.takeInto(m_readSides);
    std::vector<std::size_t> stale;
    std::vector<ReadSides> staleSides;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ListedConflict &row = rows[index];
        if (const auto held = m_readSides.constFind(row.conflictID);
            held != m_readSides.cend() && held->localData == row.localData && held->remoteData == row.remoteData)
            continue;
        ReadSides stored;
        stored.localData = row.localData;
        stored.remoteData = row.remoteData;
        stale.push_back(index);
        staleSides.push_back(std::move(stored));
    }
    std::vector<ReadSides> decoded = decodeSides(std::move(staleSides));
    for (std::size_t at = 0; at < stale.size(); ++at)
        m_readSides.emplace(rows[stale[at]].conflictID, std::move(decoded[at]));
    // Taken once every row is in: an insertion may move the entries.
    std::vector<const ReadSides *> sides;
    sides.reserve(rows.size());
    for (const ListedConflict &row : rows)
        sides.push_back(&*m_readSides.constFind(row.conflictID));

    // The notes whose own conflict's cloud side is a deletion: their deleted cards are listed behind them.
    QSet<QUuid> deletedNotes;
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (sides[index]->remote && sides[index]->remote->isTombstone() && rows[index].kind == u"note")
            deletedNotes.insert(rows[index].entityID);

    // Every row read is remembered for its detail; the list leaves out the folded cards.
    std::vector<bool> folded(rows.size(), false);
    bool anyFolded = false;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ListedConflict &row = rows[index];
        const ReadSides &side = *sides[index];
        m_listedIndex.insert(row.conflictID, m_listedSummaries.size());
        m_listedSummaries.append(summary(row, side));
        if (!deletedNotes.isEmpty() && side.remote && side.remote->isTombstone() && row.kind == u"card") {
            std::optional<QUuid> note = conflictStorePayloadNoteID(side.local);
            if (!note)
                if (const auto card = m_journal.flashcardRow(row.entityID))
                    note = card.noteId();
            if (note && deletedNotes.contains(*note)) {
                folded[index] = true;
                anyFolded = true;
            }
        }
    }
    // Only the rows listed now stay remembered.
    if (m_readSides.size() > m_listedIndex.size())
        m_readSides.removeIf([this](const QHash<QUuid, ReadSides>::iterator &held) {
            return !m_listedIndex.contains(held.key());
        });
    if (!anyFolded)
        return m_listedSummaries;
    QList<SyncConflictSummary> summaries;
    summaries.reserve(m_listedSummaries.size());
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (!folded[index])
            summaries.append(m_listedSummaries.at(qsizetype(index)));
    return summaries;
}

std::optional<SyncConflictDetail> StoredSyncConflictStore::conflictDetail(const QUuid &conflictID) const
{
    if (m_listedStamp == m_context.changeStamp() && m_listedScope == selectedScope()
        && m_readSidesScope == m_listedScope)
        if (const auto listed = m_listedIndex.constFind(conflictID); listed != m_listedIndex.cend())
            if (const auto held = m_readSides.constFind(conflictID); held != m_readSides.cend())
                return SyncConflictDetail{m_listedSummaries.at(*listed), held->local, held->remote};
    const ConflictRow row = readConflictRow(conflictID);
    if (!row)
        return std::nullopt;
    const ListedConflict listed = listedConflict(row);
    const ReadSides &sides = readSides(selectedScope(), listed);
    return SyncConflictDetail{summary(listed, sides), sides.local, sides.remote};
}

QList<SyncIssueSummary> StoredSyncConflictStore::issueSummaries() const
{
    // Each source is read in place, only the columns shown, in the order a fetch sorted by creation
    // gives (equal instants in key order).
    static const std::string storedIssues = R"(SELECT "issueId", "kind", "entityId", "code", "message", "createdAt"
        FROM "PersistedSyncIssue" WHERE "scopeId" = ?1 ORDER BY "createdAt", "_pk")";
    static const std::string refusedLearning = R"(SELECT "eventId", "terminalCode", "envelopeData", "enqueuedAt"
        FROM "PersistedLearningOutboxEntry" WHERE "scopeId" = ?1 AND "terminalCode" IS NOT NULL
        ORDER BY "enqueuedAt", "_pk")";
    const std::vector<store::Value> scope{store::Value(selectedScope())};
    auto context = m_context;
    QList<SyncIssueSummary> issues;
    try {
        ConflictStoreRepeatedTexts kinds, codes, messages;
        context.selectEach(storedIssues, scope, 6, [&](const store::SelectedRow &row) {
            issues.append({row.uuid(0).value_or(QUuid()), kinds.read(row, 1), row.uuid(2).value_or(QUuid()),
                           codes.read(row, 3), messages.read(row, 4), conflictStoreInstant(row, 5)});
        });
    } catch (const store::ObjectStoreError &) {
        // This source contributes nothing; the refused learning events are still listed.
        issues.clear();
    }
    const qsizetype storedCount = issues.size();
    try {
        ConflictStoreRepeatedTexts codes;
        context.selectEach(refusedLearning, scope, 4, [&](const store::SelectedRow &row) {
            const QUuid event = row.uuid(0).value_or(QUuid());
            const QString code = codes.read(row, 1);
            issues.append({event, conflictStoreLearningKind(row.bytes(2)), event, code,
                           refusedLearningEventMessage(code), conflictStoreInstant(row, 3)});
        });
    } catch (const store::ObjectStoreError &) {
        issues.resize(storedCount);
    }
    // Both lists are sorted: a stable merge keeps stored issues first at equal instants.
    std::inplace_merge(issues.begin(), issues.begin() + storedCount, issues.end(),
                       [](const SyncIssueSummary &lhs, const SyncIssueSummary &rhs) {
                           return lhs.createdAt < rhs.createdAt;
                       });
    return issues;
}

// Scoped lookups.

store::Predicate StoredSyncConflictStore::cardsOfNotePredicate(const QString &scope, const QUuid &noteID)
{
    return where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
           && where<PersistedFlashcard>(PersistedFlashcard::Property::noteId, noteID);
}

store::Predicate StoredSyncConflictStore::cardByIDPredicate(const QString &scope, const QUuid &cardID)
{
    return where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
           && where<PersistedFlashcard>(PersistedFlashcard::Property::id, cardID);
}

PersistedFlashcard StoredSyncConflictStore::flashcardRow(const QUuid &cardID) const
{
    auto context = m_context;
    try {
        return fetchFirst<PersistedFlashcard>(context, cardByIDPredicate(selectedScope(), cardID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

PersistedDeck StoredSyncConflictStore::deckRow(const QUuid &deckID) const
{
    auto context = m_context;
    try {
        return fetchFirst<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::scopeId, selectedScope())
                                                      && where<PersistedDeck>(PersistedDeck::Property::id, deckID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

PersistedNote StoredSyncConflictStore::noteRow(const QUuid &noteID) const
{
    auto context = m_context;
    try {
        return fetchFirst<PersistedNote>(context, where<PersistedNote>(PersistedNote::Property::scopeId, selectedScope())
                                                      && where<PersistedNote>(PersistedNote::Property::id, noteID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

std::vector<PersistedStudyNoteBlock> StoredSyncConflictStore::studyNoteBlockRows(const QUuid &noteID) const
{
    using Block = PersistedStudyNoteBlock;
    auto context = m_context;
    try {
        return fetchAll<Block>(context, where<Block>(Block::Property::scopeId, selectedScope())
                                            && where<Block>(Block::Property::noteId, noteID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

PersistedSyncState StoredSyncConflictStore::syncStateRow() const
{
    auto context = m_context;
    try {
        return scopeRow<PersistedSyncState>(context, selectedScope());
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// Grouping.

StoredSyncConflictStore::ConflictRow StoredSyncConflictStore::coveringNoteConflict(const ConflictRow &row) const
{
    const ConflictRow note = m_journal.foldingNoteConflict(row);
    // The stored row as the completed copy the steps work on.
    return note ? m_journal.resolution().conflictRowByID(note.conflictId()) : ConflictRow();
}

std::vector<StoredSyncConflictStore::ConflictRow> StoredSyncConflictStore::coveredCardConflicts(const ConflictRow &row) const
{
    return m_journal.resolution().foldedCardConflicts(row);
}

// The resolve transaction.

QCoro::Task<void> StoredSyncConflictStore::resolve(QUuid conflictID, ConflictResolution resolution)
{
    const SyncScopeSnapshot snapshot = scopeSnapshot();
    const ConflictRow found = m_journal.resolution().conflictRowByID(conflictID);
    if (!found)
        throw SyncConflictError::notFound();
    verifyScope(snapshot);
    if (!m_enabledResolutions.contains(resolution))
        throw SyncConflictError::resolutionUnavailable(resolution);
    ConflictRow primary = coveringNoteConflict(found);
    if (!primary)
        primary = found;
    std::vector<ConflictRow> covered = coveredCardConflicts(primary);
    co_await resolveGroup(std::move(primary), std::move(covered), resolution, snapshot);
}

QCoro::Task<void> StoredSyncConflictStore::resolveGroup(ConflictRow primary, std::vector<ConflictRow> covered,
                                                        ConflictResolution resolution, SyncScopeSnapshot snapshot)
{
    switch (resolution) {
    case ConflictResolution::keepLocal:
        resolveKeepingLocal(primary, covered);
        co_return;
    case ConflictResolution::takeServer:
        co_await resolveTakingServer(std::move(primary), std::move(covered), snapshot);
        co_return;
    case ConflictResolution::saveCopy:
        co_await resolveSavingCopy(std::move(primary), std::move(covered), snapshot);
        co_return;
    }
}

void StoredSyncConflictStore::resolveKeepingLocal(const ConflictRow &primary, const std::vector<ConflictRow> &covered)
{
    rollingBack([&] {
        restageLocalChange(primary);
        for (const ConflictRow &row : covered)
            restageLocalChange(row);
    });
    commit(std::nullopt);
    if (m_localMutationSignal)
        m_localMutationSignal();
}

QCoro::Task<void> StoredSyncConflictStore::resolveTakingServer(ConflictRow primary, std::vector<ConflictRow> covered,
                                                               SyncScopeSnapshot snapshot)
{
    const std::optional<SyncRemoteSnapshot> remote = storedRemoteSide(primary);
    if (!remote)
        throw SyncConflictError::remoteSnapshotUnavailable();
    co_await prepareMedia(*remote, snapshot);
    // Nothing of the resolution is in the context yet: these fail without a rollback.
    verifyScope(snapshot);
    faultPoint(SyncConflictResolutionFaultPoint::afterMediaPrepared);

    bool downloadAgain = false;
    rollingBack([&] {
        verifyScope(snapshot);
        reloadGroup(primary, covered);
        m_journal.resolution().applyRemoteSnapshot(*remote);
        downloadAgain = discardLocalChange(primary, *remote);
        m_journal.clearConflict(primary.kind(), primary.entityId());
        resolveCoveredConflicts(covered);
    });
    commit(snapshot);
    m_journal.postStudyNoteChanges();
    if (downloadAgain && m_localMutationSignal)
        m_localMutationSignal();
}

QCoro::Task<void> StoredSyncConflictStore::resolveSavingCopy(ConflictRow primary, std::vector<ConflictRow> covered,
                                                             SyncScopeSnapshot snapshot)
{
    const std::optional<SyncRemoteSnapshot> remote = storedRemoteSide(primary);
    if (!remote)
        throw SyncConflictError::remoteSnapshotUnavailable();
    const std::optional<SyncLocalMutationSnapshot> local = storedLocalSide(primary);
    if (!local)
        throw SyncConflictError::localSnapshotUnavailable();
    co_await prepareMedia(*remote, snapshot);
    verifyScope(snapshot);
    faultPoint(SyncConflictResolutionFaultPoint::afterMediaPrepared);

    rollingBack([&] {
        verifyScope(snapshot);
        reloadGroup(primary, covered);
        saveLocalCopy(*local, primary.kind(), remote->deletedAt.has_value());
        m_journal.resolution().applyRemoteSnapshot(*remote);
        (void)discardLocalChange(primary, *remote);
        m_journal.clearConflict(primary.kind(), primary.entityId());
        resolveCoveredConflicts(covered);
    });
    commit(snapshot);
    m_journal.postStudyNoteChanges();
    if (m_localMutationSignal)
        m_localMutationSignal();
}

QCoro::Task<void> StoredSyncConflictStore::prepareMedia(SyncRemoteSnapshot remote, SyncScopeSnapshot snapshot)
{
    auto prepared = m_journal.incomingMedia().prepareResolutionMedia(std::move(remote), std::move(snapshot));
    co_await std::move(prepared);
}

void StoredSyncConflictStore::reloadGroup(ConflictRow &primary, std::vector<ConflictRow> &covered) const
{
    ConflictRow current = m_journal.resolution().conflictRowByID(primary.conflictId());
    if (!current)
        throw SyncConflictError::notFound();
    covered = coveredCardConflicts(current);
    primary = std::move(current);
}

void StoredSyncConflictStore::commit(const std::optional<SyncScopeSnapshot> &snapshot)
{
    rollingBack([&] {
        if (snapshot)
            verifyScope(*snapshot);
        faultPoint(SyncConflictResolutionFaultPoint::beforeResolutionCommit);
        m_context.save();
        m_journal.appliers().attachStagedMedia();
        // After the save the resolution is stored; a failure here still fails the call.
        faultPoint(SyncConflictResolutionFaultPoint::afterResolutionCommit);
    });
}

void StoredSyncConflictStore::faultPoint(SyncConflictResolutionFaultPoint point) const
{
    if (m_faultInjector)
        m_faultInjector(point);
}

void StoredSyncConflictStore::rollingBack(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        m_context.rollback();
        m_journal.appliers().discardStagedMedia();
        throw;
    }
}

} // namespace tavrel
