#pragma once

#include "model/engine_error.h"
#include "model/schedule_messages.h"

#include <cstdint>

namespace tavrel::engine {

// One FSRS-6 rating: the next state (a fresh payload with the five FSRS keys) and a whole-day interval of
// at least one day, or the first failure in this order: unreadable payload, unusable parameters, half a
// memory state, review instant, stored last review, the model's refusal, zone and due date.
[[nodiscard]] EngineResult<ScheduleResult> schedule_fsrs(const ScheduleRequest &request);

// The model's unrounded interval as whole days: rounded half away from zero in single precision, at
// least 1 (not a number counts as 1), at most 4294967295.
[[nodiscard]] std::uint32_t fsrs_interval_days(float interval);

} // namespace tavrel::engine
