#pragma once

// The scheduler-neutral learning state of one card or memory unit. The library
// copies, compares and stores it without looking inside.

#include "CardContent/JSONValue.h"
#include "LearningHistory/SchedulerDescriptor.h"

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace tavrel {

struct ReviewState;

struct SchedulerState {
    std::int64_t schemaVersion = 1;
    SchedulerDescriptor scheduler;
    std::optional<QDateTime> dueAt;
    std::optional<QDateTime> lastReviewedAt;
    JSONValue payload = JSONValue::object({});
    // The whole raw JSON object a reader could not understand, carried along.
    std::optional<JSONValue> unrecognized;

    // The SM-2 state of an earlier review state: version 1 of sm2, its two
    // instants, and its four counters as the payload. Never fails.
    [[nodiscard]] static SchedulerState legacySM2(const ReviewState &reviewState);

    friend bool operator==(const SchedulerState &, const SchedulerState &) = default;
};

[[nodiscard]] std::size_t qHash(const SchedulerState &state, std::size_t seed = 0) noexcept;

} // namespace tavrel
