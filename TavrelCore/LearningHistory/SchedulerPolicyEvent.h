#pragma once

// A deck's cards are scheduled under this policy from `occurredAt` on.

#include "Foundation/CodingField.h"
#include "LearningHistory/LearningEventPayloads.h"

#include <QDateTime>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

namespace tavrel {

struct SchedulerPolicyEvent {
    QUuid id;
    QUuid deckID;
    QDateTime occurredAt;
    SchedulerPolicyPayloadV1 policy;

    friend bool operator==(const SchedulerPolicyEvent &, const SchedulerPolicyEvent &) = default;
    using S = SchedulerPolicyEvent;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"deckID", &S::deckID},
                                             CodingField{"occurredAt", &S::occurredAt},
                                             CodingField{"policy", &S::policy}};
};

[[nodiscard]] size_t qHash(const SchedulerPolicyEvent &event, size_t seed = 0) noexcept;

// JSON: "id", "deckID", "occurredAt", "policy", all four required.
void to_json(nlohmann::json &json, const SchedulerPolicyEvent &event);
void from_json(const nlohmann::json &json, SchedulerPolicyEvent &event);

} // namespace tavrel
