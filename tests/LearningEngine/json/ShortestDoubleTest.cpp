/*
 * Checks that a double written through the quick conversions gets exactly the digits and layout of
 * the general one. Values from fixed tables, strided bit patterns and seeded generators go through
 * appendDouble, and the text is compared with that of appendDoubleGeneral, with literals or with
 * an integer's own digits. shortestWidenedFloat and shortestShortDecimal are also called directly,
 * because the text alone cannot show which path produced it. The tests share no state, and their
 * fixed seeds make a failing value come back on the next run.
 */
#include "json/json_writer.h"
#include "json/shortest_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

namespace json = tavrel::engine::json;

std::string fastText(double value)
{
    std::string text;
    json::appendDouble(text, value);
    return text;
}

std::string generalText(double value)
{
    std::string text;
    json::appendDoubleGeneral(text, value);
    return text;
}

// The shortest digits as std::to_chars gives them: significand without point, exponent of its last digit.
json::ShortestDecimal referenceDecimal(double value)
{
    // Ample room: the shortest scientific form of a double has at most 17 digits, a point and an
    // exponent. std::to_chars writes no terminating zero, so later steps stop at result.ptr.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    json::ShortestDecimal decimal;
    int digits = 0;
    const char *cursor = text;
    for (; cursor < result.ptr && *cursor != 'e'; ++cursor) {
        if (*cursor == '.')
            continue;
        // At most 17 digits are gathered here, so the 64-bit significand cannot overflow.
        decimal.significand = decimal.significand * 10 + static_cast<std::uint64_t>(*cursor - '0');
        ++digits;
    }
    int exponent = 0;
    // std::to_chars signs the exponent either way, but std::from_chars accepts only a minus, so a
    // plus has to be stepped over or the parse would fail and leave 0.
    std::from_chars(*(cursor + 1) == '+' ? cursor + 2 : cursor + 1, result.ptr, exponent);
    // Moves the exponent from the first digit to the last. For 0.9f the text is
    // 8.999999761581421e-01: 16 digits, so -1 - 15 gives -16 beside the significand
    // 8999999761581421.
    decimal.exponent = exponent - (digits - 1);
    return decimal;
}

float floatFromBits(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

TEST(ShortestDouble, WidenedFloatsMatchTheGeneralConversionOverASampleOfAllFloats)
{
    // Every 4099th positive pattern (all exponents, assorted significands) and its negative.
#ifdef NDEBUG
    constexpr std::uint32_t kStride = 4099;
#else
    // Unoptimised builds take roughly a tenth of the samples. Both strides are odd, so the low
    // significand bits vary from one sample to the next.
    constexpr std::uint32_t kStride = 40009;
#endif
    const std::uint32_t infinityBits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    int direct = 0;
    int mismatches = 0;
    // Positive float patterns rise with their value, so counting from 1, the smallest subnormal,
    // to just below infinity passes through the whole finite range.
    for (std::uint32_t bits = 1; bits < infinityBits; bits += kStride) {
        const double value = floatFromBits(bits);
        json::ShortestDecimal decimal;
        // A refusal is no failure, since the value may lie outside the direct range. The text
        // comparison below runs either way, and the count of direct hits shows that the digit
        // check was really exercised.
        if (json::shortestWidenedFloat(value, decimal)) {
            ++direct;
            const json::ShortestDecimal expected = referenceDecimal(value);
            if (decimal.significand != expected.significand || decimal.exponent != expected.exponent) {
                ADD_FAILURE() << "digits of " << generalText(value) << ": " << decimal.significand << "e"
                              << decimal.exponent;
                ++mismatches;
            }
        }
        for (const double signedValue : {value, -value}) {
            const std::string text = fastText(signedValue);
            if (text != generalText(signedValue)) {
                ADD_FAILURE() << text << " instead of " << generalText(signedValue);
                ++mismatches;
            }
        }
        // ADD_FAILURE lets the loop go on, so a systematic error would otherwise report hundreds
        // of thousands of values.
        ASSERT_LT(mismatches, 10);
    }
    // The direct conversion covers the magnitudes from 2^-21 up to 2^53: 74 of the 254 binary exponents.
    EXPECT_GT(direct, static_cast<int>(infinityBits / kStride / 4));
}

TEST(ShortestDouble, EdgeCasesReadBackAndMatchTheGeneralConversion)
{
    struct Case {
        double value;
        const char *text;
    };
    // The casts matter: 0.1f widened to double is a different number from 0.1 and needs 17 digits.
    // In the tie cases, 1.25 * 2^-21 is exactly 5.9604644775390625e-7, halfway between endings 062
    // and 063, and goes down to the even 062; 1.75 * 2^-21 ends in 6875 and goes up to 688.
    const Case cases[] = {
        // Short decimals and integers.
        {0.5, "0.5"},
        {0.25, "0.25"},
        {3.0, "3.0"},
        {1e7, "10000000.0"},
        {16777216.0, "16777216.0"},
        {16777215.0, "16777215.0"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {static_cast<double>(0.9f), "0.8999999761581421"},
        {static_cast<double>(0.7f), "0.699999988079071"},
        {static_cast<double>(24.199249f), "24.199249267578125"},
        {static_cast<double>(36500.0f), "36500.0"},
        // Powers of two at the ends of the direct range and just outside it.
        {std::ldexp(1.0, -22), "2.384185791015625e-7"},
        {std::ldexp(1.0, -21), "4.76837158203125e-7"},
        {std::ldexp(1.0, -1), "0.5"},
        {std::ldexp(1.0, 23), "8388608.0"},
        {std::ldexp(1.0, 52), "4503599627370496.0"},
        {std::ldexp(1.0, 53), "9007199254740992.0"},
        {std::ldexp(1.0, 54), "1.8014398509481984e16"},
        {std::ldexp(16777215.0, 29), "9007198717870080.0"},
        {std::ldexp(16777215.0, 30), "1.801439743574016e16"},
        // Float limits: all outside the direct range, through the general conversion.
        {static_cast<double>(FLT_MAX), "3.4028234663852886e38"},
        {static_cast<double>(FLT_MIN), "1.1754943508222875e-38"},
        {static_cast<double>(std::numeric_limits<float>::denorm_min()), "1.401298464324817e-45"},
        // Layout boundaries: 1e-5 is the smallest plain decimal, 1e16 the first with an exponent.
        {static_cast<double>(1e-5f), "9.999999747378752e-6"},
        {static_cast<double>(1.0001e-5f), "0.000010001000191550702"},
        {static_cast<double>(9.99e-6f), "9.989999853132758e-6"},
        {static_cast<double>(1e-4f), "0.00009999999747378752"},
        {static_cast<double>(1e-6f), "9.999999974752427e-7"},
        {static_cast<double>(1e15f), "999999986991104.0"},
        {static_cast<double>(1e16f), "1.0000000272564224e16"},
        // Exact ties between two shortest candidates go to the even one (down, then up).
        {std::ldexp(1.25, -21), "5.960464477539062e-7"},
        {std::ldexp(1.75, -21), "8.344650268554688e-7"},
        // The power of two whose lower neighbour is closer.
        {std::ldexp(1.0, -20), "9.5367431640625e-7"},
        {static_cast<double>(std::nextafter(1.0f, 0.0f)), "0.9999999403953552"},
        {static_cast<double>(std::nextafter(1.0f, 2.0f)), "1.0000001192092896"},
    };
    for (const Case &c : cases) {
        for (const double value : {c.value, -c.value}) {
            // The sign test works because no case is zero; -0.0 < 0 is false, so a zero would lose
            // its minus here.
            const std::string expected = value < 0 ? std::string("-") + c.text : std::string(c.text);
            SCOPED_TRACE(expected);
            EXPECT_EQ(fastText(value), expected);
            EXPECT_EQ(generalText(value), expected);
            // Reading the literal back checks the table itself: a mistyped expectation fails here
            // even if both writers happened to agree with it.
            double back = 0.0;
            std::from_chars(expected.data(), expected.data() + expected.size(), back);
            EXPECT_EQ(back, value);
        }
    }
}

TEST(ShortestDouble, DirectConversionTakesOnlyWidenedFloatsInItsRange)
{
    json::ShortestDecimal decimal;
    EXPECT_TRUE(json::shortestWidenedFloat(static_cast<double>(0.9f), decimal));
    EXPECT_EQ(decimal.significand, 8999999761581421u);
    EXPECT_EQ(decimal.exponent, -16);
    // The digits describe the magnitude only: -2.5 gives 25 and -1, with no trace of the sign,
    // which the caller has to write.
    EXPECT_TRUE(json::shortestWidenedFloat(-2.5, decimal));
    EXPECT_EQ(decimal.significand, 25u);
    EXPECT_EQ(decimal.exponent, -1);
    // Trailing zeros move into the exponent, so 1e7 is 1 with exponent 7, not 10000000 with
    // exponent 0.
    EXPECT_TRUE(json::shortestWidenedFloat(1e7, decimal));
    EXPECT_EQ(decimal.significand, 1u);
    EXPECT_EQ(decimal.exponent, 7);

    // Refused for different reasons: 0.9 and 0.1 are not exact floats, 2^-22 and 2^53 lie just
    // outside the two ends of the range, and zeros, infinity and NaN have no digits to find.
    for (const double value : {0.9, 0.1, std::ldexp(1.0, -22), std::ldexp(1.0, 53), std::ldexp(1.0, -1074), 0.0, -0.0,
                               std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
        SCOPED_TRACE(generalText(value));
        EXPECT_FALSE(json::shortestWidenedFloat(value, decimal));
    }
}

TEST(ShortestDouble, SeededDoublesNearWidenedFloatsMatchTheGeneralConversion)
{
    // Doubles one step away from a float take the general path; the float itself the direct one.
    std::mt19937_64 random(20240117);
    // Powers from 2^-30 to 2^60 overshoot the direct range at both ends, so the switch between
    // paths is crossed as well.
    std::uniform_real_distribution<float> exponent(-30.0f, 60.0f);
    for (int i = 0; i < 20000; ++i) {
        const auto single = static_cast<float>(std::exp2(exponent(random)));
        const double widened = single;
        // A float fills 24 significant bits of the double's 53, so one step either way sets bits
        // no float has.
        for (const double value : {widened, std::nextafter(widened, 0.0), std::nextafter(widened, 1e300)}) {
            ASSERT_EQ(fastText(value), generalText(value)) << generalText(value);
        }
    }
}

TEST(ShortestDouble, ShortDecimalsMatchTheGeneralConversion)
{
    json::ShortestDecimal decimal;
    struct Case {
        double value;
        // Whether shortestShortDecimal itself must take the value; a refused one must still be
        // written correctly.
        bool direct;
    };
    // The pairs pin the limits: 1125899906842623 is 2^50 - 1 and is taken while 2^50 is not, and
    // 1e-8 is taken while 1e-9 is not. 0.1 + 0.2 is refused because it needs 17 digits,
    // 0.30000000000000004.
    const Case cases[] = {
        {1.3, true},          {2.15, true},   {0.85, true},       {-1.75, true},   {1e-8, true},
        {123456.78901234, true}, {1125899906842623.0, true}, {1e15, true}, {1125899906842624.0, false},
        {0.1 + 0.2, false},   {2.0500000000000003, false}, {1e-9, false}, {0.0, false}, {1e300, false},
        {std::numeric_limits<double>::infinity(), false}, {std::nan(""), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(generalText(c.value));
        EXPECT_EQ(json::shortestShortDecimal(c.value, decimal), c.direct);
        EXPECT_EQ(fastText(c.value), generalText(c.value));
    }

    // Decimals of every length and scale as a text reads them, and the doubles either side of each.
    std::mt19937_64 random(20240118);
    std::uniform_int_distribution<std::uint64_t> digits(1, 999'999'999'999);
    std::uniform_int_distribution<int> scale(0, 12);
    for (int i = 0; i < 200000; ++i) {
        // Parsing a text such as 85e-2 gives the double nearest to 0.85, which computing it from a
        // rounded power of ten might miss by one step.
        const std::string text = std::to_string(digits(random)) + "e-" + std::to_string(scale(random));
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        // The neighbours look almost short but are not: the one above 0.85 is written
        // 0.8500000000000001, so a conversion that rounded too eagerly would print 0.85 for it.
        for (const double near : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) {
            ASSERT_EQ(fastText(near), generalText(near)) << text;
            ASSERT_EQ(fastText(-near), generalText(-near)) << text;
        }
    }
}

TEST(ShortestDouble, EveryDigitCountInEveryLayoutMatchesTheGeneralConversion)
{
    // Random digits of each count from 1 to 16, placed so that the point falls before, inside and after them and
    // the exponent form starts on both sides; the direct conversions must take each layout at least once.
    std::mt19937_64 random(20240119);
    int directByLayout[4] = {};
    for (int length = 1; length <= 16; ++length) {
        // kk is where the point falls, counted from the first digit: the value is 0.DIGITS times
        // 10^kk. Digits 123 with kk 1 become 123e-2, that is 1.23.
        for (int kk = -6; kk <= 18; ++kk) {
            for (int i = 0; i < 40; ++i) {
                std::string digits;
                digits += static_cast<char>('1' + random() % 9);
                for (int d = 1; d < length; ++d)
                    digits += static_cast<char>('0' + random() % 10);
                // A final zero would be dropped from the shortest form and shorten the digit count
                // under test.
                if (length > 1 && digits.back() == '0')
                    digits.back() = '7';
                const std::string text = digits + "e" + std::to_string(kk - length);
                double value = 0;
                std::from_chars(text.data(), text.data() + text.size(), value);
                json::ShortestDecimal decimal;
                if (json::shortestShortDecimal(value, decimal) || json::shortestWidenedFloat(value, decimal)) {
                    // Layout 0 is the exponent form, 1 has zeros between point and digits, 2 is a
                    // whole number and 3 has the point inside. The limits match the writer's: 1e16
                    // has kk 17 and takes an exponent, 1e-5 has kk -4 and stays plain.
                    const int layout = kk > 16 || kk <= -5 ? 0 : kk <= 0 ? 1 : kk >= length ? 2 : 3;
                    ++directByLayout[layout];
                }
                for (const double signedValue : {value, -value})
                    ASSERT_EQ(fastText(signedValue), generalText(signedValue)) << text;
            }
        }
    }
    // Without this the test could pass with the general path doing all the work in some layout.
    for (const int count : directByLayout)
        EXPECT_GT(count, 0);
}

TEST(ShortestDouble, WholeNumbersShowEveryDigitPattern)
{
    // Whole doubles of 15 digits (taken directly) whose digits run through a sample of every eight-digit block,
    // with the written text checked against the integer's own digits.
#ifdef NDEBUG
    constexpr std::uint64_t kStride = 997;
#else
    constexpr std::uint64_t kStride = 99991;
#endif
    for (std::uint64_t block = 0; block < 100'000'000; block += kStride) {
        // The block lands at the top, in the middle and at the bottom of the number. Block 997
        // gives 9971234567, 100000000997999 and 998. All stay below 2^53, so the cast to double is
        // exact, and below 1e16, so no exponent appears.
        for (const std::uint64_t whole : {block * 10'000'000 + 1'234'567, 100'000'000'000'000 + block * 1'000 + 999,
                                          block + 1}) {
            const auto value = static_cast<double>(whole);
            ASSERT_EQ(fastText(value), std::to_string(whole) + ".0");
        }
    }
}

} // namespace
