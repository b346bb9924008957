#pragma once

#include "json/buffered_value.h"

#include <nlohmann/json.hpp>

namespace tavrel::engine::json {

// The dynamic JSON value: a payload carried through the engine, and every result before it is written.
// Objects are maps ordered by the bytes of their keys, each key once, so results come out with sorted keys.
// Numbers keep their shape: unsigned, signed and float stay apart (build results with the C++ type the
// record declares; a float is widened to double when it is stored).
using JsonValue = nlohmann::json;

// A buffered request value as a dynamic value; a key that stands twice keeps its last value.
[[nodiscard]] JsonValue toDynamic(const BufferedValue &value);
[[nodiscard]] JsonValue toDynamic(BufferedValue &&value);

// A dynamic value as a buffered one, so that payload views are read by the same record readers. Integers
// that are not negative become unsigned, as the reader would have buffered them.
[[nodiscard]] BufferedValue fromDynamic(const JsonValue &value);

} // namespace tavrel::engine::json
