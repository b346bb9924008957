#include "LearningHistory/SchedulerPolicyEvent.h"
#include "LearningHistory/StateCheckpoint.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"

#include <QHashFunctions>

namespace tavrel {

size_t qHash(const SchedulerPolicyEvent &event, size_t seed) noexcept
{
    seed = qHashMulti(seed, event.id, event.deckID, event.occurredAt.toMSecsSinceEpoch());
    return qHash(event.policy, seed);
}

void to_json(nlohmann::json &out, const SchedulerPolicyEvent &event)
{
    nlohmann::json json = nlohmann::json::object();
    json["id"] = event.id;
    json["deckID"] = event.deckID;
    json["occurredAt"] = event.occurredAt;
    json["policy"] = event.policy;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, SchedulerPolicyEvent &event)
{
    json::expectObject(json, "");
    SchedulerPolicyEvent read;
    read.id = json::requiredUuid(json, "id");
    read.deckID = json::requiredUuid(json, "deckID");
    read.occurredAt = json::member(json, "occurredAt").get<QDateTime>();
    read.policy = json::member(json, "policy").get<SchedulerPolicyPayloadV1>();
    event = std::move(read);
}

void to_json(nlohmann::json &out, const LearningEventOrderKeySnapshot &snapshot)
{
    nlohmann::json json = nlohmann::json::object();
    json["eventClock"] = snapshot.eventClock;
    json["deviceInstallationID"] = snapshot.deviceInstallationID;
    json["deviceSeq"] = snapshot.deviceSeq;
    json["eventID"] = snapshot.eventID;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, LearningEventOrderKeySnapshot &snapshot)
{
    json::expectObject(json, "through");
    LearningEventOrderKeySnapshot read;
    read.eventClock = json::member(json, "eventClock").get<LearningEventClock>();
    read.deviceInstallationID = json::requiredUuid(json, "deviceInstallationID");
    read.deviceSeq = json::requiredInt64(json, "deviceSeq");
    read.eventID = json::requiredUuid(json, "eventID");
    snapshot = read;
}

void to_json(nlohmann::json &out, const StateCheckpoint &checkpoint)
{
    nlohmann::json json = nlohmann::json::object();
    json["memoryUnitID"] = checkpoint.memoryUnitID;
    json["through"] = checkpoint.through;
    json["foldTime"] = checkpoint.foldTime;
    json["state"] = checkpoint.state;
    if (checkpoint.policyEpochID)
        json["policyEpochID"] = *checkpoint.policyEpochID;
    nlohmann::json devices = nlohmann::json::object();
    for (const auto &[device, seq] : checkpoint.lastDeviceSeqPerDevice)
        devices[device.toStdString()] = seq;
    json["lastDeviceSeqPerDevice"] = std::move(devices);
    json["eventCount"] = checkpoint.eventCount;
    json["currentPolicy"] = checkpoint.currentPolicy;
    json["foldRules"] = checkpoint.foldRules;
    if (checkpoint.intervalDays)
        json["intervalDays"] = *checkpoint.intervalDays;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, StateCheckpoint &checkpoint)
{
    json::expectObject(json, "");
    StateCheckpoint read;
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.through = json::member(json, "through").get<LearningEventOrderKeySnapshot>();
    read.foldTime = json::member(json, "foldTime").get<QDateTime>();
    read.state = json::member(json, "state").get<SchedulerState>();
    if (const auto *epoch = json::optionalMember(json, "policyEpochID"))
        read.policyEpochID = json::uuidValue(*epoch, "policyEpochID");
    if (const auto *devices = json::optionalMember(json, "lastDeviceSeqPerDevice")) {
        json::expectObject(*devices, "lastDeviceSeqPerDevice");
        for (const auto &[device, seq] : devices->items())
            read.lastDeviceSeqPerDevice[QString::fromStdString(device)] = json::int64Value(seq, "lastDeviceSeqPerDevice");
    }
    if (const auto *count = json::optionalMember(json, "eventCount"))
        read.eventCount = json::int64Value(*count, "eventCount");
    if (const auto *policy = json::optionalMember(json, "currentPolicy"))
        read.currentPolicy = policy->get<SchedulerPolicyPayloadV1>();
    else
        read.currentPolicy = SchedulerPolicyPayloadV1::defaultPolicy(read.state.scheduler.algorithmID,
                                                                     read.state.scheduler.algorithmVersion);
    if (const auto *rules = json::optionalMember(json, "foldRules"))
        read.foldRules = json::int64Value(*rules, "foldRules");
    if (const auto *interval = json::optionalMember(json, "intervalDays"))
        read.intervalDays = json::int64Value(*interval, "intervalDays");
    checkpoint = std::move(read);
}

} // namespace tavrel
