#include "json/json_writer.h"
#include "json/decimal_powers.h"
#include "json/shortest_double.h"
#include "json/string_bytes.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <emmintrin.h>

namespace tavrel::engine::json {

namespace {

// "00" to "99": two digits per division.
constexpr std::array<char, 200> makeDigitPairs()
{
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

void putPair(char *at, std::uint32_t pair) noexcept
{
    std::memcpy(at, kDigitPairs.data() + 2 * pair, 2);
}

// The decimal digits of `value`, ending just before `end`; returns where they start (at most 20 bytes back).
char *putDigitsBackward(char *end, std::uint64_t value) noexcept
{
    // Eight digits at a time, then 32-bit steps.
    while (value >= 100'000'000) {
        auto chunk = static_cast<std::uint32_t>(value % 100'000'000);
        value /= 100'000'000;
        for (int i = 0; i < 4; ++i) {
            end -= 2;
            putPair(end, chunk % 100);
            chunk /= 100;
        }
    }
    auto rest = static_cast<std::uint32_t>(value);
    while (rest >= 100) {
        end -= 2;
        putPair(end, rest % 100);
        rest /= 100;
    }
    if (rest >= 10) {
        end -= 2;
        putPair(end, rest);
    } else {
        *--end = static_cast<char>('0' + rest);
    }
    return end;
}

// The eight decimal digits of `value` (below 10^8, leading zeros kept) as eight 16-bit lanes, the first digit
// in the lowest: the two four-digit halves, each spread over four lanes, divided there by 1000, 100, 10 and 1
// (multiply-high by a rounded reciprocal, then by a power of two), and each lane less ten times the one
// before it. Every step is exact below 10^8.
__m128i eightDigitLanes(std::uint32_t value) noexcept
{
    const __m128i whole = _mm_cvtsi32_si128(static_cast<int>(value));
    // value / 10000 as value * ceil(2^45 / 10000) >> 45.
    const __m128i high = _mm_srli_epi64(_mm_mul_epu32(whole, _mm_set1_epi32(static_cast<int>(0xd1b71759U))), 45);
    const __m128i low = _mm_sub_epi32(whole, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
    // Lanes: high * 4 four times, then low * 4 four times.
    const __m128i halves = _mm_slli_epi64(_mm_unpacklo_epi16(high, low), 2);
    const __m128i pairs = _mm_unpacklo_epi16(halves, halves);
    const __m128i spread = _mm_unpacklo_epi32(pairs, pairs);
    // x * 4 * 8389 >> 25 = x / 1000, x * 4 * 5243 >> 21 = x / 100, x * 4 * 13108 >> 19 = x / 10, x * 4 >> 2 = x.
    const __m128i reciprocals = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
    const __m128i shifts = _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
    const __m128i prefixes = _mm_mulhi_epu16(_mm_mulhi_epu16(spread, reciprocals), shifts);
    // Each prefix less ten times the one before it (the first of each half less nothing) is its last digit.
    const __m128i tens = _mm_slli_epi64(_mm_mullo_epi16(prefixes, _mm_set1_epi16(10)), 16);
    return _mm_sub_epi16(prefixes, tens);
}

// Sixteen digits at `at`: those of `high` then those of `low` (each below 10^8, leading zeros kept).
void putSixteenDigits(char *at, std::uint32_t high, std::uint32_t low) noexcept
{
    const __m128i digits = _mm_packus_epi16(eightDigitLanes(high), eightDigitLanes(low));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_add_epi8(digits, _mm_set1_epi8('0')));
}


// The number of decimal digits of a nonzero value.
int decimalLength(std::uint64_t value) noexcept
{
    const auto guess = static_cast<std::size_t>(((64 - std::countl_zero(value)) * 1233) >> 12);
    return static_cast<int>(guess) + (value >= kIntegerPowersOfTen[guess] ? 1 : 0);
}

// The digits of `significand` (from 1 to below 10^18, `length` of them) at `at`, followed by zeros up to 18 bytes:
// scaled to 18 digits first, they are written whole, already where they go.
[[gnu::always_inline]] inline void putLeadingDigits(char *at, std::uint64_t significand, int length) noexcept
{
    const std::uint64_t scaled = significand * kIntegerPowersOfTen[static_cast<std::size_t>(18 - length)];
    const std::uint64_t high = scaled / 100'000'000;
    const std::uint64_t top = high / 100'000'000; // below 100
    putPair(at, static_cast<std::uint32_t>(top));
    putSixteenDigits(at + 2, static_cast<std::uint32_t>(high - top * 100'000'000),
                     static_cast<std::uint32_t>(scaled - high * 100'000'000));
}

// The text of the nonzero magnitude significand * 10^exponent (significand from 1 to below 10^18, no trailing
// zero digit) at `put`, laid out as layOutDigits below does it, with the digits written in place. Returns the
// end of the text (at most 42 bytes of room are touched).
char *putShortest(char *put, std::uint64_t significand, int exponent) noexcept
{
    const int length = decimalLength(significand);
    const int kk = length + exponent; // 10^(kk-1) <= magnitude < 10^kk
    if (kk > 0 && kk <= 16) {
        if (kk >= length) {
            // The zeros after the digits are there already (kk <= 16 < 18).
            putLeadingDigits(put, significand, length);
            put[kk] = '.';
            put[kk + 1] = '0';
            return put + kk + 2;
        }
        // The integer digits (at most 16), the point, then the fraction digits (at most 17), each piece copied
        // in one fixed-size block.
        char digits[40];
        putLeadingDigits(digits, significand, length);
        std::memcpy(put, digits, 16);
        put[kk] = '.';
        std::memcpy(put + kk + 1, digits + kk, 17);
        return put + length + 1;
    }
    if (kk > -5 && kk <= 0) {
        put[0] = '0';
        put[1] = '.';
        std::memset(put + 2, '0', 8);
        putLeadingDigits(put + 2 - kk, significand, length);
        return put + 2 - kk + length;
    }
    // d.ddde-7, de+16: the first digit moved before the point.
    putLeadingDigits(put + 1, significand, length);
    put[0] = put[1];
    put[1] = '.';
    put += length > 1 ? length + 1 : 1;
    *put++ = 'e';
    return std::to_chars(put, put + 8, kk - 1).ptr;
}

// The text of a nonzero finite magnitude whose shortest digits are `digits` (`length` of them, no trailing zero)
// with 10^(kk-1) <= magnitude < 10^kk: plain decimals for magnitudes from 1e-5 up to 1e16, an exponent beyond,
// always with a decimal point or an exponent. Pieces are copied in fixed 24-byte blocks (`digits` and `put`
// leave room), which compile to plain moves. Returns the end of the text.
char *layOutDigits(char *put, const char *digits, int length, int kk) noexcept
{
    if (kk >= length && kk <= 16) {
        std::memcpy(put, digits, 24);
        put += length;
        std::memset(put, '0', 16);
        put += kk - length;
        *put++ = '.';
        *put++ = '0';
    } else if (kk > 0 && kk <= 16) {
        std::memcpy(put, digits, 24);
        put += kk;
        *put++ = '.';
        std::memcpy(put, digits + kk, 24);
        put += length - kk;
    } else if (kk > -5 && kk <= 0) {
        *put++ = '0';
        *put++ = '.';
        std::memset(put, '0', 8);
        put += -kk;
        std::memcpy(put, digits, 24);
        put += length;
    } else {
        *put++ = digits[0];
        if (length > 1) {
            *put++ = '.';
            std::memcpy(put, digits + 1, 24);
            put += length - 1;
        }
        *put++ = 'e';
        put = std::to_chars(put, put + 8, kk - 1).ptr;
    }
    return put;
}

// The shortest round-trip digits of a nonzero finite magnitude from std::to_chars; returns their count and
// sets kk as layOutDigits wants it.
int generalDigits(double magnitude, char (&digits)[48], int &kk) noexcept
{
    char scientific[48];
    const auto result = std::to_chars(scientific, scientific + 40, magnitude, std::chars_format::scientific);
    const char *cursor = scientific;
    const char *const end = result.ptr;
    // "d.ddde+XX" or "de+XX": the exponent is the short tail after the last 'e'.
    const char *e = end - 1;
    while (*e != 'e')
        --e;
    digits[0] = cursor[0];
    int length = 1;
    if (cursor[1] == '.') {
        std::memcpy(digits + 1, cursor + 2, 24);
        length += static_cast<int>(e - (cursor + 2));
    }
    int exponent = 0;
    const char *exponentDigit = e + 1;
    const bool negativeExponent = *exponentDigit == '-';
    if (*exponentDigit == '+' || *exponentDigit == '-')
        ++exponentDigit;
    for (; exponentDigit < end; ++exponentDigit)
        exponent = exponent * 10 + (*exponentDigit - '0');
    if (negativeExponent)
        exponent = -exponent;
    kk = exponent + 1; // 10^(kk-1) <= magnitude < 10^kk
    return length;
}

// Room a double's text needs while it is composed: at most 24 bytes of text, and the fixed-size block copies
// above reach at most 42 bytes in.
constexpr std::size_t kDoubleRoom = kDoubleTextRoom;

// The text of any double at `at` (kDoubleRoom bytes of room); returns its end. `general` skips the direct
// conversion of widened floats.
char *putDouble(char *at, double value, bool general) noexcept
{
    // Widened floats and short decimals first: the direct conversions turn down zeros, non-finite values and
    // other doubles.
    ShortestDecimal shortest;
    if (!general && (shortestWidenedFloat(value, shortest) || shortestShortDecimal(value, shortest))) {
        // The sign is written either way and kept only for a negative value.
        at[0] = '-';
        return putShortest(at + (value < 0 ? 1 : 0), shortest.significand, shortest.exponent);
    }
    if (!std::isfinite(value)) {
        std::memcpy(at, "null", 4);
        return at + 4;
    }
    if (value == 0.0) {
        if (std::signbit(value)) {
            std::memcpy(at, "-0.0", 4);
            return at + 4;
        }
        std::memcpy(at, "0.0", 3);
        return at + 3;
    }
    char *put = at;
    if (value < 0) {
        *put++ = '-';
        value = -value;
    }
    char digits[48];
    int kk = 0;
    const int length = generalDigits(value, digits, kk);
    return layOutDigits(put, digits, length, kk);
}

// A quoted string with its escapes, handed to `append` in pieces: runs of plain bytes and escapes.
template <class Append>
void quote(std::string_view text, Append &&append)
{
    static constexpr char kHex[] = "0123456789abcdef";
    append("\"", 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs without anything to escape, eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, sizeof chunk);
            if (hasSpecialByte(chunk))
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kPlain[byte])
            continue;
        if (i > start)
            append(text.data() + start, i - start);
        start = i + 1;
        switch (byte) {
        case '"': append("\\\"", 2); break;
        case '\\': append("\\\\", 2); break;
        case '\b': append("\\b", 2); break;
        case '\f': append("\\f", 2); break;
        case '\n': append("\\n", 2); break;
        case '\r': append("\\r", 2); break;
        case '\t': append("\\t", 2); break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xf]};
            append(escape, sizeof escape);
        }
        }
    }
    if (text.size() > start)
        append(text.data() + start, text.size() - start);
    append("\"", 1);
}

} // namespace

void appendDouble(std::string &out, double value)
{
    char text[kDoubleRoom];
    out.append(text, static_cast<std::size_t>(putDouble(text, value, false) - text));
}

void appendDoubleGeneral(std::string &out, double value)
{
    char text[kDoubleRoom];
    out.append(text, static_cast<std::size_t>(putDouble(text, value, true) - text));
}

std::string formatDouble(double value)
{
    std::string text;
    appendDouble(text, value);
    return text;
}

void appendQuoted(std::string &out, std::string_view text)
{
    quote(text, [&out](const char *bytes, std::size_t size) { out.append(bytes, size); });
}

void JsonWriter::grow(std::size_t size)
{
    buffer_.resize(std::max({buffer_.size() * 2, length_ + size, std::size_t{64}}));
}

char *putUnsignedText(char *at, std::uint64_t value) noexcept
{
    if (value < 10) {
        *at = static_cast<char>('0' + value);
        return at + 1;
    }
    if (value < 100) {
        putPair(at, static_cast<std::uint32_t>(value));
        return at + 2;
    }
    const int length = decimalLength(value);
    putDigitsBackward(at + length, value);
    return at + length;
}

void JsonWriter::writeLongerUnsigned(std::uint64_t value)
{
    char *const at = room(20);
    length_ += static_cast<std::size_t>(putUnsignedText(at, value) - at);
}

void JsonWriter::writeSigned(std::int64_t value)
{
    if (value >= 0) {
        writeUnsigned(static_cast<std::uint64_t>(value));
        return;
    }
    const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(value);
    char *const at = room(21);
    at[0] = '-';
    const int length = decimalLength(magnitude);
    putDigitsBackward(at + 1 + length, magnitude);
    length_ += static_cast<std::size_t>(length) + 1;
}

char *putDoubleText(char *at, double value) noexcept
{
    // Widened floats, the doubles written most, without the general path's frame.
    ShortestDecimal shortest;
    if (shortestWidenedFloat(value, shortest)) {
        at[0] = '-';
        return putShortest(at + (value < 0 ? 1 : 0), shortest.significand, shortest.exponent);
    }
    return putDouble(at, value, false);
}

void JsonWriter::writeDouble(double value)
{
    char *const at = room(kDoubleRoom);
    length_ += static_cast<std::size_t>(putDoubleText(at, value) - at);
}

void JsonWriter::writeString(std::string_view text)
{
    // Short strings, mostly plain (names, codes): copied and checked in one pass, kept when nothing needs
    // an escape.
    constexpr std::size_t kShort = 32;
    if (text.size() <= kShort) {
        char *const at = room(text.size() + 2);
        at[0] = '"';
        bool plain = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            at[i + 1] = text[i];
            plain = plain && kPlain[static_cast<unsigned char>(text[i])];
        }
        if (plain) {
            at[text.size() + 1] = '"';
            length_ += text.size() + 2;
            return;
        }
    }
    quote(text, [this](const char *bytes, std::size_t size) { writeRaw({bytes, size}); });
}

void JsonWriter::writeValue(const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::value_t::null: writeNull(); return;
    case JsonValue::value_t::boolean: writeBool(value.get<bool>()); return;
    case JsonValue::value_t::number_unsigned: writeUnsigned(value.get<std::uint64_t>()); return;
    case JsonValue::value_t::number_integer: writeSigned(value.get<std::int64_t>()); return;
    case JsonValue::value_t::number_float: writeDouble(value.get<double>()); return;
    case JsonValue::value_t::string: writeString(value.get_ref<const std::string &>()); return;
    case JsonValue::value_t::array: {
        writeChar('[');
        bool first = true;
        for (const JsonValue &item : value.get_ref<const JsonValue::array_t &>()) {
            if (!first)
                writeChar(',');
            first = false;
            writeValue(item);
        }
        writeChar(']');
        return;
    }
    case JsonValue::value_t::object: {
        writeChar('{');
        bool first = true;
        for (const auto &[key, item] : value.get_ref<const JsonValue::object_t &>()) {
            if (!first)
                writeChar(',');
            first = false;
            writeString(key);
            writeChar(':');
            writeValue(item);
        }
        writeChar('}');
        return;
    }
    case JsonValue::value_t::binary:
    case JsonValue::value_t::discarded: break;
    }
    throw JsonWriteError("value cannot be written as JSON text");
}

} // namespace tavrel::engine::json
