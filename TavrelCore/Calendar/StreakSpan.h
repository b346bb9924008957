#pragma once

#include "Calendar/LocalDate.h"

#include <cstdint>

namespace tavrel {

// A run of consecutive study days from start through end, both included.
struct StreakSpan {
    LocalDate start;
    LocalDate end;
    std::int64_t length = 0;

    friend bool operator==(const StreakSpan &, const StreakSpan &) = default;
};

} // namespace tavrel
