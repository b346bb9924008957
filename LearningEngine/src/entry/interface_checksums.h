#pragma once

#include <cstdint>
#include <string_view>

namespace tavrel::engine {

// The binding layer's calling conventions that both sides were generated for.
inline constexpr std::uint32_t kContractVersion = 30;

// A published function's checksum: FNV-1a over its interface description, folded to 16 bits. Bindings
// generated from the same description carry the same numbers.
[[nodiscard]] constexpr std::uint16_t interfaceChecksum(std::string_view description) noexcept
{
    std::uint32_t hash = 2166136261u;
    for (const char c : description) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

inline constexpr std::string_view kExecuteDescription =
    "tavrel_learning_engine::execute_learning_engine_json(request_json: string) -> string";
inline constexpr std::string_view kVersionDescription = "tavrel_learning_engine::learning_engine_version() -> string";

inline constexpr std::uint16_t kExecuteChecksum = interfaceChecksum(kExecuteDescription);
inline constexpr std::uint16_t kVersionChecksum = interfaceChecksum(kVersionDescription);

} // namespace tavrel::engine
