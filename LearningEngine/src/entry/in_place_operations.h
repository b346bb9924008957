#pragma once

#include "model/envelope.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::engine {

namespace json {
class JsonWriter;
}

// "schedule" and "classifyStates" answered from in-place views of the request text (entry/request_views.h),
// for requests of the plain shape that succeed. Nothing for any other request: the dispatcher then reads it
// with the full reader, which gives the same answer for everything these arms answer.
[[nodiscard]] std::optional<OperationOutcome> run_in_place(std::string_view request_json);

// The same, as the whole response envelope.
[[nodiscard]] std::optional<std::string> respond_in_place(std::string_view request_json);

// The same into `writer`, written from its start (its memory reused): true with the envelope as its text,
// false (the writer then holds anything) when the request is not answered in place.
[[nodiscard]] bool respond_in_place(std::string_view request_json, json::JsonWriter &writer);

} // namespace tavrel::engine
