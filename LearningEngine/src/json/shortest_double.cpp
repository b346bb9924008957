#include "json/shortest_double.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace tavrel::engine::json {

bool shortestShortDecimal(double value, ShortestDecimal &out) noexcept
{
    // Powers of ten that doubles hold exactly.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // Below 2^50 at each scale k: the rounding interval of the value, scaled by 10^k, is under a quarter wide,
    // so it holds at most one integer n, and the rounded product lands within a quarter of that n. A decimal
    // n / 10^k that reads back to the value is therefore found at the first k that has one, which makes it
    // the shortest (fewer decimals, fewer digits), and the only one of its length.
    constexpr double kLimit = 1125899906842624.0; // 2^50
    const double magnitude = std::fabs(value);
    if (!(magnitude > 0.0) || !(magnitude < kLimit))
        return false;
    for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
        const double scaled = magnitude * kPowers[k];
        if (!(scaled < kLimit))
            return false;
        const auto n = static_cast<std::uint64_t>(scaled + 0.5);
        // n and 10^k are exact, so the quotient is the double nearest to n / 10^k: the one the text reads as.
        if (static_cast<double>(n) / kPowers[k] == magnitude) {
            std::uint64_t significand = n;
            int exponent = -k;
            // Only a whole number can end in zeros here: a shorter k would have been found first otherwise.
            while (significand % 10 == 0) {
                significand /= 10;
                ++exponent;
            }
            out = {significand, exponent};
            return true;
        }
    }
    return false;
}

} // namespace tavrel::engine::json
