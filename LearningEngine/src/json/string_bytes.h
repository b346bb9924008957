#pragma once

// What the reader and the writer agree a JSON string may carry unescaped.

#include <array>
#include <cstddef>
#include <cstdint>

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

} // namespace tavrel::engine::json
