#pragma once

#include "json/json_value.h"
#include "model/engine_error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::engine {

// The one response written when the envelope itself cannot be written (140 bytes).
inline constexpr std::string_view kSerializationFailureResponse =
    R"({"schemaVersion":1,"engineVersion":"unknown","result":null,"error":{"code":"serialization","message":"failed to serialize engine response"}})";

inline constexpr std::uint32_t kResponseSchemaVersion = 1;

// The outcome an operation hands to the envelope: its result already converted to a dynamic value, or the
// failure in its place.
using EngineOutcome = EngineResult<json::JsonValue>;

namespace json {
class JsonWriter;
}

// Writes {"code":...,"message":...}.
void serialize_engine_error(json::JsonWriter &writer, const EngineError &error);

// Writes {"schemaVersion":1,"engineVersion":"0.1.0","result":...,"error":...}. Throws when the result holds a
// value JSON text cannot express; the entry then answers kSerializationFailureResponse.
[[nodiscard]] std::string serialize_engine_response(const EngineOutcome &outcome);

} // namespace tavrel::engine
