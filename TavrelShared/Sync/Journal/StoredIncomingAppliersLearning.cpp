// The learning history's appliers: kinds "reviewEvent", "practiceAttempt" and
// "schedulerPolicyEvent", with the refold of a memory unit, its retirement and the deck's scheduler
// refresh.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/LearningEventFold.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LearningFoldInputReader.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Study/LearningEngine.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

#include <exception>
#include <string>
#include <string_view>
#include <variant>

namespace tavrel {

using namespace persistence;

namespace {

// Stores learning events and derives card and deck state from them. An envelope is decoded,
// checked and inserted once as an event record; a review then refolds its memory unit, a policy
// change refolds the units of the deck's cards, and a practice attempt is only recorded. The fold
// reads the history through the shared context, so an event has to be inserted before the refold
// that should count it. Card state, review state and checkpoint are results of that fold, while
// retired units are kept in rows of their own.
std::string_view learningApplierBytes(const QByteArray &bytes)
{
    // The view borrows the array's memory without copying, so the array must outlive it and stay
    // unchanged while the view is in use.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The learning envelope a journal row carries, validated, with its payload written again as the
// sync coder writes it: those bytes, not the ones received, are what the event record keeps.
struct LearningApplierDecoded {
    LearningEventEnvelope envelope;
    QByteArray envelopeData;
};

// Turns a journal row into a checked learning envelope plus the bytes to store. Failures of
// encoding, decoding and validation are all rethrown as decoding errors, so the caller sees one
// kind of failure for a bad payload.
LearningApplierDecoded learningApplierDecode(const RawSyncEnvelope &raw)
{
    if (!raw.payload)
        throw SyncError::decoding("learning event without a payload");
    LearningApplierDecoded decoded;
    try {
        decoded.envelopeData = QByteArray::fromStdString(SyncJSON::encoder().encode(*raw.payload));
    } catch (const std::exception &error) {
        throw SyncError::decoding(std::string("learning event payload not writable: ") + error.what());
    }
    try {
        // Read from the rewritten bytes, not from the received payload, so what is validated here
        // is exactly what the event record will hold and later be read from.
        decoded.envelope = LearningEventEnvelope::fromJSON(
            SyncJSON::decoder().decode(learningApplierBytes(decoded.envelopeData)));
    } catch (const std::exception &error) {
        throw SyncError::decoding(std::string("learning event envelope: ") + error.what());
    }
    // The event's key is built from the envelope's own id, so a mismatch would store it under an
    // id the journal row does not name.
    if (decoded.envelope.eventID != raw.entityID)
        throw SyncError::decoding("learning event id differs from the journal row's entity");
    return decoded;
}

template <typename Event>
QByteArray learningApplierPayload(const Event &event)
{
    return QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(event));
}

template <typename Row>
bool learningApplierHolds(store::ModelContext &context, const QString &key)
{
    // A failed fetch throws here instead of reading as none; otherwise an event already held could
    // be inserted a second time.
    return bool(fetchFirst<Row>(context, where<Row>(Row::Property::scopedKey, key)));
}

void learningApplierRequireSubject(const LearningEventEnvelope &envelope, LearningEventSubject::Type type)
{
    if (envelope.subject.type != type)
        throw SyncError::decoding("learning event subject does not fit its payload");
}

} // namespace

// Learning events are added but not updated: one whose key is already held returns early, with no
// second record and no refold. Which of the three kinds it is follows from the payload's type, not
// from the envelope's kind text.
void StoredIncomingAppliers::applyLearningEvent(const RawSyncEnvelope &envelope)
{
    const LearningApplierDecoded decoded = learningApplierDecode(envelope);
    const LearningEventEnvelope &event = decoded.envelope;
    const QString scope = this->scope();
    const QString key = ScopedKeys::scopedKey(scope, event.eventID);

    if (const auto *review = std::get_if<ReviewEventPayloadV2>(&event.payload)) {
        // The subject id is used as a memory unit id below, so a deck subject must be refused
        // before a record is written under it.
        learningApplierRequireSubject(event, LearningEventSubject::Type::memoryUnit);
        if (learningApplierHolds<PersistedReviewEventRecord>(m_context, key))
            return;
        const ReviewEvent domain{1,
                                 event.eventID,
                                 event.subject.id,
                                 review->sessionID,
                                 review->rating,
                                 review->previousState,
                                 review->resultingState,
                                 event.occurredAt};
        auto row = initReviewEventRecord(m_context.schema(), scope, event.eventID, event.subject.id,
                                         event.occurredAt, learningApplierPayload(domain));
        row.setTransportEnvelopeData(decoded.envelopeData);
        m_context.insert(row.record());
        // Comes after the insert, because the fold takes its input from the stored events and
        // would otherwise miss this review.
        refoldMemoryUnit(event.subject.id);
        return;
    }

    if (const auto *practice = std::get_if<PracticeAttemptPayloadV2>(&event.payload)) {
        learningApplierRequireSubject(event, LearningEventSubject::Type::memoryUnit);
        if (learningApplierHolds<PersistedPracticeAttemptRecord>(m_context, key))
            return;
        PracticeAttempt domain;
        domain.schemaVersion = 1;
        domain.id = event.eventID;
        domain.memoryUnitID = event.subject.id;
        domain.sessionID = practice->sessionID;
        domain.mode = practice->mode;
        domain.questionType = practice->questionType;
        domain.isCorrect = practice->isCorrect;
        domain.responseTimeMilliseconds = practice->responseTimeMilliseconds;
        domain.hintsUsed = practice->hintsUsed;
        domain.occurredAt = event.occurredAt;
        auto row = initPracticeAttemptRecord(m_context.schema(), scope, event.eventID, event.subject.id,
                                             event.occurredAt, learningApplierPayload(domain));
        row.setTransportEnvelopeData(decoded.envelopeData);
        m_context.insert(row.record());
        // No refold follows: a practice attempt is kept as history and this path leaves the card's
        // scheduling state alone.
        return;
    }

    // With reviews and practice attempts handled above, the payload must be a policy here;
    // std::get throws if it holds another type.
    const auto &policy = std::get<SchedulerPolicyPayloadV1>(event.payload);
    learningApplierRequireSubject(event, LearningEventSubject::Type::deck);
    // Before the duplicate check: a policy this device cannot use fails however often it comes.
    LearningEventFold::validatePolicy(policy.algorithmID, policy.algorithmVersion, policy.parameters,
                                      policy.desiredRetention);
    if (learningApplierHolds<PersistedSchedulerPolicyEventRecord>(m_context, key))
        return;
    const SchedulerPolicyEvent domain{event.eventID, event.subject.id, event.occurredAt, policy};
    auto row = initSchedulerPolicyEventRecord(m_context.schema(), scope, event.eventID, event.subject.id,
                                              event.occurredAt, learningApplierPayload(domain));
    // These bytes are more than a copy for transport: refreshDeckSchedulerPolicy reads policies
    // back from them and skips a record that has none.
    row.setTransportEnvelopeData(decoded.envelopeData);
    m_context.insert(row.record());

    std::vector<QUuid> units;
    for (const auto &card : fetchAll<PersistedFlashcard>(
             m_context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
                            && where<PersistedFlashcard>(PersistedFlashcard::Property::deckId, event.subject.id))) {
        // Cards without a memory unit have no history to fold and are left out.
        if (const std::optional<QUuid> unit = card.memoryUnitId())
            units.push_back(*unit);
    }
    // A new policy can change the result of every review folded under it, so each unit is refolded
    // after the policy record is in place.
    for (const QUuid &unit : units)
        refoldMemoryUnit(unit);

    // The refolds write the deck's scheduler only when they get as far as a result. This call
    // covers a deck with no cards, or a run without a learning engine, where the policy would
    // otherwise not reach the deck.
    if (PersistedDeck deck = deckRow(event.subject.id))
        refreshDeckSchedulerPolicy(deck);
}

// Recomputes a unit's state from its stored history and writes it to the card, its review state,
// its deck's scheduler and the checkpoint. Nothing is added to the old state, so running it again
// over the same history does no harm.
void StoredIncomingAppliers::refoldMemoryUnit(const QUuid &memoryUnitID)
{
    const QString scope = this->scope();
    PersistedFlashcard card = memoryUnitCardRow(memoryUnitID);
    // An event can arrive for a unit that no card in the library carries. It stays recorded, but
    // there is no card to write a state to.
    if (!card || !m_learningEngine)
        return;

    const LearningFoldInput input = readLearningFoldInput(m_context, scope, memoryUnitID, card.deckId());
    const std::optional<LearningEventFold::Result> result =
        LearningEventFold::forEngine(*m_learningEngine).fold(memoryUnitID, input);
    // Without a result the card, deck and checkpoint keep what they had.
    if (!result)
        return;

    if (PersistedDeck deck = deckRow(card.deckId()))
        writeDeckScheduler(deck, result->currentPolicy.descriptor());

    // A state without a JSON form is stored absent, never as empty bytes; the legacy review state
    // and the checkpoint are still written, so the card reads its state from those.
    std::optional<QByteArray> stateData;
    try {
        stateData = encodeSchedulerState(result->state);
    } catch (const std::exception &) {
    }
    card.setSchedulerStateData(stateData);

    const ReviewState legacy = result->legacyReviewState();
    // A card has one review state row, reused when present. A new one must be linked to the card,
    // or the next refold would find none and insert another.
    if (PersistedReviewState stateRow = card.reviewState()) {
        updateReviewState(stateRow, legacy);
    } else {
        PersistedReviewState created = initReviewState(m_context.schema(), legacy, scope);
        m_context.insert(created.record());
        created.setCard(card);
    }

    // No new checkpoint means the stored one, if there is one, is left in place.
    if (!result->checkpoint)
        return;
    QByteArray checkpointData;
    try {
        checkpointData = learningApplierPayload(*result->checkpoint);
    } catch (const std::exception &) {
        // The next fold starts from the events instead; the stored checkpoint stays as it is.
        return;
    }
    const QString unitKey = ScopedKeys::scopedMemoryUnitKey(scope, memoryUnitID);
    // Keyed by scope and unit, so each refold replaces the unit's checkpoint instead of adding to
    // a list.
    if (PersistedStateCheckpoint stored = fetchFirst<PersistedStateCheckpoint>(
            m_context, where<PersistedStateCheckpoint>(PersistedStateCheckpoint::Property::scopedMemoryUnitKey, unitKey))) {
        stored.setPayloadData(checkpointData);
    } else {
        m_context.insert(initStateCheckpoint(m_context.schema(), scope, memoryUnitID, checkpointData).record());
    }
}

// Picks the deck's policy by event order, not by arrival: the record with the greatest order key
// wins, so an older policy that arrives late does not displace a newer one.
void StoredIncomingAppliers::refreshDeckSchedulerPolicy(PersistedDeck &deck)
{
    using Row = PersistedSchedulerPolicyEventRecord;
    const QString scope = this->scope();
    const auto rows = fetchAll<Row>(m_context, where<Row>(Row::Property::scopeId, scope)
                                                   && where<Row>(Row::Property::deckId, deck.id()));

    std::optional<LearningEventOrderKey> winnerKey;
    std::optional<SchedulerPolicyPayloadV1> winner;
    const auto decoder = SyncJSON::decoder();
    for (const Row &row : rows) {
        const std::optional<QByteArray> data = row.transportEnvelopeData();
        if (!data)
            continue;
        LearningEventEnvelope envelope;
        try {
            envelope = LearningEventEnvelope::fromJSON(decoder.decode(learningApplierBytes(*data)));
        } catch (const std::exception &) {
            continue; // a record that does not read back leaves the choice to the others
        }
        const auto *policy = std::get_if<SchedulerPolicyPayloadV1>(&envelope.payload);
        if (!policy)
            continue;
        const LearningEventOrderKey key = envelope.orderKey();
        // For keys fetched in the order 2, 3, 1 the winner becomes 2, then 3, and 1 is passed
        // over. The comparison is strict, so of two equal keys the one met first stays.
        if (!winnerKey || *winnerKey < key) {
            winnerKey = key;
            winner = *policy;
        }
    }
    // When no record yields a policy the deck keeps the scheduler it has.
    if (winner)
        writeDeckScheduler(deck, winner->descriptor());
}

void StoredIncomingAppliers::retireMemoryUnit(const QUuid &memoryUnitID, const QUuid &cardID)
{
    const QString scope = this->scope();
    const QDateTime now = m_now();
    try {
        // A unit has one retirement row. Retiring it again overwrites the card and the time, so
        // the row tells of the latest retirement.
        if (PersistedRetiredMemoryUnit row = retiredMemoryUnitRow(memoryUnitID)) {
            row.setCardId(cardID);
            row.setRetiredAt(now);
            return;
        }
        auto row = PersistedRetiredMemoryUnit::create(m_context.schema());
        row.setScopedMemoryUnitKey(ScopedKeys::scopedMemoryUnitKey(scope, memoryUnitID));
        row.setScopeId(scope);
        row.setMemoryUnitId(memoryUnitID);
        row.setCardId(cardID);
        row.setRetiredAt(now);
        m_context.insert(row.record());
    } catch (const store::ObjectStoreError &) {
        // Never fails: the removal it belongs to goes on; the unit is only not remembered.
    }
}

void StoredIncomingAppliers::retireCardMemoryUnit(const PersistedFlashcard &card)
{
    // A card without a memory unit has nothing to retire, so callers may pass any card.
    if (const std::optional<QUuid> unit = card.memoryUnitId())
        retireMemoryUnit(*unit, card.id());
}

PersistedRetiredMemoryUnit StoredIncomingAppliers::retiredMemoryUnitRow(const QUuid &memoryUnitID) const
{
    using Row = PersistedRetiredMemoryUnit;
    try {
        return fetchFirst<Row>(m_context, where<Row>(Row::Property::scopedMemoryUnitKey,
                                                     ScopedKeys::scopedMemoryUnitKey(scope(), memoryUnitID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

} // namespace tavrel
