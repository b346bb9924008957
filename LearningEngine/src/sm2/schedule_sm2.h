#pragma once

#include "model/engine_error.h"
#include "model/schedule_inputs.h"
#include "model/schedule_messages.h"
#include "sm2/sm2_payload.h"

namespace tavrel::engine {

// One SM-2 rating: the next state (a fresh payload with the four SM-2 keys) and the new interval, or the
// failure: "invalid scheduler state" for an unreadable payload (checked first), "invalid request" for the
// review instant, the zone or the due date.
[[nodiscard]] EngineResult<ScheduleResult> schedule_sm2(const ScheduleRequest &request);

struct Sm2StepResult {
    ScheduledTimes times;
    Sm2Payload payload;
};

// The same step on an already read payload: the failures after the payload's.
[[nodiscard]] EngineResult<Sm2StepResult> schedule_sm2_step(const Sm2Payload &payload, const ScheduleInputs &inputs);

} // namespace tavrel::engine
