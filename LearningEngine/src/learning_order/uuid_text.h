#pragma once

#include "model/engine_error.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrel::engine {

using UuidBytes = std::array<std::uint8_t, 16>;

// Reads a UUID text: every "-" is dropped wherever it stands, and the rest must be exactly 32 hexadecimal
// digits of either case. Anything else ("{...}", a urn prefix, blanks) is "invalid request: <text> is not a
// UUID", with the text exactly as received.
[[nodiscard]] EngineResult<UuidBytes> parse_uuid_text(std::string_view text);

} // namespace tavrel::engine
