/*
 * Builds, grades and hashes the SM-2 state of a card. The grade and the due test are worked out
 * from the stored fields on each call, so no cached level can go stale when a field is assigned
 * directly.
 */
#include "Library/ReviewState.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"

#include <QHashFunctions>

#include <cmath>
#include <limits>

namespace tavrel {

ReviewState ReviewState::make(std::int64_t repetitions, std::int64_t intervalDays, double easeFactor,
                              std::int64_t lapses, std::optional<QDateTime> lastReviewedAt,
                              std::optional<QDateTime> dueDate)
{
    // std::isnan first: NaN compares false both ways and must not slip through.
    const double floored = (std::isnan(easeFactor) || easeFactor < minimumEaseFactor) ? minimumEaseFactor : easeFactor;
    return ReviewState{repetitions, intervalDays, floored, lapses, std::move(lastReviewedAt), std::move(dueDate)};
}

MasteryLevel ReviewState::mastery() const
{
    if (!lastReviewedAt)
        return MasteryLevel::new_;
    // The threshold itself counts: 21 days is mastered, 20 is learning. A state without a last
    // review is new whatever its interval.
    return intervalDays >= masteredIntervalThreshold ? MasteryLevel::mastered : MasteryLevel::learning;
}

bool ReviewState::isDue() const
{
    return isDue(QDateTime::currentDateTimeUtc());
}

size_t qHash(const ReviewState &state, size_t seed) noexcept
{
    const auto instant = [](const std::optional<QDateTime> &value) -> qint64 {
        return value ? value->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // The has_value flags keep an absent instant apart from a present one with the same number.
    // Epoch milliseconds make equal moments in different time zones hash alike, as equality
    // requires.
    return qHashMulti(seed, state.repetitions, state.intervalDays, state.easeFactor, state.lapses,
                      state.lastReviewedAt.has_value(), instant(state.lastReviewedAt), state.dueDate.has_value(),
                      instant(state.dueDate));
}

TAVREL_CODED_RECORD_JSON(ReviewState, "")

} // namespace tavrel
