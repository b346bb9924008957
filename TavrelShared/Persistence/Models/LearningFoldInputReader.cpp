/*
 * Gathers the stored input for folding one memory unit's learning: its review events, its deck's
 * scheduler policy events and its checkpoint, if one reads. Both kinds of event go through the
 * same decoding template, then are filtered by payload into the input. The decoded envelopes are
 * kept until the end, because a last pass takes order keys and time zones from all of them.
 */
#include "Persistence/Models/LearningFoldInputReader.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncJSON.h"

#include <exception>
#include <variant>

namespace tavrel {

using namespace persistence;

namespace {

// The decoded, validated envelopes of the rows' transport envelopes, in row order.
template <typename Row>
std::vector<LearningEventEnvelope> foldInputEnvelopes(store::ModelContext &context, store::Predicate predicate)
{
    const store::FetchRequest request{Row::entityName.toString(), std::move(predicate), {}, {}};
    // Only the envelope column is asked for, so each row's values hold that one entry and front()
    // below is it.
    const auto rows = context.fetchValues(request, {Row::propertyName(Row::Property::transportEnvelopeData)});
    std::vector<LearningEventEnvelope> envelopes;
    envelopes.reserve(rows.size());
    const auto decoder = SyncJSON::decoder();
    for (const store::RowValues &row : rows) {
        // A row whose value holds no bytes is passed over, so the result can be shorter than the
        // rows and an index into one does not fit the other.
        const auto *bytes = row.values.front().getIf<QByteArray>();
        if (!bytes)
            continue;
        // The try sits inside the loop so that a failing row costs only itself.
        try {
            envelopes.push_back(LearningEventEnvelope::fromJSON(decoder.decode(bytes->toStdString())));
        } catch (const std::exception &) {
            // Another device's malformed or unsupported event: the fold works from the rest.
        }
    }
    return envelopes;
}

} // namespace

LearningFoldInput readLearningFoldInput(store::ModelContext &context, const QString &scope, const QUuid &memoryUnitID,
                                        const QUuid &deckID)
{
    using ReviewRow = PersistedReviewEventRecord;
    using PolicyRow = PersistedSchedulerPolicyEventRecord;
    LearningFoldInput input;

    // The columns only choose the rows; the event's own ID, subject and time come from the decoded
    // envelope.
    const std::vector<LearningEventEnvelope> reviews = foldInputEnvelopes<ReviewRow>(
        context, where<ReviewRow>(ReviewRow::Property::scopeId, scope)
                     && where<ReviewRow>(ReviewRow::Property::memoryUnitId, memoryUnitID));
    for (const LearningEventEnvelope &envelope : reviews) {
        // An envelope with another payload type adds no review but stays in the list for the last
        // pass. Events sharing an ID are not merged here.
        if (const auto *payload = std::get_if<ReviewEventPayloadV2>(&envelope.payload)) {
            input.reviews.push_back(ReviewEvent{1, envelope.eventID, envelope.subject.id, payload->sessionID,
                                                payload->rating, payload->previousState, payload->resultingState,
                                                envelope.occurredAt});
        }
    }

    const std::vector<LearningEventEnvelope> policies = foldInputEnvelopes<PolicyRow>(
        context, where<PolicyRow>(PolicyRow::Property::scopeId, scope)
                     && where<PolicyRow>(PolicyRow::Property::deckId, deckID));
    for (const LearningEventEnvelope &envelope : policies) {
        const auto *payload = std::get_if<SchedulerPolicyPayloadV1>(&envelope.payload);
        // Both tests are needed: a policy payload counts only when its subject is a deck.
        if (payload && envelope.subject.type == LearningEventSubject::Type::deck)
            input.policyEvents.push_back(SchedulerPolicyEvent{envelope.eventID, envelope.subject.id,
                                                              envelope.occurredAt, *payload});
    }

    const auto checkpointRow = fetchFirst<PersistedStateCheckpoint>(
        context, where<PersistedStateCheckpoint>(PersistedStateCheckpoint::Property::scopedMemoryUnitKey,
                                                 ScopedKeys::scopedMemoryUnitKey(scope, memoryUnitID)));
    if (checkpointRow) {
        try {
            // The assignment happens only once decoding has returned, so a throw leaves the
            // input's checkpoint as it was.
            input.checkpoint = ReleaseContractJSON::makeDecoder().decode<StateCheckpoint>(
                checkpointRow.payloadData().toStdString());
        } catch (const std::exception &) {
            // A checkpoint that does not read is no checkpoint: the fold starts from the events.
        }
    }

    // Every envelope read gives its key and zone, also those that added no event; the first wins.
    for (const auto *list : {&reviews, &policies}) {
        // The review list is walked before the policy list, so an ID present in both keeps the
        // review's key and zone.
        for (const LearningEventEnvelope &envelope : *list) {
            if (!input.orderKeys.contains(envelope.eventID))
                input.orderKeys.insert(envelope.eventID, envelope.orderKey());
            if (!input.timezoneIDs.contains(envelope.eventID))
                input.timezoneIDs.insert(envelope.eventID, envelope.timezoneName);
        }
    }
    return input;
}

} // namespace tavrel
