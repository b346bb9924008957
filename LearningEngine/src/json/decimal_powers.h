#pragma once

// The powers of ten the reader and the writer convert numbers with: every one a uint64_t holds (10^0 to
// 10^19), and as doubles every one a double holds exactly (10^0 to 10^22).

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrel::engine::json {

inline constexpr std::array<std::uint64_t, 20> kIntegerPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t &entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// 10^0 to 10^19 converted from the integers exactly (each is below 2^64 and has at most 53 significant bits
// once its factors of two are taken out); 10^20 to 10^22 likewise as 10^19 times 10, 100 and 1000.
inline constexpr std::array<double, 23> kExactPowersOfTen = [] {
    std::array<double, 23> powers{};
    for (std::size_t i = 0; i < kIntegerPowersOfTen.size(); ++i)
        powers[i] = static_cast<double>(kIntegerPowersOfTen[i]);
    for (std::size_t i = kIntegerPowersOfTen.size(); i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10.0;
    return powers;
}();

static_assert(kExactPowersOfTen[22] == 1e22 && kExactPowersOfTen[15] == 1e15);

} // namespace tavrel::engine::json
