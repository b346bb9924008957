/*
 * Works out the next review state from the current one, a rating and an instant. The rating first
 * sets the counters, the ease and the interval in days, and the due date is then derived from that
 * interval in the scheduler's time zone. Nothing is kept between calls.
 */
#include "LearningHistory/SM2ReviewScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel {

namespace {

constexpr double kMinimumEase = 1.3;

// Nearest integer, halves away from zero; a product beyond the 64-bit range saturates rather than
// overflowing (states this system writes never come near it).
std::int64_t nearestDays(double product)
{
    const double rounded = std::round(product);
    // As a double this bound is 2^63, one past the largest 64-bit integer, hence the strict
    // comparison. The negated form also catches NaN, which would make the cast undefined.
    if (!(rounded < 9223372036854775807.0))
        return std::numeric_limits<std::int64_t>::max();
    if (!(rounded >= -9223372036854775807.0))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

std::int64_t saturatingIncrement(std::int64_t value)
{
    return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

} // namespace

ReviewState SM2ReviewScheduler::schedule(const ReviewState &state, ReviewRating rating, const QDateTime &now) const
{
    ReviewState next = state;
    next.lastReviewedAt = now;
    const double ease = state.easeFactor;
    const std::int64_t interval = state.intervalDays;
    const double previousInterval = static_cast<double>(interval);

    switch (rating) {
    case ReviewRating::again:
        next.repetitions = 0;
        // Judged on the incoming state, because next.repetitions has already been reset.
        if (!state.isNew())
            next.lapses = saturatingIncrement(state.lapses);
        next.easeFactor = std::max(ease - 0.2, kMinimumEase);
        next.intervalDays = 0;
        break;
    case ReviewRating::hard:
        next.repetitions = saturatingIncrement(state.repetitions);
        next.easeFactor = std::max(ease - 0.15, kMinimumEase);
        // An interval of 3 gives 3.6 and so 4 days, while 1 gives 1.2 and stays at 1.
        next.intervalDays = interval <= 0 ? 1 : std::max<std::int64_t>(1, nearestDays(previousInterval * 1.2));
        break;
    case ReviewRating::good:
        next.repetitions = saturatingIncrement(state.repetitions);
        // The ease is used but not changed: 3 days at ease 2.5 give 7.5, rounded to 8.
        next.intervalDays = interval <= 0 ? 3 : std::max<std::int64_t>(1, nearestDays(previousInterval * ease));
        break;
    case ReviewRating::easy:
        next.repetitions = saturatingIncrement(state.repetitions);
        next.easeFactor = ease + 0.15;
        // The ease already raised above enters the product: 10 days at ease 2.5 give 2.65 * 10 *
        // 1.3 = 34.45, so 34 days.
        next.intervalDays =
            interval <= 0 ? 5 : std::max<std::int64_t>(1, nearestDays((next.easeFactor * previousInterval) * 1.3));
        break;
    }

    next.dueDate = now;
    if (next.intervalDays > 0) {
        // Adding days to the local date keeps the local time of day across daylight-saving changes.
        const QDateTime local = now.toTimeZone(m_calendar);
        // A longer interval, or a date Qt cannot represent, leaves the due date at now while
        // intervalDays keeps its value.
        const QDateTime due = next.intervalDays <= std::numeric_limits<int>::max() / 2
                                  ? local.addDays(next.intervalDays)
                                  : QDateTime();
        if (due.isValid())
            next.dueDate = due.toUTC();
    }
    return next;
}

} // namespace tavrel
