#pragma once

// Records of "orderLearningEvents" and "foldLearningHistory": the learning events one card collected on
// several devices, the scheduler policy that replays its reviews, and the two answers.

#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/record.h"
#include "model/scheduler_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::engine {

// The hybrid logical clock value of an event.
struct EventClock {
    std::int64_t physicalMillis = 0;    // wall-clock part
    std::uint32_t logicalCounter = 0;   // orders events within one millisecond

    friend bool operator==(const EventClock &, const EventClock &) = default;
};

constexpr auto describeRecord(json::Tag<EventClock>)
{
    return json::record<EventClock>("struct EventClock", json::required("physicalMillis", &EventClock::physicalMillis),
                                    json::required("logicalCounter", &EventClock::logicalCounter));
}

enum class LearningEventKind : std::uint8_t { reviewEvent, practiceAttempt, schedulerPolicyEvent };

constexpr auto describeEnum(json::Tag<LearningEventKind>)
{
    return json::enumeration<LearningEventKind>(
        "enum LearningEventKind", json::spelling("reviewEvent", LearningEventKind::reviewEvent),
        json::spelling("practiceAttempt", LearningEventKind::practiceAttempt),
        json::spelling("schedulerPolicyEvent", LearningEventKind::schedulerPolicyEvent));
}

// One learning event of one card, as the order and the fold see it. The ids are UUID texts, checked only
// when the events are ordered; the payload is read by the fold alone.
struct LearningFoldEvent {
    std::string eventId;
    LearningEventKind kind = LearningEventKind::reviewEvent;
    std::string deviceInstallationId;
    std::int64_t deviceSeq = 0;
    EventClock eventClock;
    std::string occurredAt;                   // RFC 3339, parsed only for reviews
    std::optional<std::string> timezoneName;  // IANA zone the event was recorded in
    json::JsonValue payload;                  // review: {"rating": ...}; policy event: a SchedulerPolicy

    friend bool operator==(const LearningFoldEvent &, const LearningFoldEvent &) = default;
};

constexpr auto describeRecord(json::Tag<LearningFoldEvent>)
{
    // The zone and the payload may be left off the end of the array form, so both are defaulted.
    return json::record<LearningFoldEvent>(
        "struct LearningFoldEvent", json::required("eventId", &LearningFoldEvent::eventId),
        json::required("kind", &LearningFoldEvent::kind),
        json::required("deviceInstallationId", &LearningFoldEvent::deviceInstallationId),
        json::required("deviceSeq", &LearningFoldEvent::deviceSeq),
        json::required("eventClock", &LearningFoldEvent::eventClock),
        json::required("occurredAt", &LearningFoldEvent::occurredAt),
        json::defaulted("timezoneName", &LearningFoldEvent::timezoneName),
        json::defaulted("payload", &LearningFoldEvent::payload));
}

inline constexpr float kDefaultPolicyRetention = 0.9f;

// The scheduler and its settings that replay reviews.
struct SchedulerPolicy {
    Algorithm algorithmID = Algorithm::fsrs;
    std::uint32_t algorithmVersion = 0;
    std::vector<float> parameters;                         // handed to the FSRS step
    float desiredRetention = kDefaultPolicyRetention;      // handed to the scheduling step

    friend bool operator==(const SchedulerPolicy &, const SchedulerPolicy &) = default;
};

constexpr auto describeRecord(json::Tag<SchedulerPolicy>)
{
    return json::record<SchedulerPolicy>(
        "struct SchedulerPolicy", json::required("algorithmID", &SchedulerPolicy::algorithmID),
        json::required("algorithmVersion", &SchedulerPolicy::algorithmVersion),
        json::defaulted("parameters", &SchedulerPolicy::parameters),
        json::defaulted("desiredRetention", &SchedulerPolicy::desiredRetention));
}

// A scheduler-policy event's payload read as a policy: an object by key, an array by position.
[[nodiscard]] json::Expected<SchedulerPolicy, json::DecodeError> scheduler_policy_from_value(const json::JsonValue &value);

struct OrderLearningEventsRequest {
    std::vector<LearningFoldEvent> events;

    friend bool operator==(const OrderLearningEventsRequest &, const OrderLearningEventsRequest &) = default;
};

constexpr auto describeRecord(json::Tag<OrderLearningEventsRequest>)
{
    return json::record<OrderLearningEventsRequest>("struct OrderLearningEventsRequest",
                                                    json::required("events", &OrderLearningEventsRequest::events));
}

inline constexpr std::uint32_t kFoldSchemaVersion = 1;

struct FoldLearningHistoryRequest {
    std::uint32_t schemaVersion = kFoldSchemaVersion;
    std::string timezoneID;              // the user's zone, for every review without its own usable zone
    SchedulerPolicy initialPolicy;       // in force before the first event
    SchedulerState initialState;         // the card before the first event
    std::vector<LearningFoldEvent> events;

    friend bool operator==(const FoldLearningHistoryRequest &, const FoldLearningHistoryRequest &) = default;
};

constexpr auto describeRecord(json::Tag<FoldLearningHistoryRequest>)
{
    return json::record<FoldLearningHistoryRequest>(
        "struct FoldLearningHistoryRequest",
        json::defaulted("schemaVersion", &FoldLearningHistoryRequest::schemaVersion),
        json::required("timezoneID", &FoldLearningHistoryRequest::timezoneID),
        json::required("initialPolicy", &FoldLearningHistoryRequest::initialPolicy),
        json::required("initialState", &FoldLearningHistoryRequest::initialState),
        json::required("events", &FoldLearningHistoryRequest::events));
}

struct OrderLearningEventsResult {
    std::vector<std::string> order;    // the event ids exactly as received, in fold order

    friend bool operator==(const OrderLearningEventsResult &, const OrderLearningEventsResult &) = default;
};

constexpr auto describeRecord(json::Tag<OrderLearningEventsResult>)
{
    return json::record<OrderLearningEventsResult>("struct OrderLearningEventsResult",
                                                   json::required("order", &OrderLearningEventsResult::order));
}

struct FoldLearningHistoryResult {
    std::vector<std::string> order;              // every event id, in fold order
    std::vector<std::string> foldTimes;          // per review: UTC, milliseconds, "Z"
    std::vector<std::int64_t> elapsedDays;       // per review: whole days since the previous fold time
    std::vector<std::string> policyPerReview;    // per review: "sm2@1" or "fsrs@6"
    SchedulerDescriptor currentPolicy;           // written without parameters and retention
    SchedulerState state;
    std::vector<std::string> quarantinedReviewIDs;

    friend bool operator==(const FoldLearningHistoryResult &, const FoldLearningHistoryResult &) = default;
};

constexpr auto describeRecord(json::Tag<FoldLearningHistoryResult>)
{
    return json::record<FoldLearningHistoryResult>(
        "struct FoldLearningHistoryResult", json::required("order", &FoldLearningHistoryResult::order),
        json::required("foldTimes", &FoldLearningHistoryResult::foldTimes),
        json::required("elapsedDays", &FoldLearningHistoryResult::elapsedDays),
        json::required("policyPerReview", &FoldLearningHistoryResult::policyPerReview),
        json::required("currentPolicy", &FoldLearningHistoryResult::currentPolicy),
        json::required("state", &FoldLearningHistoryResult::state),
        json::required("quarantinedReviewIDs", &FoldLearningHistoryResult::quarantinedReviewIDs));
}

[[nodiscard]] json::JsonValue serialize_order_result(const OrderLearningEventsResult &result);
[[nodiscard]] json::JsonValue serialize_fold_result(const FoldLearningHistoryResult &result);

} // namespace tavrel::engine
