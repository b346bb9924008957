#pragma once

// The one progress figure a study plan's status shows, so the study use cases need not know the
// progress store.

#include <QDateTime>

#include <cstdint>

namespace tavrel {

class DayStreakReading {
public:
    virtual ~DayStreakReading() = default;

    // Consecutive local days with at least one review, counted back from the
    // instant's day, or from the day before while that day has no review yet.
    [[nodiscard]] virtual std::int64_t dayStreak(const QDateTime &asOf) const = 0;
};

} // namespace tavrel
