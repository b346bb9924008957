#pragma once

#include "model/engine_error.h"
#include "fsrs_engine/fsrs_payload.h"
#include "model/schedule_inputs.h"
#include "model/schedule_messages.h"

#include <cstdint>

namespace tavrel::engine {

// One FSRS-6 rating: the next state (a fresh payload with the five FSRS keys) and a whole-day interval of
// at least one day, or the first failure in this order: unreadable payload, unusable parameters, half a
// memory state, review instant, stored last review, the model's refusal, zone and due date.
[[nodiscard]] EngineResult<ScheduleResult> schedule_fsrs(const ScheduleRequest &request);

// The new figures of an FSRS step, before they become the five payload keys.
struct FsrsStepResult {
    ScheduledTimes times;
    float stability = 0.0f;
    float difficulty = 0.0f;
    std::uint32_t repetitions = 0;
    std::uint32_t lapses = 0;
    float desiredRetention = 0.0f;
};

// The same step on an already read payload: every failure after the payload's, in the same order.
[[nodiscard]] EngineResult<FsrsStepResult> schedule_fsrs_step(const FsrsPayload &payload, const ScheduleInputs &inputs);

// The model's unrounded interval as whole days: rounded half away from zero in single precision, at
// least 1 (not a number counts as 1), at most 4294967295.
[[nodiscard]] std::uint32_t fsrs_interval_days(float interval);

} // namespace tavrel::engine
