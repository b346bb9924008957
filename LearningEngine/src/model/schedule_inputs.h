#pragma once

// What a scheduling step reads from a "schedule" request and what it decides, without the payload's
// dynamic form: the request record and the in-place request views both hand their fields over as these.

#include "model/schedule_messages.h"
#include "time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::engine {

struct ScheduleInputs {
    std::uint32_t schemaVersion = 1;
    Rating rating = Rating::again;
    std::string_view reviewedAt;
    std::string_view timezoneID;
    float desiredRetention = kDefaultDesiredRetention;
    std::span<const float> fsrsParameters;
    std::optional<std::string_view> lastReviewedAt;    // the stored state's
};

[[nodiscard]] inline ScheduleInputs schedule_inputs(const ScheduleRequest &request)
{
    ScheduleInputs inputs;
    inputs.schemaVersion = request.schemaVersion;
    inputs.rating = request.rating;
    inputs.reviewedAt = request.reviewedAt;
    inputs.timezoneID = request.timezoneID;
    inputs.desiredRetention = request.desiredRetention;
    inputs.fsrsParameters = request.fsrsParameters;
    if (request.state.lastReviewedAt)
        inputs.lastReviewedAt = *request.state.lastReviewedAt;
    return inputs;
}

// The written texts and interval of a step's new state; the payload is the scheduler's own.
struct ScheduledTimes {
    TimestampText dueAt;
    TimestampText lastReviewedAt;
    std::uint32_t intervalDays = 0;
};

} // namespace tavrel::engine
