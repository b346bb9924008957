// Staging the learning journal that predates synced learning events: every review and practice record
// of a scope that sync has not been handed yet becomes an envelope of the scope's own legacy device and
// a pending learning-outbox row. Clocks and sequence numbers come from the records alone, so a second
// run, or a run resumed after a failure between batches, gives every record the same values.

#include "LegacyImport/LegacyImportSteps.h"

#include "LegacyImport/LegacyImportLog.h"
#include "LegacyImport/LegacyStagingQueries.h"

#include "Foundation/DecodingError.h"
#include "Foundation/DeterministicUuid.h"
#include "Foundation/Error.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/TableFillBeside.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Study/ReviewRecords.h"
#include "Sync/Outbox/LearningOutbox.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QFuture>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <string_view>

namespace tavrel::legacy {

using namespace persistence;

namespace {

enum class JournalFactKind { review, practice };

// One journal record as the selection pass needs it; its payload is decoded only when it is staged.
struct JournalFact {
    JournalFactKind kind = JournalFactKind::review;
    std::int64_t row = 0;
    QUuid id;
    store::Instant occurredAt;
    bool hasEnvelope = false;
};

struct JournalCandidate {
    std::size_t fact = 0;
    std::int64_t position = 0;
    LearningEventClock clock;
};

std::string_view journalBytesView(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

QString journalEntityName(JournalFactKind kind)
{
    return (kind == JournalFactKind::review ? PersistedReviewEventRecord::entityName
                                            : PersistedPracticeAttemptRecord::entityName)
        .toString();
}

// The scope's records of one journal class: identity, stored time and whether an envelope is stored,
// without reading payloads or envelopes. Streamed rather than collected as values first: the journal
// is the store's largest table.
void collectJournalFacts(store::ModelContext &context, const QString &scope, JournalFactKind kind,
                         std::vector<JournalFact> &facts)
{
    const std::string sql = stagingSql({"SELECT \"_pk\", \"id\", \"occurredAt\", \"transportEnvelopeData\" IS NOT NULL FROM \"",
                                        journalEntityName(kind).toStdString(), "\" WHERE \"scopeId\" = ?1"});
    context.selectEach(sql, {store::Value(scope)}, 4, [&](const store::SelectedRow &row) {
        const std::optional<std::int64_t> pk = row.integer(0);
        const std::optional<QUuid> id = row.uuid(1);
        const std::optional<std::int64_t> at = row.integer(2);
        if (!pk || !id || !at)
            return; // a required column is never absent in a saved row
        facts.push_back({kind, *pk, *id, store::Instant(std::chrono::microseconds(*at)), row.integer(3).value_or(0) != 0});
    });
}

// The event ids that have a learning-outbox row under this scope's event key, read once instead of one
// count per record. Keys are compared as texts: only "<scope>|<lower-case id>" is a record's key.
QSet<QUuid> stagedEventIds(store::ModelContext &context, const QString &scope)
{
    const QString prefix = scope + QLatin1Char('|');
    const QString upperBound = scope + QLatin1Char('}'); // the character after "|"
    QSet<QUuid> ids;
    const std::string sql = "SELECT \"scopedEventKey\" FROM \"PersistedLearningOutboxEntry\" "
                            "WHERE \"scopedEventKey\" >= ?1 AND \"scopedEventKey\" < ?2";
    for (const auto &row : context.select(sql, {store::Value(prefix), store::Value(upperBound)},
                                          {store::PropertyType::text})) {
        const auto *key = row[0].getIf<QString>();
        if (!key || !key->startsWith(prefix))
            continue;
        const QStringView suffix = QStringView(*key).mid(prefix.size());
        const auto id = parseUuidText(suffix);
        if (id && suffix == uuidLowerText(*id))
            ids.insert(*id);
    }
    return ids;
}

// Stored time in whole milliseconds since 1970, truncated toward zero; nothing before 1970 counts.
std::int64_t legacyPhysicalMillis(store::Instant occurredAt)
{
    const std::int64_t millis = occurredAt.time_since_epoch().count() / 1000;
    return millis < 1 ? 0 : millis;
}

LearningEventClock nextLegacyClock(const LearningEventClock &state, std::int64_t physical)
{
    if (physical > state.physicalMillis)
        return {physical, 0};
    if (state.logicalCounter == LearningEventClock::maxLogicalCounter)
        return {state.physicalMillis + 1, 0};
    return {state.physicalMillis, state.logicalCounter + 1};
}

// The highest sequence number and clock already stored for the legacy device in the scope's journal.
// Read only when some record holds an envelope; a stored envelope that is not JSON is passed over here
// (it is refused where it is reused).
struct LegacyHighWater {
    std::int64_t deviceSeq = 0;
    LearningEventClock clock;
};

LegacyHighWater legacyHighWater(store::ModelContext &context, const QString &scope, const QUuid &installation)
{
    using T = store::PropertyType;
    static const std::string envelopes =
        R"(SELECT CAST("transportEnvelopeData" AS TEXT) AS e FROM "PersistedReviewEventRecord"
             WHERE "scopeId" = ?1 AND "transportEnvelopeData" IS NOT NULL
           UNION ALL
           SELECT CAST("transportEnvelopeData" AS TEXT) AS e FROM "PersistedPracticeAttemptRecord"
             WHERE "scopeId" = ?1 AND "transportEnvelopeData" IS NOT NULL)";
    static const std::string legacy = stagingSql(
        {"FROM (", envelopes, R"() WHERE json_valid(e) AND lower(json_extract(e, '$.deviceInstallationId')) = ?2)"});
    static const std::string highestSeq = stagingSql({"SELECT max(json_extract(e, '$.deviceSeq')) ", legacy});
    static const std::string highestClock = stagingSql(
        {"SELECT json_extract(e, '$.eventClock.physicalMillis') AS p, json_extract(e, '$.eventClock.logicalCounter') AS c ",
         legacy, " ORDER BY p DESC, c DESC LIMIT 1"});
    const std::vector<store::Value> parameters{store::Value(scope), store::Value(uuidLowerText(installation))};
    LegacyHighWater high;
    for (const auto &row : context.select(highestSeq, parameters, {T::int64}))
        if (const auto *seq = row[0].getIf<std::int64_t>())
            high.deviceSeq = *seq;
    for (const auto &row : context.select(highestClock, parameters, {T::int64, T::int64})) {
        const auto *physical = row[0].getIf<std::int64_t>();
        const auto *counter = row[1].getIf<std::int64_t>();
        if (physical && counter && *counter >= 0 && *counter <= std::int64_t(LearningEventClock::maxLogicalCounter))
            high.clock = {*physical, std::uint32_t(*counter)};
    }
    return high;
}

template <typename Event>
Event decodeJournalPayload(const QByteArray &payload)
{
    return ReleaseContractJSON::makeDecoder().decode<Event>(journalBytesView(payload));
}

LearningEventEnvelope buildLegacyEnvelope(JournalFactKind kind, const QByteArray &payload, const QString &scope,
                                          const QUuid &installation, const JournalCandidate &candidate)
{
    static const QTimeZone utc = QTimeZone::utc();
    LearningEnvelopeStamp stamp;
    stamp.deviceInstallationID = installation;
    stamp.clock = {candidate.position + 1, candidate.clock};
    const auto mutation = [&](const QUuid &eventId) {
        return deterministicUUID(QStringLiteral("legacy-mutation|") + scope + QLatin1Char('|') + uuidUpperText(eventId));
    };
    if (kind == JournalFactKind::review) {
        const auto event = decodeJournalPayload<ReviewEvent>(payload);
        stamp.clientMutationID = mutation(event.id);
        // Named after the staging calendar: "UTC", the zone of the calendar day too.
        return LearningOutboxEnvelopes::review(event, stamp, std::nullopt, utc);
    }
    const auto attempt = decodeJournalPayload<PracticeAttempt>(payload);
    stamp.clientMutationID = mutation(attempt.id);
    return LearningOutboxEnvelopes::practice(attempt, stamp, utc);
}

// The stored bytes of one journal record that its staging reads.
struct JournalStoredRow {
    std::int64_t version = 0;
    QByteArray payload;
    std::optional<QByteArray> envelope;
};

// One record's envelope as a worker builds it: the bytes to store, or why there are none.
struct JournalEnvelopeWork {
    const JournalFact *fact = nullptr;
    const JournalCandidate *candidate = nullptr;
    const JournalStoredRow *stored = nullptr;
    QByteArray bytes;
    QUuid clientMutationId;
    QString eventKey; // its outbox row's key, made here rather than on the staging thread
    std::optional<QString> unreadablePayload;
    std::exception_ptr failure;
};

void buildJournalEnvelope(JournalEnvelopeWork &work, const QString &scope, const QUuid &installation)
{
    try {
        std::optional<LearningEventEnvelope> built;
        if (!work.stored->envelope) {
            try {
                built = buildLegacyEnvelope(work.fact->kind, work.stored->payload, scope, installation, *work.candidate);
            } catch (const DecodingError &error) {
                work.unreadablePayload = QString::fromUtf8(error.what());
                return;
            }
        }
        const LearningEventEnvelope envelope = work.stored->envelope
            ? SyncJSON::decoder().decode<LearningEventEnvelope>(journalBytesView(*work.stored->envelope))
            : std::move(*built);
        work.bytes = QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
        work.clientMutationId = envelope.clientMutationID;
        work.eventKey = ScopedKeys::scopedEventKey(scope, work.fact->id);
    } catch (...) {
        work.failure = std::current_exception(); // raised in the record's turn, on the staging thread
    }
}

// The payload and stored envelope of the batch's records of one class, read in one statement without
// loading their records. A batch whose rows lie close together (a journal stored in time order) is read
// as one range of rows, passing over the few others in it, rather than looked up row by row.
void readJournalRows(store::ModelContext &context, JournalFactKind kind, const std::vector<JournalFact> &facts,
                     const std::vector<JournalCandidate> &batch, std::vector<JournalStoredRow> &stored)
{
    QHash<std::int64_t, std::size_t> places;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const JournalFact &fact = facts[batch[i].fact];
        if (fact.kind != kind)
            continue;
        lowest = places.isEmpty() ? fact.row : std::min(lowest, fact.row);
        highest = places.isEmpty() ? fact.row : std::max(highest, fact.row);
        places.insert(fact.row, i);
    }
    if (places.isEmpty())
        return;
    const std::string columns = "SELECT \"_pk\", \"_version\", \"payloadData\", \"transportEnvelopeData\" FROM \"";
    const std::string table = journalEntityName(kind).toStdString();
    std::string sql;
    std::vector<store::Value> parameters;
    if (highest - lowest < 2 * std::int64_t(places.size())) {
        sql = stagingSql({columns, table, "\" WHERE \"_pk\" BETWEEN ?1 AND ?2"});
        parameters = {store::Value(lowest), store::Value(highest)};
    } else {
        std::string rows = "[";
        for (auto place = places.constBegin(); place != places.constEnd(); ++place) {
            if (rows.size() > 1)
                rows += ',';
            rows += std::to_string(place.key());
        }
        rows += ']';
        sql = stagingSql({columns, table, "\" WHERE \"_pk\" IN (SELECT value FROM json_each(?1))"});
        parameters = {store::Value(QString::fromStdString(rows))};
    }
    std::size_t found = 0;
    context.selectEach(sql, parameters, 4, [&](const store::SelectedRow &row) {
        const auto place = places.constFind(row.integer(0).value_or(0));
        if (place == places.constEnd())
            return;
        JournalStoredRow &read = stored[*place];
        read.version = row.integer(1).value_or(0);
        read.payload = row.bytes(2).toByteArray();
        if (const auto envelope = row.presentBytes(3))
            read.envelope = envelope->toByteArray();
        ++found;
    });
    if (found != std::size_t(places.size()))
        throw store::ObjectStoreError(store::ObjectStoreError::Code::fetchFailed,
                                      journalEntityName(kind) + QStringLiteral(" row vanished while it was staged"));
}

// Writes a record's envelope through the context's record of the row when it holds one (so that the
// record moves on with it), else in one statement checked against the version read. `entities` are
// the two journal classes' entity indexes, review first.
void writeJournalEnvelope(store::ModelContext &context, const std::array<int, 2> &entities, const JournalEnvelopeWork &work)
{
    static const QString envelopeProperty = QStringLiteral("transportEnvelopeData");
    const int entity = entities[work.fact->kind == JournalFactKind::review ? 0 : 1];
    context.update({{entity, work.fact->row}, work.stored->version, {}}, {{envelopeProperty, store::Value(work.bytes)}});
}

// The batch's envelopes, a table at a time, in one UPDATE per run of neighbouring rows instead of a
// statement per row, which costs about as much again as the row's own write. The run's envelopes are
// one bound buffer; a second one holds, for every row number from the run's first to its last, a
// fixed-width entry of decimal digits (offset and length in the first buffer, the version read), so
// the statement finds a row's entry by arithmetic on its row number (a blob's substr is indexed in
// bytes, a text's is not). Rows in the run's range that are not the batch's (another scope's, one
// already staged, one left out) have version -1 and are not written. Every written row is checked
// against the version read: one changed or gone since fails with `conflict`. Records the context holds
// re-read their rows. A run of only a few rows goes row by row.
class JournalEnvelopeWrites {
public:
    explicit JournalEnvelopeWrites(store::ModelContext &context)
        : m_context(context),
          m_entities{context.schema()->requireEntity(journalEntityName(JournalFactKind::review)).index,
                     context.schema()->requireEntity(journalEntityName(JournalFactKind::practice)).index}
    {
    }

    void add(const JournalEnvelopeWork &work) { m_works[work.fact->kind == JournalFactKind::review ? 0 : 1].push_back(&work); }

    void write()
    {
        for (std::size_t table = 0; table < m_works.size(); ++table) {
            std::vector<const JournalEnvelopeWork *> &works = m_works[table];
            std::sort(works.begin(), works.end(),
                      [](const JournalEnvelopeWork *a, const JournalEnvelopeWork *b) { return a->fact->row < b->fact->row; });
            std::size_t first = 0;
            while (first < works.size()) {
                std::size_t end = first + 1;
                qsizetype bytes = works[first]->bytes.size();
                while (end < works.size() && works[end]->fact->row - works[first]->fact->row < maxSpan && bytes < maxBytes)
                    bytes += works[end++]->bytes.size();
                writeRun(table, works.data() + first, works.data() + end);
                first = end;
            }
            works.clear();
        }
    }

private:
    static constexpr std::int64_t maxSpan = 8192; // row numbers per run: its entries stay within 320 KiB
    static constexpr qsizetype maxBytes = 4 << 20;
    // Below it, preparing the run's statement costs more than the rows' own statements.
    static constexpr std::ptrdiff_t fewestForOneStatement = 4;
    // Offset 10 digits, length 10, version 20: the widths the statement's substr calls read.
    static constexpr int entryWidth = 40;

    void writeRun(std::size_t table, const JournalEnvelopeWork *const *begin, const JournalEnvelopeWork *const *end)
    {
        if (end - begin < fewestForOneStatement) {
            for (auto work = begin; work != end; ++work)
                writeJournalEnvelope(m_context, m_entities, **work);
            return;
        }
        const std::int64_t lowest = (*begin)->fact->row;
        const std::int64_t highest = (*(end - 1))->fact->row;
        QByteArray envelopes;
        qsizetype size = 0;
        for (auto work = begin; work != end; ++work)
            size += (*work)->bytes.size();
        envelopes.reserve(size);
        QByteArray entries;
        entries.reserve(qsizetype(highest - lowest + 1) * entryWidth);
        std::int64_t row = lowest;
        for (auto work = begin; work != end; ++work) {
            for (; row < (*work)->fact->row; ++row)
                appendEntry(entries, 0, 0, -1);
            appendEntry(entries, envelopes.size() + 1, (*work)->bytes.size(), (*work)->stored->version);
            envelopes += (*work)->bytes;
            ++row;
        }
        static const QString sql = QStringLiteral(
            "UPDATE {@table} SET "
            "{transportEnvelopeData} = substr(?1, CAST(substr(?2, ({@row} - ?3) * 40 + 1, 10) AS INTEGER), "
            "CAST(substr(?2, ({@row} - ?3) * 40 + 11, 10) AS INTEGER)), "
            "{@version} = {@version} + 1 "
            "WHERE {@row} BETWEEN ?3 AND ?4 AND {@version} = CAST(substr(?2, ({@row} - ?3) * 40 + 21, 20) AS INTEGER)");
        const QString entity = journalEntityName(table == 0 ? JournalFactKind::review : JournalFactKind::practice);
        const std::int64_t changed = m_context.execute(
            {entity, sql, {store::Value(envelopes), store::Value(entries), store::Value(lowest), store::Value(highest)}});
        if (changed != std::int64_t(end - begin))
            throw store::ObjectStoreError(store::ObjectStoreError::Code::conflict,
                                          QStringLiteral("a %1 row was changed or deleted after it was read").arg(entity));
    }

    // The entry as "%010lld%010lld%020lld" writes it (each value fits its width), without a format
    // parse per row: a million rows spent a twentieth of their writing there.
    static void appendEntry(QByteArray &entries, qsizetype offset, qsizetype length, std::int64_t version)
    {
        const qsizetype at = entries.size();
        entries.resize(at + entryWidth);
        char *entry = entries.data() + at;
        writeDigits(entry, 10, offset);
        writeDigits(entry + 10, 10, length);
        writeDigits(entry + 20, 20, version);
    }

    // `value` right-aligned in `width` characters, zero-padded, a minus sign first when negative.
    static void writeDigits(char *out, int width, std::int64_t value)
    {
        std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
        for (int i = width - 1; i >= 0; --i) {
            out[i] = char('0' + magnitude % 10);
            magnitude /= 10;
        }
        if (value < 0)
            out[0] = '-';
    }

    store::ModelContext &m_context;
    std::array<int, 2> m_entities;
    std::array<std::vector<const JournalEnvelopeWork *>, 2> m_works;
};

// One batch on its way: its records' stored bytes, read on the staging thread, and their envelopes,
// built on the pool's threads while the staging thread writes the batch before it. The envelopes touch
// nothing but their own record's bytes. Leaving the batch waits for its builds, so that no pool thread
// outlives the bytes it reads, also when the staging stops with an error.
struct JournalBatchInFlight {
    std::vector<JournalCandidate> batch;
    std::vector<JournalStoredRow> stored;
    std::vector<JournalEnvelopeWork> works;
    QFuture<void> built;

    JournalBatchInFlight() = default;
    JournalBatchInFlight(const JournalBatchInFlight &) = delete;
    JournalBatchInFlight &operator=(const JournalBatchInFlight &) = delete;
    ~JournalBatchInFlight() { built.waitForFinished(); }
};

// Reads the batch's records and starts building their envelopes. Throws the store's error of the read.
std::unique_ptr<JournalBatchInFlight> startJournalBatch(store::ModelContext &context, const QString &scope,
                                                        const QUuid &installation,
                                                        const std::vector<JournalFact> &facts,
                                                        std::vector<JournalCandidate> batch)
{
    auto flight = std::make_unique<JournalBatchInFlight>();
    flight->batch = std::move(batch);
    flight->stored.resize(flight->batch.size());
    readJournalRows(context, JournalFactKind::review, facts, flight->batch, flight->stored);
    readJournalRows(context, JournalFactKind::practice, facts, flight->batch, flight->stored);
    flight->works.reserve(flight->batch.size());
    for (std::size_t i = 0; i < flight->batch.size(); ++i)
        flight->works.push_back(
            {&facts[flight->batch[i].fact], &flight->batch[i], &flight->stored[i], {}, {}, {}, std::nullopt, nullptr});
    flight->built = QtConcurrent::map(flight->works, [scope, installation](JournalEnvelopeWork &work) {
        buildJournalEnvelope(work, scope, installation);
    });
    return flight;
}

// The learning-outbox rows of a batch, written as values from one record that each row fills again:
// the pass never reads a row back as a record, and a large batch keeps no record per row. The first row
// takes its shape from initLearningOutboxEntry; later rows change only what differs between rows. A
// fill beside the store takes each row as its values, a copy of the first row's with those changed.
class LearningOutboxRows {
public:
    LearningOutboxRows(store::ModelContext &context, QString scope, store::TableFillBeside *fill)
        : m_context(context), m_scope(std::move(scope)), m_fill(fill)
    {
    }

    void insert(const JournalFact &fact, const JournalEnvelopeWork &work)
    {
        if (!m_row) {
            m_row = initLearningOutboxEntry(m_context.schema(), m_scope, fact.id, work.clientMutationId, work.bytes,
                                            store::dateTimeFromInstant(fact.occurredAt))
                        .record();
            m_columns = {property(Property::scopedEventKey), property(Property::eventId),
                         property(Property::clientMutationId), property(Property::envelopeData),
                         property(Property::enqueuedAt)};
            if (m_fill) {
                const store::Entity &entity = m_row.entity();
                for (int c = 0; c < entity.columnCount(); ++c)
                    m_values.push_back(m_row.value(entity.propertyOfColumn[std::size_t(c)]));
                const auto column = [&](int property) { return entity.columnOfProperty[std::size_t(property)]; };
                m_columns = {column(m_columns.eventKey), column(m_columns.eventId), column(m_columns.clientMutationId),
                             column(m_columns.envelope), column(m_columns.enqueuedAt)};
            }
        } else if (!m_fill) {
            m_row.set(m_columns.eventKey, store::Value(work.eventKey));
            m_row.set(m_columns.eventId, store::Value(fact.id));
            m_row.set(m_columns.clientMutationId, store::Value(work.clientMutationId));
            m_row.set(m_columns.envelope, store::Value(work.bytes));
        }
        if (m_fill) {
            std::vector<store::Value> values = m_values;
            values[std::size_t(m_columns.eventKey)] = store::Value(work.eventKey);
            values[std::size_t(m_columns.eventId)] = store::Value(fact.id);
            values[std::size_t(m_columns.clientMutationId)] = store::Value(work.clientMutationId);
            values[std::size_t(m_columns.envelope)] = store::Value(work.bytes);
            // Queued when it happened, to the microsecond the journal stores.
            values[std::size_t(m_columns.enqueuedAt)] = store::Value(fact.occurredAt);
            m_fill->addValues(std::move(values));
            return;
        }
        // Queued when it happened, to the microsecond the journal stores.
        m_row.set(m_columns.enqueuedAt, store::Value(fact.occurredAt));
        m_context.insertValues(m_row);
    }

private:
    using Property = PersistedLearningOutboxEntry::Property;

    int property(Property which) const
    {
        return m_row.entity().propertyIndex(PersistedLearningOutboxEntry::propertyName(which));
    }

    // The properties that differ between rows; with a fill, their columns.
    struct Columns {
        int eventKey = -1;
        int eventId = -1;
        int clientMutationId = -1;
        int envelope = -1;
        int enqueuedAt = -1;
    };

    store::ModelContext &m_context;
    QString m_scope;
    store::TableFillBeside *m_fill;
    store::Record m_row;
    Columns m_columns;
    std::vector<store::Value> m_values; // the first row's, a column each, for a fill
};

// Writes one built batch: the records' envelopes (a record's own stored one when it holds one, written
// back as the contract encodes it), and an outbox row for each event not staged yet, in the records'
// order. A record whose payload does not read is left as it is, out of the outbox; returns how many
// were. A stored envelope that does not read throws.
int writeJournalBatch(store::ModelContext &context, const QString &scope, JournalBatchInFlight &flight,
                      QSet<QUuid> &staged, store::TableFillBeside *outboxFill)
{
    flight.built.waitForFinished();
    LearningOutboxRows outbox(context, scope, outboxFill);
    JournalEnvelopeWrites envelopes(context);
    int leftOut = 0;
    for (const JournalEnvelopeWork &work : flight.works) {
        const JournalFact &fact = *work.fact;
        if (work.failure)
            std::rethrow_exception(work.failure);
        if (work.unreadablePayload) {
            // One record an earlier version wrote badly must not keep the whole library from opening: it
            // stays as it is, unstaged, and is tried again at the next open.
            qCWarning(legacyImportLog) << (fact.kind == JournalFactKind::review ? "review event" : "practice attempt")
                                       << uuidLowerText(fact.id) << "of" << scope
                                       << "has a payload that does not read; it is not staged:" << *work.unreadablePayload;
            ++leftOut;
            continue;
        }
        envelopes.add(work);
        // One look-up: an event already in the set is staged, one that joins it is not yet.
        const qsizetype stagedBefore = staged.size();
        staged.insert(fact.id);
        if (staged.size() == stagedBefore)
            continue;
        outbox.insert(fact, work);
    }
    envelopes.write();
    return leftOut;
}

} // namespace

int stageLearningJournal(store::ModelContext &context, const QString &scope, int batchSize,
                         store::TableFillBeside *outboxFill, const std::function<void(double)> &advanced)
{
    const std::size_t perSave = std::size_t(std::max(batchSize, 1));

    // 1. - 3. The scope's journal in time order, equal times by the lower-case id text.
    std::vector<JournalFact> facts;
    collectJournalFacts(context, scope, JournalFactKind::review, facts);
    collectJournalFacts(context, scope, JournalFactKind::practice, facts);
    if (facts.empty())
        return 0;
    std::stable_sort(facts.begin(), facts.end(), [](const JournalFact &a, const JournalFact &b) {
        if (a.occurredAt != b.occurredAt)
            return a.occurredAt < b.occurredAt;
        return compareUUIDBytes(a.id, b.id) < 0; // byte order is the order of the lower-case text
    });

    // 4. - 5. Every record advances the clock and the position; staged ones are passed over.
    const QUuid installation = deterministicUUID(QStringLiteral("legacy-learning|") + scope);
    QSet<QUuid> staged = stagedEventIds(context, scope);
    staged.reserve(staged.size() + qsizetype(facts.size())); // each staged record joins it
    std::vector<JournalCandidate> candidates;
    LearningEventClock clock;
    bool anyEnvelope = false;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const JournalFact &fact = facts[i];
        clock = nextLegacyClock(clock, legacyPhysicalMillis(fact.occurredAt));
        anyEnvelope = anyEnvelope || fact.hasEnvelope;
        if (fact.hasEnvelope && staged.contains(fact.id))
            continue;
        candidates.push_back({i, std::int64_t(i), clock});
    }
    if (candidates.empty())
        return 0;

    // Records that joined an already staged scope can sort before staged ones, and their places would
    // repeat sequence numbers and clocks the legacy device already sent. A new envelope therefore takes
    // its place's numbers only while they lie above everything issued before it, and otherwise the next
    // numbers above. A first run, and a run resumed after an interrupted one, issue the places' numbers.
    if (anyEnvelope) {
        const LegacyHighWater high = legacyHighWater(context, scope, installation);
        std::int64_t lastSeq = high.deviceSeq;
        LearningEventClock lastClock = high.clock;
        for (auto &candidate : candidates) {
            if (facts[candidate.fact].hasEnvelope)
                continue; // its stored envelope is reused as it is
            if (candidate.position + 1 <= lastSeq || candidate.clock <= lastClock) {
                candidate.position = std::max(candidate.position, lastSeq);
                if (candidate.clock <= lastClock)
                    candidate.clock = nextLegacyClock(lastClock, candidate.clock.physicalMillis);
            }
            lastSeq = candidate.position + 1;
            lastClock = candidate.clock;
        }
    }

    // 6. - 7. One save per batch, so that an interrupted pass resumes after the last saved one; on a
    // disposable copy, which an interrupted upgrade starts over, the whole journal is one unit of work
    // that the caller saves: each page of the outbox's randomly keyed index is then written once rather
    // than at every batch. The next batch is read and its envelopes are being built while this one is
    // written.
    const bool savesPerBatch = !context.isOnDisposableStore();
    int leftOut = 0;
    const auto batchFrom = [&](std::size_t from) {
        const std::size_t to = std::min(candidates.size(), from + perSave);
        return std::vector<JournalCandidate>(candidates.begin() + std::ptrdiff_t(from),
                                             candidates.begin() + std::ptrdiff_t(to));
    };
    std::unique_ptr<JournalBatchInFlight> current = startJournalBatch(context, scope, installation, facts, batchFrom(0));
    for (std::size_t from = 0; from < candidates.size(); from += perSave) {
        std::unique_ptr<JournalBatchInFlight> next;
        if (from + perSave < candidates.size())
            next = startJournalBatch(context, scope, installation, facts, batchFrom(from + perSave));
        leftOut += writeJournalBatch(context, scope, *current, staged, outboxFill);
        if (savesPerBatch)
            context.save();
        if (advanced)
            advanced(double(std::min(candidates.size(), from + perSave)) / double(candidates.size()));
        current = std::move(next);
    }
    return leftOut;
}

} // namespace tavrel::legacy
