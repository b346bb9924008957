#pragma once

// Where a fold of one memory unit's history ended, so that the next fold can
// resume there while the history up to that point is unchanged.

#include "Foundation/CodingField.h"
#include "LearningHistory/LearningEventClock.h"
#include "LearningHistory/LearningEventPayloads.h"
#include "Library/SchedulerState.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>

namespace tavrel {

// The storable form of an order key, field for field.
struct LearningEventOrderKeySnapshot {
    LearningEventClock eventClock;
    QUuid deviceInstallationID;
    std::int64_t deviceSeq = 0;
    QUuid eventID;

    [[nodiscard]] static LearningEventOrderKeySnapshot fromOrderKey(const LearningEventOrderKey &key)
    {
        return {key.eventClock, key.deviceInstallationID, key.deviceSeq, key.eventID};
    }
    [[nodiscard]] LearningEventOrderKey orderKey() const { return {eventClock, deviceInstallationID, deviceSeq, eventID}; }

    friend bool operator==(const LearningEventOrderKeySnapshot &, const LearningEventOrderKeySnapshot &) = default;
    using S = LearningEventOrderKeySnapshot;
    static constexpr std::tuple codingFields{
        CodingField{"eventClock", &S::eventClock}, CodingField{"deviceInstallationID", &S::deviceInstallationID},
        CodingField{"deviceSeq", &S::deviceSeq}, CodingField{"eventID", &S::eventID}};
};

struct StateCheckpoint {
    QUuid memoryUnitID;
    LearningEventOrderKeySnapshot through;
    QDateTime foldTime;
    SchedulerState state;
    std::optional<QUuid> policyEpochID;
    // Installation (lower-case identifier text) -> highest sequence number covered.
    std::map<QString, std::int64_t> lastDeviceSeqPerDevice;
    std::int64_t eventCount = 0;
    SchedulerPolicyPayloadV1 currentPolicy;
    std::int64_t foldRules = 0;
    // The fold's running interval after the covered facts. Kept here because an FSRS payload
    // holds no interval to read it back from; a checkpoint without it is never resumed from.
    std::optional<std::int64_t> intervalDays;

    // True when `key` is at or before the checkpoint's position.
    [[nodiscard]] bool covers(const LearningEventOrderKey &key) const { return !(through.orderKey() < key); }

    friend bool operator==(const StateCheckpoint &, const StateCheckpoint &) = default;
    // The keys as written. Not `codingFields`: a checkpoint of an earlier form takes the default
    // policy of its state's scheduler.
    using S = StateCheckpoint;
    static constexpr std::tuple writtenFields{CodingField{"memoryUnitID", &S::memoryUnitID},
                                              CodingField{"through", &S::through},
                                              CodingField{"foldTime", &S::foldTime},
                                              CodingField{"state", &S::state},
                                              CodingField{"policyEpochID", &S::policyEpochID},
                                              CodingField{"lastDeviceSeqPerDevice", &S::lastDeviceSeqPerDevice},
                                              CodingField{"eventCount", &S::eventCount},
                                              CodingField{"currentPolicy", &S::currentPolicy},
                                              CodingField{"foldRules", &S::foldRules},
                                              CodingField{"intervalDays", &S::intervalDays}};
};

void to_json(nlohmann::json &json, const LearningEventOrderKeySnapshot &snapshot);
void from_json(const nlohmann::json &json, LearningEventOrderKeySnapshot &snapshot);
// A checkpoint without "currentPolicy" takes the default policy of its state's scheduler; one
// without "foldRules" reads as version 0 and is never resumed from, nor is one without "intervalDays".
void to_json(nlohmann::json &json, const StateCheckpoint &checkpoint);
void from_json(const nlohmann::json &json, StateCheckpoint &checkpoint);

} // namespace tavrel
