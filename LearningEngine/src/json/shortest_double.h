#pragma once

// The shortest decimal that reads back to a double, computed directly for the doubles the engine writes most:
// single-precision figures widened to double.

#include <cstdint>

namespace tavrel::engine::json {

// |value| == significand * 10^exponent; significand has no trailing zero digit.
struct ShortestDecimal {
    std::uint64_t significand = 0;
    int exponent = 0;
};

// Fills `out` with the shortest decimal that reads back to |value| (the one closest to it among those of that
// length, an exact tie going to the even significand), as a general shortest conversion picks it. Only for a
// double that is exactly a float with magnitude in [2^-21, 2^53); false for any other value (nothing written).
[[nodiscard]] bool shortestWidenedFloat(double value, ShortestDecimal &out) noexcept;

// The same for a double that is the nearest one to a decimal with at most eight digits after the point (ease
// factors, retentions typed by hand: 1.3, 2.15, 0.85) and below 2^50 times 10^-digits; false for any other
// value (nothing written), which then needs the general conversion.
[[nodiscard]] bool shortestShortDecimal(double value, ShortestDecimal &out) noexcept;

} // namespace tavrel::engine::json
