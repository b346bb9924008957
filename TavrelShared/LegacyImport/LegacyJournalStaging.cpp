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
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Study/ReviewRecords.h"
#include "Sync/Outbox/LearningOutbox.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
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
// without reading payloads or envelopes.
void collectJournalFacts(store::ModelContext &context, const QString &scope, JournalFactKind kind,
                         std::vector<JournalFact> &facts)
{
    using T = store::PropertyType;
    const std::string sql = stagingSql({"SELECT \"_pk\", \"id\", \"occurredAt\", \"transportEnvelopeData\" IS NOT NULL FROM \"",
                                        journalEntityName(kind).toStdString(), "\" WHERE \"scopeId\" = ?1"});
    for (const auto &row : context.select(sql, {store::Value(scope)}, {T::int64, T::uuid, T::instant, T::boolean})) {
        const auto *pk = row[0].getIf<std::int64_t>();
        const auto *id = row[1].getIf<QUuid>();
        const auto *at = row[2].getIf<store::Instant>();
        if (!pk || !id || !at)
            continue; // a required column is never absent in a saved row
        const auto *envelope = row[3].getIf<bool>();
        facts.push_back({kind, *pk, *id, *at, envelope && *envelope});
    }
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

// False when the record's payload does not read: it is left as it is, out of the outbox.
template <typename Record>
bool stageJournalCandidate(store::ModelContext &context, const QString &scope, const QUuid &installation,
                           const JournalFact &fact, const JournalCandidate &candidate, QSet<QUuid> &staged)
{
    Record record(stagingRecord(context, Record::entityName, fact.row));
    const auto stored = record.transportEnvelopeData();
    std::optional<LearningEventEnvelope> built;
    if (!stored) {
        // One record an earlier version wrote badly must not keep the whole library from opening: it
        // stays as it is, unstaged, and is tried again at the next open.
        try {
            built = buildLegacyEnvelope(fact.kind, record.payloadData(), scope, installation, candidate);
        } catch (const DecodingError &error) {
            qCWarning(legacyImportLog) << (fact.kind == JournalFactKind::review ? "review event" : "practice attempt")
                                       << uuidLowerText(fact.id) << "of" << scope
                                       << "has a payload that does not read; it is not staged:" << error.what();
            return false;
        }
    }
    const LearningEventEnvelope envelope =
        stored ? SyncJSON::decoder().decode<LearningEventEnvelope>(journalBytesView(*stored)) : std::move(*built);
    const QByteArray bytes = QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
    record.setTransportEnvelopeData(bytes);
    if (staged.contains(fact.id))
        return true;
    auto row = initLearningOutboxEntry(context.schema(), scope, fact.id, envelope.clientMutationID, bytes,
                                       store::dateTimeFromInstant(fact.occurredAt));
    // Queued when it happened, to the microsecond the journal stores.
    store::Record entry = row.record();
    entry.set(PersistedLearningOutboxEntry::propertyName(PersistedLearningOutboxEntry::Property::enqueuedAt),
              store::Value(fact.occurredAt));
    context.insert(entry);
    staged.insert(fact.id);
    return true;
}

} // namespace

int stageLearningJournal(store::ModelContext &context, const QString &scope, int batchSize)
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

    // 6. - 7. One save per batch.
    int leftOut = 0;
    for (std::size_t from = 0; from < candidates.size(); from += perSave) {
        const std::size_t to = std::min(candidates.size(), from + perSave);
        for (std::size_t c = from; c < to; ++c) {
            const JournalFact &fact = facts[candidates[c].fact];
            const bool done = fact.kind == JournalFactKind::review
                ? stageJournalCandidate<PersistedReviewEventRecord>(context, scope, installation, fact, candidates[c],
                                                                    staged)
                : stageJournalCandidate<PersistedPracticeAttemptRecord>(context, scope, installation, fact,
                                                                        candidates[c], staged);
            leftOut += done ? 0 : 1;
        }
        context.save();
    }
    return leftOut;
}

} // namespace tavrel::legacy
