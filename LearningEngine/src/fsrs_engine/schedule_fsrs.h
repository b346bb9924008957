#pragma once

#include "model/engine_error.h"
#include "fsrs_engine/fsrs_payload.h"
#include "model/schedule_inputs.h"
#include "model/schedule_messages.h"

#include <cstdint>

namespace tavrel::engine {

// One FSRS-6 rating: the next state (a fresh payload with the FSRS keys) and a whole-day interval of
// at least one day, or the first failure in this order: unreadable payload, unusable parameters, half a
// memory state, review instant, stored last review, the model's refusal, zone and due date.
[[nodiscard]] EngineResult<ScheduleResult> schedule_fsrs(const ScheduleRequest &request);

// The new state of an FSRS step: its times and its payload.
struct FsrsStepResult {
    ScheduledTimes times;
    FsrsPayload payload;
};

// The same step on an already read payload: every failure after the payload's, in the same order.
[[nodiscard]] EngineResult<FsrsStepResult> schedule_fsrs_step(const FsrsPayload &payload, const ScheduleInputs &inputs);

// The model's unrounded interval as whole days: rounded half away from zero in single precision, at
// least 1 (not a number counts as 1), at most 4294967295.
[[nodiscard]] std::uint32_t fsrs_interval_days(float interval);

} // namespace tavrel::engine
