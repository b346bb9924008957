#pragma once

// The shortest decimal that reads back to a double, computed directly for the doubles the engine writes most:
// single-precision figures widened to double.

#include <array>
#include <bit>
#include <cstdint>

namespace tavrel::engine::json {

// |value| == significand * 10^exponent; significand has no trailing zero digit.
struct ShortestDecimal {
    std::uint64_t significand = 0;
    int exponent = 0;
};

namespace shortest_detail {

__extension__ typedef unsigned __int128 Uint128;

// Such a double is m * 2^q with m in [2^23, 2^24): its significand ends in 29 zero bits. Handled here:
// q from -kMaxP up to 29 (below 2^53 the whole integer part is exact and every digit counts).
constexpr int kMaxP = 44;
constexpr int kMaxQ = 29;
constexpr int kSignificandBits = 24;
constexpr int kDroppedBits = 29; // double significand bits a float does not have

constexpr int decimalDigits(Uint128 value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

constexpr Uint128 powerOf5(int exponent)
{
    Uint128 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 5;
    return result;
}

// For q = -p: the value is N / 10^p with N = m * 5^p, and its rounding interval (see below) is at least
// 2 * 5^p / 2^30 wide, or 1.5 * 5^p / 2^30 when m is a power of two. The search starts at multiples of
// 10^skip, the largest power of ten not above that width: an interval that wide always holds one of them.
struct Scale {
    int skip = 0;                 // decimal digits dropped before the 64-bit search
    std::uint64_t fivePower = 0;  // 5^(p - skip)
};

// Scales by [m is a power of two][p].
constexpr std::array<std::array<Scale, kMaxP + 1>, 2> makeScales()
{
    std::array<std::array<Scale, kMaxP + 1>, 2> scales{};
    for (int powerOfTwo = 0; powerOfTwo < 2; ++powerOfTwo) {
        for (int p = 1; p <= kMaxP; ++p) {
            // 10^skip <= width, i.e. 10^skip * 2^31 <= 3 * 5^p (power of two) or 4 * 5^p.
            const Uint128 width = (powerOfTwo != 0 ? 3 : 4) * powerOf5(p);
            int skip = 0;
            Uint128 step = Uint128{10} << 31;
            while (step <= width) {
                ++skip;
                step *= 10;
            }
            scales[powerOfTwo][p].skip = skip;
            scales[powerOfTwo][p].fivePower = static_cast<std::uint64_t>(powerOf5(p - skip));
        }
    }
    return scales;
}
inline constexpr std::array<std::array<Scale, kMaxP + 1>, 2> kScales = makeScales();

// The products below fit: 5^(p - skip) < 2^54 times m * 2^30 < 2^54, shifts stay at most 52, and the
// digits above the shift stay below 10^18.
constexpr bool scalesFit()
{
    for (const auto &byP : kScales) {
        for (int p = 1; p <= kMaxP; ++p) {
            const Scale &scale = byP[p];
            if (scale.skip > p || scale.skip + 30 > 52 || powerOf5(p - scale.skip) >= (Uint128{1} << 54))
                return false;
            if (decimalDigits((Uint128{1} << kSignificandBits) * powerOf5(p)) - scale.skip > 18)
                return false;
        }
    }
    return true;
}
static_assert(scalesFit());

// The shortest decimal in the rounding interval [lower, upper] (in units of 10^skip; `below` is the value's own
// digits at that unit, `fraction` / 2^fractionBits what is left under them). The interval is narrower than ten
// units, so it holds at most one multiple of ten: when it does, that one is the shortest (its trailing zeros
// dropped) and the only one of its length. Otherwise below or below + 1, whichever is in the interval, the
// closer one when both are (an exact tie going to the even one).
inline ShortestDecimal closestShortest(std::uint64_t below, std::uint64_t fraction, int fractionBits,
                                       std::uint64_t lower, std::uint64_t upper, int exponent) noexcept
{
    const std::uint64_t tens = (lower + 9) / 10;
    if (tens * 10 <= upper) {
        // lower is far above zero (the value is at least 2^52 interval widths), so this ends.
        std::uint64_t significand = tens;
        ++exponent;
        while (significand % 10 == 0) {
            significand /= 10;
            ++exponent;
        }
        return {significand, exponent};
    }
    const std::uint64_t half = std::uint64_t{1} << (fractionBits - 1);
    const bool roundUp = fraction > half || (fraction == half && (below & 1) != 0);
    const bool lowerFits = below >= lower;
    const bool upperFits = below + 1 <= upper;
    const std::uint64_t chosen = upperFits && (!lowerFits || roundUp) ? below + 1 : below;
    return {chosen, exponent};
}

} // namespace shortest_detail

// Fills `out` with the shortest decimal that reads back to |value| (the one closest to it among those of that
// length, an exact tie going to the even significand), as a general shortest conversion picks it. Only for a
// double that is exactly a float with magnitude in [2^-21, 2^53); false for any other value (nothing written).
// Inline: the writer calls it for most doubles it writes.
[[nodiscard]] inline bool shortestWidenedFloat(double value, ShortestDecimal &out) noexcept
{
    using namespace shortest_detail;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
    const std::uint64_t fraction = bits & kFractionMask;
    if ((fraction & ((std::uint64_t{1} << kDroppedBits) - 1)) != 0)
        return false;
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
    const int q = biasedExponent - 1075 + kDroppedBits;
    if (q < -kMaxP || q > kMaxQ)
        return false;
    const std::uint64_t m = (fraction >> kDroppedBits) | (std::uint64_t{1} << (kSignificandBits - 1));

    if (q >= 0) {
        // An integer below 2^53: its neighbours are at most 1 away, so every digit stays; only trailing zeros go.
        std::uint64_t integer = m << q;
        int exponent = 0;
        while (integer % 10 == 0) {
            integer /= 10;
            ++exponent;
        }
        out = {integer, exponent};
        return true;
    }

    // value = N / 10^p, N = m * 5^p. The neighbouring doubles are 2^(q-29) away (half that below when m is a
    // power of two), so the rounding interval reaches 5^p / 2^30 each side (5^p / 2^31 below); its ends read
    // back to this value (its significand is even), so they count as inside. In units of 10^skip, with
    // X = m * 2^30: N = 5^(p-skip) * X / 2^(skip+30), the ends 5^(p-skip) * (X +- 1) / 2^(skip+30).
    const int p = -q;
    const Scale &scale = kScales[fraction == 0 ? 1 : 0][p];
    const int shift = scale.skip + 30; // from 30 up to 52
    const Uint128 exact = static_cast<Uint128>(scale.fivePower) * (m << 30);
    const auto exactHigh = static_cast<std::uint64_t>(exact >> 64);
    const auto exactLow = static_cast<std::uint64_t>(exact);
    const std::uint64_t below = (exactHigh << (64 - shift)) | (exactLow >> shift);
    const std::uint64_t remainder = exactLow & ((std::uint64_t{1} << shift) - 1);
    // The ends relative to `below`, in 64 bits: remainder < 2^52 and 5^(p-skip) < 2^54. A negative excess
    // shifted right rounds toward minus infinity, which makes the lower end round up.
    const std::uint64_t upper = below + ((remainder + scale.fivePower) >> shift);
    const std::int64_t excess = fraction == 0
                                    ? (static_cast<std::int64_t>(scale.fivePower) - 2 * static_cast<std::int64_t>(remainder)) >>
                                          (shift + 1)
                                    : (static_cast<std::int64_t>(scale.fivePower) - static_cast<std::int64_t>(remainder)) >>
                                          shift;
    const std::uint64_t lower = below - static_cast<std::uint64_t>(excess);
    out = closestShortest(below, remainder, shift, lower, upper, scale.skip - p);
    return true;
}

// The same for a double that is the nearest one to a decimal with at most eight digits after the point (ease
// factors, retentions typed by hand: 1.3, 2.15, 0.85) and below 2^50 times 10^-digits; false for any other
// value (nothing written), which then needs the general conversion.
[[nodiscard]] bool shortestShortDecimal(double value, ShortestDecimal &out) noexcept;

} // namespace tavrel::engine::json
