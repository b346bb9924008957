/*
 * Works out the next repetitions, ease, interval and lapses for a rating, without dates or text.
 * apply_sm2_rating starts from a copy, so a figure that a rating does not touch carries over, and
 * it sends products through sm2_interval_from_product to get whole days.
 */
#include "sm2/sm2_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel::engine {

namespace {

// Stays at the maximum instead of wrapping to 0, which would make a full count look like none.
std::uint32_t saturatingSm2Increment(std::uint32_t value)
{
    return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

} // namespace

std::uint32_t sm2_interval_from_product(double product)
{
    const double rounded = std::round(product);
    std::uint32_t days = 0;
    // The range is settled before the cast, since converting a double that is NaN or outside the
    // target range is undefined behaviour.
    if (std::isnan(rounded) || rounded <= 0.0)
        days = 0;
    else if (rounded >= 4294967295.0)
        days = std::numeric_limits<std::uint32_t>::max();
    else
        days = static_cast<std::uint32_t>(rounded);
    return std::max<std::uint32_t>(days, 1);
}

Sm2Payload apply_sm2_rating(const Sm2Payload &payload, Rating rating, bool hadPreviousReview)
{
    Sm2Payload next = payload;
    const double ease = payload.easeFactor;
    const std::uint32_t interval = payload.intervalDays;
    switch (rating) {
    case Rating::again:
        next.repetitions = 0;
        next.easeFactor = std::max(ease - 0.2, kSm2MinimumEase);
        next.intervalDays = 0;
        if (hadPreviousReview)
            next.lapses = saturatingSm2Increment(payload.lapses);
        break;
    case Rating::hard:
        next.repetitions = saturatingSm2Increment(payload.repetitions);
        next.easeFactor = std::max(ease - 0.15, kSm2MinimumEase);
        // One day times 1.2 rounds back to 1, so hard keeps a one-day interval; 10 days become 12.
        next.intervalDays = interval == 0 ? 1 : sm2_interval_from_product(interval * 1.2);
        break;
    case Rating::good:
        // The ease is kept as it is, even below the floor that again and hard apply.
        next.repetitions = saturatingSm2Increment(payload.repetitions);
        next.intervalDays = interval == 0 ? 3 : sm2_interval_from_product(interval * ease);
        break;
    case Rating::easy:
        next.repetitions = saturatingSm2Increment(payload.repetitions);
        next.easeFactor = ease + 0.15;
        // Uses the raised ease: 10 days at ease 2.5 give 10 * 2.65 * 1.3 = 34.45, so 34 days.
        next.intervalDays = interval == 0 ? 5 : sm2_interval_from_product(interval * next.easeFactor * 1.3);
        break;
    }
    return next;
}

} // namespace tavrel::engine
