#pragma once

#include "model/engine_error.h"
#include "model/schedule_messages.h"

namespace tavrel::engine {

// One SM-2 rating: the next state (a fresh payload with the four SM-2 keys) and the new interval, or the
// failure: "invalid scheduler state" for an unreadable payload (checked first), "invalid request" for the
// review instant, the zone or the due date.
[[nodiscard]] EngineResult<ScheduleResult> schedule_sm2(const ScheduleRequest &request);

} // namespace tavrel::engine
