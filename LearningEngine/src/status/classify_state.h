#pragma once

#include "model/engine_error.h"
#include "model/schedule_messages.h"
#include "status/state_payload.h"
#include "time/rfc3339.h"

#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace tavrel::engine {

// "now" as the dispatcher parsed it once per request: the instant, or why it did not parse. Only a state
// that reaches the retrievability rule reports a failed parse.
using ParsedNow = std::variant<Instant, TimestampParseError>;

// The decay the retrievability rule uses: the 21st value of a list of exactly 21 parameters, otherwise the
// FSRS-6 default.
[[nodiscard]] float classification_decay(std::span<const float> fsrsParameters);

// Sorts one state into new, failed, in process or mastered at `now`. FSRS memory states (stability and
// difficulty both present) go by retrievability; everything else by the lapse and interval counts.
[[nodiscard]] EngineResult<CardStatus> classify_state(const SchedulerState &state, const ParsedNow &now,
                                                      std::span<const float> fsrsParameters, float desiredRetention);

// The same, with the decay already chosen; for classifying many states with one parameter list.
[[nodiscard]] EngineResult<CardStatus> classify_state_with_decay(const SchedulerState &state, const ParsedNow &now,
                                                                 float decay, float desiredRetention);

// The same on an already read payload and the state's last review.
[[nodiscard]] EngineResult<CardStatus> classify_payload(const StatePayload &payload,
                                                        std::optional<std::string_view> lastReviewedAt,
                                                        const ParsedNow &now, float decay, float desiredRetention);

} // namespace tavrel::engine
