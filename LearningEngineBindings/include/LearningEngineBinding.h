#pragma once

#include <string>

namespace tavrel {

// The engine library's version text, read through its C ABI.
[[nodiscard]] std::string learningEngineLibraryVersion();

} // namespace tavrel
