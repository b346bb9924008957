#pragma once

#include "model/schedule_messages.h"

#include <cstdint>

namespace tavrel::engine {

// The SM-2 figures of one memory unit.
struct Sm2Payload {
    std::uint32_t repetitions = 0;    // ratings other than again since the last again
    std::uint32_t intervalDays = 0;   // 0 for a new or just failed card
    double easeFactor = 2.5;
    std::uint32_t lapses = 0;         // agains given while the card had a previous review

    friend bool operator==(const Sm2Payload &, const Sm2Payload &) = default;
};

inline constexpr double kSm2MinimumEase = 1.3;

// An interval derived from a product of interval and factors: rounded half away from zero, clamped to
// 0 ... 4294967295 (not a number counts as 0), and at least one day.
[[nodiscard]] std::uint32_t sm2_interval_from_product(double product);

// One SM-2 rating. `hadPreviousReview` is whether the state carried a last review; only then does
// again count a lapse. The result's intervalDays is the new interval (0 after again).
[[nodiscard]] Sm2Payload apply_sm2_rating(const Sm2Payload &payload, Rating rating, bool hadPreviousReview);

} // namespace tavrel::engine
