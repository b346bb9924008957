#pragma once

#include "json/json_value.h"
#include "model/engine_error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavrel::engine {

// The one response written when the envelope itself cannot be written (140 bytes).
inline constexpr std::string_view kSerializationFailureResponse =
    R"({"schemaVersion":1,"engineVersion":"unknown","result":null,"error":{"code":"serialization","message":"failed to serialize engine response"}})";

inline constexpr std::uint32_t kResponseSchemaVersion = 1;

// The outcome an operation hands to the envelope: its result already converted to a dynamic value, or the
// failure in its place.
using EngineOutcome = EngineResult<json::JsonValue>;

// A result an arm has already written as JSON text (records written straight from their fields, in the
// writer's forms), so that the envelope copies it instead of converting and sorting a dynamic value.
struct WrittenResult {
    std::string text;
};

// What an arm answers: its result as a dynamic value, or already written, or the failure in its place.
class OperationOutcome {
public:
    OperationOutcome(json::JsonValue value) : storage_(std::in_place_index<0>, std::move(value)) {}
    OperationOutcome(WrittenResult written) : storage_(std::in_place_index<1>, std::move(written)) {}
    OperationOutcome(EngineError error) : storage_(std::in_place_index<2>, std::move(error)) {}

    [[nodiscard]] bool has_value() const noexcept { return storage_.index() != 2; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] const json::JsonValue *dynamicValue() const noexcept { return std::get_if<0>(&storage_); }
    [[nodiscard]] const WrittenResult *written() const noexcept { return std::get_if<1>(&storage_); }
    [[nodiscard]] const EngineError &error() const & { return std::get<2>(storage_); }

private:
    std::variant<json::JsonValue, WrittenResult, EngineError> storage_;
};

namespace json {
class JsonWriter;
}

// The response envelope around a result written in place: the start up to "result": and the end after it.
void write_response_start(json::JsonWriter &writer);
inline constexpr std::string_view kResponseSuccessEnd = R"(,"error":null})";

// Writes {"code":...,"message":...}.
void serialize_engine_error(json::JsonWriter &writer, const EngineError &error);

// Writes {"schemaVersion":1,"engineVersion":"0.1.0","result":...,"error":...}. Throws when the result holds a
// value JSON text cannot express; the entry then answers kSerializationFailureResponse.
[[nodiscard]] std::string serialize_engine_response(const EngineOutcome &outcome);
[[nodiscard]] std::string serialize_engine_response(const OperationOutcome &outcome);

} // namespace tavrel::engine
