#pragma once

#include <string_view>

namespace tavrel::engine {

// The engine's version text, as reported in every response envelope.
inline constexpr std::string_view kEngineVersion = "0.1.0";

} // namespace tavrel::engine
