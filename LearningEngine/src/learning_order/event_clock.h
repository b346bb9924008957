#pragma once

#include "model/learning_history_messages.h"

#include <cstdint>

namespace tavrel::engine {

// The hybrid-clock step for recording a local event at wall-clock time `nowMillis`: the clock moves to now
// when now is ahead, otherwise its counter grows (a full counter rolls the physical part on by 1 ms).
[[nodiscard]] EventClock advance_event_clock(EventClock clock, std::int64_t nowMillis) noexcept;

// The hybrid-clock step for taking in a clock received from another device: the result is after both.
[[nodiscard]] EventClock merge_event_clock(EventClock local, EventClock remote, std::int64_t nowMillis) noexcept;

} // namespace tavrel::engine
