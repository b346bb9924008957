/*
 * Gives policy events, order keys and checkpoints their JSON forms, and policy events their hash.
 * The first two are coded through a shared macro; a checkpoint is written from its field table but
 * read by hand, so that one lacking the later members still loads.
 */
#include "LearningHistory/StateCheckpoint.h"
#include "Foundation/FieldCoding.h"
#include "LearningHistory/SchedulerPolicyEvent.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"

#include <QHashFunctions>

namespace tavrel {

size_t qHash(const SchedulerPolicyEvent &event, size_t seed) noexcept
{
    seed = qHashMulti(seed, event.id, event.deckID, event.occurredAt.toMSecsSinceEpoch());
    return qHash(event.policy, seed);
}

TAVREL_CODED_RECORD_JSON(SchedulerPolicyEvent, "")
TAVREL_CODED_RECORD_JSON(LearningEventOrderKeySnapshot, "through")

void to_json(nlohmann::json &json, const StateCheckpoint &value)
{
    // A field added to writtenFields is written from then on, but comes back only if from_json
    // below reads it too.
    json = fieldcoding::encodeFields(value, StateCheckpoint::writtenFields);
}

// Hand-coded: a checkpoint of an earlier form takes the default policy of its state's scheduler.
void from_json(const nlohmann::json &json, StateCheckpoint &checkpoint)
{
    json::expectObject(json, "");
    StateCheckpoint read;
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.through = json::member(json, "through").get<LearningEventOrderKeySnapshot>();
    read.foldTime = json::member(json, "foldTime").get<QDateTime>();
    read.state = json::member(json, "state").get<SchedulerState>();
    // The four members above are required; from here on an absent member keeps its default.
    if (const auto *epoch = json::optionalMember(json, "policyEpochID"))
        read.policyEpochID = json::uuidValue(*epoch, "policyEpochID");
    if (const auto *devices = json::optionalMember(json, "lastDeviceSeqPerDevice")) {
        json::expectObject(*devices, "lastDeviceSeqPerDevice");
        // The device text is taken as it stands, with no change of case, so lookups must use the
        // same spelling.
        for (const auto &[device, seq] : devices->items())
            read.lastDeviceSeqPerDevice[QString::fromStdString(device)] = json::int64Value(seq, "lastDeviceSeqPerDevice");
    }
    if (const auto *count = json::optionalMember(json, "eventCount"))
        read.eventCount = json::int64Value(*count, "eventCount");
    // Relies on the state having been read already: one scheduled by sm2 version 1 gets the
    // default policy for exactly that pair.
    if (const auto *policy = json::optionalMember(json, "currentPolicy"))
        read.currentPolicy = policy->get<SchedulerPolicyPayloadV1>();
    else
        read.currentPolicy = SchedulerPolicyPayloadV1::defaultPolicy(read.state.scheduler.algorithmID,
                                                                     read.state.scheduler.algorithmVersion);
    if (const auto *rules = json::optionalMember(json, "foldRules"))
        read.foldRules = json::int64Value(*rules, "foldRules");
    if (const auto *interval = json::optionalMember(json, "intervalDays"))
        read.intervalDays = json::int64Value(*interval, "intervalDays");
    // Assigned last, so a failed read leaves the caller's checkpoint as it was.
    checkpoint = std::move(read);
}

} // namespace tavrel
