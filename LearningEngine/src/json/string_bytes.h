#pragma once

// What the reader and the writer agree a JSON string may carry unescaped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The reader and the writer take sixteen bytes at a time with SSE2, which every x86-64 target has.
#if !defined(__SSE2__)
#error "the engine's JSON reader and writer need SSE2"
#endif
#include <emmintrin.h>

namespace tavrel::engine::json {

// Bytes a string may hold as they are: not a control character, not the quotation mark, not a backslash.
constexpr std::array<bool, 256> makePlainTable()
{
    std::array<bool, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = i >= 0x20 && i != '"' && i != '\\';
    return table;
}
inline constexpr std::array<bool, 256> kPlain = makePlainTable();

// True when one of the eight bytes is not plain: a quotation mark, a backslash or a control character.
// (Bytes from 0x80 up never match, so UTF-8 runs pass eight bytes at a time.)
constexpr bool hasSpecialByte(std::uint64_t chunk)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t control = (chunk - kOnes * 0x20) & ~chunk & kHigh;
    return (control | hasZero(chunk ^ (kOnes * '"')) | hasZero(chunk ^ (kOnes * '\\'))) != 0;
}

// The index of the first byte at or after `i` that is not plain (or `size`); `sawHigh` is set when a byte from
// 0x80 up was passed on the way, which then needs the UTF-8 check. Sixteen bytes at a time, then eight, then one.
inline std::size_t skipPlainBytes(const unsigned char *bytes, std::size_t i, std::size_t size, bool &sawHigh) noexcept
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        // A byte minus 0x1F (saturating at zero) is zero exactly for the control characters.
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                             _mm_cmpeq_epi8(_mm_subs_epu8(chunk, lastControl), zero));
        const auto specialMask = static_cast<unsigned>(_mm_movemask_epi8(special));
        const auto highMask = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (specialMask != 0) {
            const unsigned before = (specialMask & (0u - specialMask)) - 1u;
            sawHigh = sawHigh || (highMask & before) != 0;
            return i + static_cast<std::size_t>(__builtin_ctz(specialMask));
        }
        sawHigh = sawHigh || highMask != 0;
        i += 16;
    }
    std::uint64_t highBits = 0;
    while (i + 8 <= size) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes + i, sizeof chunk);
        if (hasSpecialByte(chunk))
            break;
        highBits |= chunk;
        i += 8;
    }
    while (i < size && kPlain[bytes[i]])
        highBits |= bytes[i++];
    sawHigh = sawHigh || (highBits & 0x8080808080808080ULL) != 0;
    return i;
}

// A short text exactly as compact JSON writes it: a string with its quotation marks and, for a key, the colon
// after it. The reader matches it whole, so text that differs in any byte (an escape, white space) is simply
// not taken and is then read the general way; the writer copies it whole.
struct WrittenText {
    static constexpr std::size_t kCapacity = 32;
    alignas(16) std::array<char, kCapacity> bytes{};
    std::size_t size = 0;
    // The bytes compared in the first 16 (for texts up to 16 bytes long).
    std::uint32_t firstMask = 0;

    [[nodiscard]] constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// True when `text` can be made a WrittenText (with a leading comma when `comma`): plain ASCII that fits.
constexpr bool fitsWrittenText(std::string_view text, bool key, bool comma)
{
    if (text.size() + (key ? 3 : 2) + (comma ? 1 : 0) > WrittenText::kCapacity)
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
            return false;
    }
    return true;
}

// `text` quoted, and followed by a colon when it is a key. Only bytes a string holds unescaped are accepted,
// so that a match is exactly the string the general reader would read.
constexpr WrittenText writtenText(std::string_view text, bool key)
{
    if (!fitsWrittenText(text, key, false))
        throw "written text must be plain ASCII of at most 32 bytes";
    WrittenText written;
    written.size = text.size() + (key ? 3 : 2);
    written.bytes[0] = '"';
    for (std::size_t i = 0; i < text.size(); ++i)
        written.bytes[i + 1] = text[i];
    written.bytes[text.size() + 1] = '"';
    if (key)
        written.bytes[text.size() + 2] = ':';
    written.firstMask = written.size >= 16 ? 0xFFFFu : (1u << written.size) - 1u;
    return written;
}

// A key as compact JSON writes it after an earlier member: the comma, the quoted key and the colon.
constexpr WrittenText writtenKeyAfterComma(std::string_view key)
{
    if (!fitsWrittenText(key, true, true))
        throw "written text must be plain ASCII of at most 32 bytes";
    const WrittenText plain = writtenText(key, true);
    WrittenText written;
    written.bytes[0] = ',';
    for (std::size_t i = 0; i < plain.size; ++i)
        written.bytes[i + 1] = plain.bytes[i];
    written.size = plain.size + 1;
    written.firstMask = written.size >= 16 ? 0xFFFFu : (1u << written.size) - 1u;
    return written;
}

// Text composed at compile time (the fixed runs of requests and answers), held in place.
template <std::size_t Capacity>
struct FixedText {
    std::array<char, Capacity> bytes{};
    std::size_t size = 0;

    constexpr FixedText &append(std::string_view text)
    {
        if (text.size() > Capacity - size)
            throw "fixed text longer than its capacity";
        for (const char byte : text)
            bytes[size++] = byte;
        return *this;
    }
    constexpr FixedText &appendUnsigned(std::uint32_t value)
    {
        char digits[10] = {};
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            const char digit[] = {digits[--count], '\0'};
            append(std::string_view(digit, 1));
        }
        return *this;
    }
    [[nodiscard]] constexpr std::string_view view() const { return {bytes.data(), size}; }
};

} // namespace tavrel::engine::json
