#include "LearningHistory/SchedulerState.h"

#include "Library/ReviewState.h"

#include <QHashFunctions>

namespace tavrel {

SchedulerState SchedulerState::legacySM2(const ReviewState &reviewState)
{
    SchedulerState state;
    state.schemaVersion = 1;
    state.scheduler = SchedulerDescriptor::sm2v1();
    state.dueAt = reviewState.dueDate;
    state.lastReviewedAt = reviewState.lastReviewedAt;
    state.payload = JSONValue::object({
        {QStringLiteral("repetitions"), JSONValue::integer(reviewState.repetitions)},
        {QStringLiteral("intervalDays"), JSONValue::integer(reviewState.intervalDays)},
        {QStringLiteral("easeFactor"), JSONValue::number(reviewState.easeFactor)},
        {QStringLiteral("lapses"), JSONValue::integer(reviewState.lapses)},
    });
    return state;
}

std::size_t qHash(const SchedulerState &state, std::size_t seed) noexcept
{
    const auto instant = [](const std::optional<QDateTime> &value) -> qint64 {
        return value ? value->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    seed = qHashMulti(seed, state.schemaVersion, state.scheduler, state.dueAt.has_value(), instant(state.dueAt),
                      state.lastReviewedAt.has_value(), instant(state.lastReviewedAt));
    seed = qHash(state.payload, seed);
    return state.unrecognized ? qHash(*state.unrecognized, seed ^ 0x5bd1e995U) : seed;
}

} // namespace tavrel
