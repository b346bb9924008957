#pragma once

#include "Calendar/LocalDate.h"

#include <cstdint>
#include <optional>

namespace tavrel {

// A run of consecutive study days from start through end, both included.
struct StreakSpan {
    LocalDate start;
    LocalDate end;
    std::int64_t length = 0;

    // The run of `length` days whose last day is `end`; none for a length below 1.
    [[nodiscard]] static std::optional<StreakSpan> ending(const LocalDate &end, std::int64_t length)
    {
        if (length <= 0)
            return std::nullopt;
        return StreakSpan{end.adding(1 - length), end, length};
    }
    // Whether the day lies in the run, both ends included, by the year-month-day order.
    [[nodiscard]] bool contains(const LocalDate &day) const { return isWithin(day, start, end); }

    friend bool operator==(const StreakSpan &, const StreakSpan &) = default;
};

} // namespace tavrel
