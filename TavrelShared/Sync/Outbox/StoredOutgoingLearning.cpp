/*
 * Pending outbox rows are those without a terminal code; a refusal writes a code that parks the
 * row, and two repair passes each pick up one such code, rewrite the envelope and clear it again.
 * Applying the push results is what parks, deletes or re-stamps rows, so it decides what the
 * repair passes later find. All re-stamping shares the scope's clock row, whose sequence and
 * hybrid clock only move forward under one installation identity. Whenever an envelope gets a new
 * stamp, the outbox row and the event's journal record receive the same bytes. The writing entry
 * points hold a rollback guard and save once at their end.
 */
#include "Sync/Outbox/StoredOutgoingLearning.h"

#include "LearningHistory/InstallationClock.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/Scope/StoredSyncScope.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <set>
#include <string_view>
#include <tuple>

namespace tavrel {

using namespace persistence;

namespace {

using LearningOutboxRow = PersistedLearningOutboxEntry;

constexpr std::int64_t largestLogicalCounter = LearningEventClock::maxLogicalCounter;

// Moves the hybrid clock (physical, logical) past its last value, to `at` when that is later; false
// when it has no later value to give.
bool advanceClock(std::int64_t &physical, std::int64_t &logical, std::int64_t at)
{
    // Three cases: from (100, 5) a time of 250 gives (250, 0), a time of 90 gives (100, 6), and
    // with the logical part at its largest value the same time of 90 gives (101, 0). The pair
    // therefore grows strictly even while the wall clock stands still or runs backwards.
    if (at > physical) {
        physical = at;
        logical = 0;
    } else if (logical == largestLogicalCounter) {
        // Incrementing past the largest 64-bit value would be undefined behaviour. Both values are
        // untouched when false is returned, so the caller can still store them as the last ones
        // issued.
        if (physical == std::numeric_limits<std::int64_t>::max())
            return false;
        ++physical;
        logical = 0;
    } else {
        ++logical;
    }
    return true;
}

// Re-stamping stops once the clock's sequence is here: the next number would pass 2^53 - 1.
constexpr std::int64_t lastSequenceBeforeCeiling = InstallationClock::maximumDeviceSeq - 1;

std::string_view learningEnvelopeText(const QByteArray &bytes)
{
    // A view into the byte array's own buffer, valid only while that array lives. In the decode
    // call below the temporary lasts until the end of the full expression, which is long enough.
    return {bytes.constData(), std::size_t(bytes.size())};
}

// The stored envelope as the sync decoder reads and validates it; none when it does not.
std::optional<LearningEventEnvelope> decodedLearningEnvelope(const LearningOutboxRow &row)
{
    try {
        return SyncJSON::decoder().decode<LearningEventEnvelope>(learningEnvelopeText(row.envelopeData()));
    } catch (const Error &) {
        // An unreadable envelope is reported as absent, so one bad row is passed over instead of
        // failing a whole batch or pass.
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

QByteArray encodedLearningEnvelope(const LearningEventEnvelope &envelope)
{
    return QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
}

std::int64_t clampedLogicalCounter(std::int64_t stored)
{
    // advanceClock tests the logical part for equality with its largest value, so a stored number
    // above that would slip past the test and keep growing. A stored -3 becomes 0.
    return std::clamp<std::int64_t>(stored, 0, largestLogicalCounter);
}

// Rolls the context back when the operation leaves its scope by a throw.
class LearningUnitRollback {
public:
    // Declare this before the first change of an operation: only what happens during its lifetime
    // is covered. A normal return, early ones included, rolls nothing back.
    explicit LearningUnitRollback(store::ModelContext &context) : m_context(context) {}
    LearningUnitRollback(const LearningUnitRollback &) = delete;
    LearningUnitRollback &operator=(const LearningUnitRollback &) = delete;
    ~LearningUnitRollback()
    {
        // Comparing with the count taken at construction, not with zero, keeps the guard right
        // when the operation itself runs while another exception is already unwinding.
        if (std::uncaught_exceptions() > m_exceptions)
            m_context.rollback();
    }

private:
    store::ModelContext &m_context;
    int m_exceptions = std::uncaught_exceptions();
};

} // namespace

// Pairs a row with its decoded envelope, so that events can be sorted by their old stamps and then
// written back to the row they came from.
struct StoredOutgoingLearning::Parked {
    LearningOutboxRow row;
    LearningEventEnvelope envelope;
};

StoredOutgoingLearning::StoredOutgoingLearning(store::ModelContext context, const SelectedScope &scope,
                                               const InstallationIdentity &identity, Clock now,
                                               S3PersistenceFaultHook faultHook)
    : m_context(std::move(context))
    , m_scope(scope)
    , m_identity(identity)
    , m_now(std::move(now))
    , m_faultHook(std::move(faultHook))
{
}

// A missing terminal code does not mean "any code": it selects the rows whose code is null, the
// pending ones. Without enqueue order the result has no defined order, and the caller has to sort
// it.
std::vector<LearningOutboxRow> StoredOutgoingLearning::rows(const QString &scope,
                                                            const std::optional<QString> &terminalCode,
                                                      bool inEnqueueOrder, std::optional<int> limit)
{
    using P = LearningOutboxRow::Property;
    store::Predicate predicate = where<LearningOutboxRow>(P::scopeId, scope);
    if (terminalCode)
        predicate = predicate && where<LearningOutboxRow>(P::terminalCode, *terminalCode);
    else
        predicate = predicate && store::Predicate::isNull(LearningOutboxRow::propertyName(P::terminalCode));
    std::vector<store::SortKey> order;
    if (inEnqueueOrder)
        order.push_back({LearningOutboxRow::propertyName(LearningOutboxRow::Property::enqueuedAt)});
    return fetchAll<LearningOutboxRow>(m_context, std::move(predicate), std::move(order), limit);
}

std::vector<LearningEventEnvelope> StoredOutgoingLearning::nextLearningBatch(std::int64_t limit)
{
    if (limit <= 0)
        return {};
    const QString scope = m_scope.selectedScopeId();
    std::vector<LearningOutboxRow> pending;
    try {
        // The limit is capped before it is narrowed to int; a 64-bit value beyond the int range
        // could otherwise turn into a small or negative one.
        pending = rows(scope, std::nullopt, true, int(std::min<std::int64_t>(limit, std::numeric_limits<int>::max())));
    } catch (const std::exception &) {
        return {};
    }
    std::vector<LearningEventEnvelope> batch;
    batch.reserve(pending.size());
    for (const LearningOutboxRow &row : pending) {
        if (auto envelope = decodedLearningEnvelope(row))
            batch.push_back(std::move(*envelope));
    }
    return batch;
}

void StoredOutgoingLearning::updateTransportEnvelope(const QString &scope, const QUuid &eventID, const QByteArray &data)
{
    // The event's kind is not known here, so all three journals are asked for the same scoped key,
    // and a journal without that key is left alone.
    const QString key = ScopedKeys::scopedKey(scope, eventID);
    // The journal type appears in no parameter and cannot be deduced, which is why the calls below
    // spell out the template operator.
    const auto update = [&]<typename Journal>() {
        try {
            if (Journal record = fetchFirst<Journal>(m_context, where<Journal>(Journal::Property::scopedKey, key)))
                record.setTransportEnvelopeData(data);
        } catch (const store::ObjectStoreError &) {
            // That kind's record stays as it was; the outbox row carries the new envelope.
        }
    };
    update.template operator()<PersistedReviewEventRecord>();
    update.template operator()<PersistedPracticeAttemptRecord>();
    update.template operator()<PersistedSchedulerPolicyEventRecord>();
}

std::optional<std::pair<QString, QUuid>>
StoredOutgoingLearning::learningSubjectEntity(const QString &scope, const LearningEventSubject &subject)
{
    // A deck event names the deck by its own id. Any other subject id is a memory unit id, matched
    // against the cards' memoryUnitId, and the answer then carries the card's id, because known
    // revisions are keyed by entity and not by memory unit.
    if (subject.type == LearningEventSubject::Type::deck) {
        const auto deck = fetchFirst<PersistedDeck>(
            m_context, where<PersistedDeck>(PersistedDeck::Property::scopeId, scope)
                           && where<PersistedDeck>(PersistedDeck::Property::id, subject.id));
        if (!deck)
            return std::nullopt;
        return std::pair{QStringLiteral("deck"), subject.id};
    }
    const auto card = fetchFirst<PersistedFlashcard>(
        m_context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
                       && where<PersistedFlashcard>(PersistedFlashcard::Property::memoryUnitId, subject.id));
    if (!card)
        return std::nullopt;
    return std::pair{QStringLiteral("card"), card.id()};
}

bool StoredOutgoingLearning::isKnownToServer(const QString &scope, const std::pair<QString, QUuid> &entity)
{
    // Only the existence of a known revision row counts, not which revision it holds.
    const QString key = ScopedKeys::scopedEntityKey(scope, entity.first, entity.second);
    return bool(fetchFirst<PersistedKnownRevision>(
        m_context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key)));
}

std::int64_t StoredOutgoingLearning::nowMillis() const
{
    // A wall clock set before 1970 counts as 0, so the clock comparisons and subtractions never
    // meet a negative time.
    const std::int64_t millis = m_now().toMSecsSinceEpoch();
    return millis < 1 ? 0 : millis;
}

void StoredOutgoingLearning::renewIdentity(PersistedInstallationClock &clock)
{
    // The hybrid clock values are deliberately not touched: checkLearningClocks restarts them from
    // zero itself, while resequenceInstallation goes on from the stored ones. With the sequence at
    // 0, the next event stamped gets number 1.
    const QUuid nonce = QUuid::createUuid();
    const QUuid installationID = m_identity.installationID(nonce);
    clock.setStoreInstanceNonce(nonce);
    clock.setInstallationId(installationID);
    clock.setDeviceSeq(0);
}

std::int64_t StoredOutgoingLearning::reconcileLearningOutbox()
{
    const QString scope = m_scope.selectedScopeId();
    LearningUnitRollback guard(m_context);
    // Read without inserting: a scope that has no sync state yet has no complete snapshot either.
    const auto state = scopeRow<PersistedSyncState>(m_context, scope);
    // Both the flag and a non-empty cursor are required, because this value permits deleting
    // events below. Anything less leaves an event without its card parked.
    const bool bootstrapped = state && state.bootstrapComplete() && state.cursor() && !state.cursor()->isEmpty();

    std::int64_t changed = 0;
    const QString parkedForSubject = QString::fromLatin1(SyncResultText::subjectNotFound);
    // Only the plain code is selected. An event refused again although its subject is known gets a
    // different code in applyLearningResults, so this pass does not send it round forever.
    for (LearningOutboxRow &row : rows(scope, parkedForSubject, true, std::nullopt)) {
        auto envelope = decodedLearningEnvelope(row);
        if (!envelope)
            continue;
        // A failed read of the subject fails the pass: read as "gone" it would delete the event.
        const auto entity = learningSubjectEntity(scope, envelope->subject);
        if (!entity) {
            // Only a memory unit's event can be deleted; an event about a missing deck stays
            // parked whatever the state of the snapshot.
            if (envelope->subject.type == LearningEventSubject::Type::memoryUnit && bootstrapped) {
                // The library is complete here, so the card will not come back.
                m_context.remove(row.record());
                ++changed;
            }
            continue;
        }
        if (!isKnownToServer(scope, *entity))
            continue;
        // The event id, sequence number and clock stay as they were; only the mutation id is new,
        // so the next push carries the event as a new mutation. Clearing the code is what makes
        // the row pending again.
        envelope->clientMutationID = QUuid::createUuid();
        const QByteArray data = encodedLearningEnvelope(*envelope);
        row.setClientMutationId(envelope->clientMutationID);
        row.setEnvelopeData(data);
        row.setTerminalCode(std::nullopt);
        ++changed;
    }
    // A pass that changed nothing does not save, so it does not commit unrelated pending changes
    // of the shared context either.
    if (changed > 0)
        store::saveOrRollBack(m_context);
    return changed;
}

std::int64_t StoredOutgoingLearning::checkLearningClocks()
{
    const QString scope = m_scope.selectedScopeId();
    std::vector<Parked> parked;
    const QString parkedForClockOrder = QString::fromLatin1(SyncResultText::deviceClockOrderViolation);
    for (LearningOutboxRow &row : rows(scope, parkedForClockOrder, true, std::nullopt)) {
        // The row is moved out of the fetched list only after its envelope decoded; an unreadable
        // row stays parked and is not counted in the result.
        if (auto envelope = decodedLearningEnvelope(row))
            parked.push_back({std::move(row), std::move(*envelope)});
    }
    if (parked.empty())
        return 0;

    LearningUnitRollback guard(m_context);
    auto clock = installationClockRow(m_context, scope);
    const std::int64_t now = nowMillis();
    std::int64_t physical = clock.hlcPhysicalMillis();
    std::int64_t logical = clampedLogicalCounter(clock.hlcLogicalCounter());
    // The first test keeps the difference positive. With now at 1,000,000,000, a clock at
    // 1,043,200,000 is exactly at the limit and is kept; one millisecond more renews the identity.
    if (physical > now && physical - now > clockAheadLimitMillis) {
        renewIdentity(clock);
        // The old values belong to the identity just given up. From zero, the first event below
        // takes the present time, as (now, 0), and the next one takes (now, 1).
        physical = 0;
        logical = 0;
    }

    // Old stamp order; events equal on all three keep their enqueued order.
    std::stable_sort(parked.begin(), parked.end(), [](const Parked &a, const Parked &b) {
        // The clock compares before the sequence number, so (500, 2) with number 9 goes before
        // (501, 0) with number 3.
        const auto keyOf = [](const LearningEventEnvelope &e) {
            return std::tuple{e.eventClock.physicalMillis, e.eventClock.logicalCounter, e.deviceSeq};
        };
        return keyOf(a.envelope) < keyOf(b.envelope);
    });

    // Read after the possible renewal above, so the events carry the identity that the clock row
    // will hold once saved.
    const QUuid installationID = clock.installationId();
    for (Parked &item : parked) {
        if (clock.deviceSeq() > lastSequenceBeforeCeiling)
            break; // this event and the rest stay parked
        // The clock advances before the sequence does, so a clock that cannot move uses up no
        // number.
        if (!advanceClock(physical, logical, now))
            break; // the clock has no later value to give
        clock.setDeviceSeq(clock.deviceSeq() + 1);

        const QUuid eventID = item.envelope.eventID;
        // The event id was copied just before, because the envelope is moved from here. An
        // encoding failure below is not caught, so it undoes the whole pass, including events
        // already re-stamped.
        LearningEventEnvelope stamped = std::move(item.envelope);
        stamped.clientMutationID = QUuid::createUuid();
        stamped.deviceInstallationID = installationID;
        stamped.deviceSeq = clock.deviceSeq();
        stamped.eventClock = {physical, std::uint32_t(logical)};
        const QByteArray data = encodedLearningEnvelope(stamped);
        item.row.setClientMutationId(stamped.clientMutationID);
        item.row.setEnvelopeData(data);
        item.row.setTerminalCode(std::nullopt);
        updateTransportEnvelope(scope, eventID, data);
    }
    // The clock parts were advanced in local variables and are written back once, also after an
    // early break, so the row holds the last value given to an event.
    clock.setHlcPhysicalMillis(physical);
    clock.setHlcLogicalCounter(logical);
    store::saveOrRollBack(m_context);
    return std::int64_t(parked.size());
}

// Makes unsaved changes only; applyLearningResults saves them together with the other results.
// Parked rows are not fetched, and pending rows of other installations keep their stamps.
void StoredOutgoingLearning::resequenceInstallation(const QString &scope, const QUuid &colliding)
{
    std::vector<Parked> pending;
    std::vector<LearningOutboxRow> fetched;
    try {
        fetched = rows(scope, std::nullopt, false, std::nullopt);
    } catch (const store::ObjectStoreError &) {
        return; // nothing re-stamped now; the next collision answer tries again
    }
    for (LearningOutboxRow &row : fetched) {
        auto envelope = decodedLearningEnvelope(row);
        if (envelope && envelope->deviceInstallationID == colliding)
            pending.push_back({std::move(row), std::move(*envelope)});
    }
    if (pending.empty())
        return;
    // The fetch had no order, so the old sequence numbers decide: events numbered 4, 7 and 9 keep
    // that order under their new, consecutive numbers.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Parked &a, const Parked &b) { return a.envelope.deviceSeq < b.envelope.deviceSeq; });

    auto clock = installationClockRow(m_context, scope);
    // A new identity is drawn only while the clock row still carries the colliding one; otherwise
    // every late collision answer would throw away a good identity and restart its sequence.
    if (clock.installationId() == colliding)
        renewIdentity(clock);
    // When the clock already moved on to another identity (replaced earlier), that one stays.
    const QUuid installationID = clock.installationId();
    std::int64_t physical = clock.hlcPhysicalMillis();
    std::int64_t logical = clampedLogicalCounter(clock.hlcLogicalCounter());
    const std::int64_t now = nowMillis();

    for (Parked &item : pending) {
        if (clock.deviceSeq() > lastSequenceBeforeCeiling)
            break; // no number is left to give: the rest stay as they are
        // The event's own time is respected when it lies ahead of the wall clock: with the stored
        // clock at 800, now at 700 and the event at 900, the new stamp is (900, 0).
        std::int64_t candidate = std::max(item.envelope.eventClock.physicalMillis, now);
        if (candidate < 1)
            candidate = 0;
        if (!advanceClock(physical, logical, candidate))
            break;
        clock.setDeviceSeq(clock.deviceSeq() + 1);

        const QUuid eventID = item.envelope.eventID;
        LearningEventEnvelope stamped = item.envelope;
        stamped.clientMutationID = QUuid::createUuid();
        stamped.deviceInstallationID = installationID;
        stamped.deviceSeq = clock.deviceSeq();
        stamped.eventClock = {physical, std::uint32_t(logical)};
        QByteArray data;
        try {
            data = encodedLearningEnvelope(stamped);
        } catch (const EncodingError &) {
            continue; // the row stays as it was; its sequence number is used up
        }
        item.row.setClientMutationId(stamped.clientMutationID);
        item.row.setEnvelopeData(data);
        updateTransportEnvelope(scope, eventID, data);
    }
    clock.setHlcPhysicalMillis(physical);
    clock.setHlcLogicalCounter(logical);
}

void StoredOutgoingLearning::applyLearningResults(const std::vector<SyncResultV2DTO> &results)
{
    const QString scope = m_scope.selectedScopeId();
    LearningUnitRollback guard(m_context);
    // A push can report a collision for many events of one installation; the set lets the first
    // one re-stamp them all and the others pass.
    std::set<QUuid> resequenced;
    for (const SyncResultV2DTO &result : results) {
        LearningOutboxRow row;
        try {
            row = fetchFirst<LearningOutboxRow>(m_context,
                                          where<LearningOutboxRow>(LearningOutboxRow::Property::scopeId, scope)
                                              && where<LearningOutboxRow>(LearningOutboxRow::Property::clientMutationId,
                                                                    result.clientMutationID));
        } catch (const store::ObjectStoreError &) {
            // One failed lookup skips only its own result; that row is unchanged, and the
            // remaining results are still applied.
            continue;
        }
        if (!row)
            continue;
        if (result.status == QLatin1StringView(SyncResultText::accepted)
            || result.status == QLatin1StringView(SyncResultText::duplicate)) {
            m_context.remove(row.record());
            continue;
        }
        // A status that is neither an acceptance nor a refusal leaves the row pending, so it goes
        // out again.
        if (result.status != QLatin1StringView(SyncResultText::rejected))
            continue;
        // The terminal code must not stay empty for a refusal, as the row would count as pending
        // and be sent again; a refusal without a code is parked under the general one.
        if (!result.code) {
            row.setTerminalCode(QString::fromLatin1(SyncResultText::rejected));
        } else if (*result.code == QLatin1StringView(SyncResultText::installationSequenceCollision)) {
            // The row stays pending either way: re-stamped when its installation is re-sequenced.
            const auto envelope = decodedLearningEnvelope(row);
            if (envelope && resequenced.insert(envelope->deviceInstallationID).second)
                resequenceInstallation(scope, envelope->deviceInstallationID);
        } else if (*result.code == QLatin1StringView(SyncResultText::subjectNotFound)) {
            // Separates two refusals: a subject not yet known to the server may be cured by
            // sending it first, while one already known gets the code that the reconcile pass does
            // not retry.
            bool parentKnown = false;
            if (const auto envelope = decodedLearningEnvelope(row)) {
                try {
                    const auto entity = learningSubjectEntity(scope, envelope->subject);
                    parentKnown = entity && isKnownToServer(scope, *entity);
                } catch (const store::ObjectStoreError &) {
                    // Unknown then: the plain code, which the reconcile pass looks at again.
                }
            }
            row.setTerminalCode(QString::fromLatin1(parentKnown ? SyncResultText::subjectNotFoundAfterParentSync
                                                               : SyncResultText::subjectNotFound));
        } else {
            // The server's code is stored unchanged. The clock order violation arrives this way,
            // and checkLearningClocks finds the row by that text.
            row.setTerminalCode(*result.code);
        }
    }
    // Runs with all results applied but nothing saved; a throw from the hook makes the guard undo
    // the whole batch.
    if (m_faultHook)
        m_faultHook(S3PersistenceFaultPoint::beforeLearningReconcileCommit());
    store::saveOrRollBack(m_context);
}

} // namespace tavrel
