#pragma once

#include "model/schedule_messages.h"
#include "sm2/sm2_payload.h"

#include <cstdint>

namespace tavrel::engine {

inline constexpr double kSm2MinimumEase = 1.3;

// An interval derived from a product of interval and factors: rounded half away from zero, clamped to
// 0 ... 4294967295 (not a number counts as 0), and at least one day.
[[nodiscard]] std::uint32_t sm2_interval_from_product(double product);

// One SM-2 rating. `hadPreviousReview` is whether the state carried a last review; only then does
// again count a lapse. The result's intervalDays is the new interval (0 after again).
[[nodiscard]] Sm2Payload apply_sm2_rating(const Sm2Payload &payload, Rating rating, bool hadPreviousReview);

} // namespace tavrel::engine
