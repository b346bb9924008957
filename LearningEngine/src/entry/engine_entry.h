#pragma once

#include "model/envelope.h"

#include <string>
#include <string_view>

namespace tavrel::engine {

// The engine's one entry: a request text in, a response envelope text out, whatever happened. Nothing is kept
// between calls, so calls may run on any thread and several at once.
[[nodiscard]] std::string execute_learning_engine_json(std::string_view request_json);

// The same answer in a buffer the calling thread keeps between calls (no allocation for a plain answer); the
// view is valid until the thread's next call.
[[nodiscard]] std::string_view execute_learning_engine_json_reusing(std::string_view request_json);

// Writes the envelope of an outcome; when it cannot be written, the fixed serialization-failure text.
[[nodiscard]] std::string write_engine_response(const EngineOutcome &outcome);

// "0.1.0", the text every envelope carries as "engineVersion".
[[nodiscard]] std::string learning_engine_version();

} // namespace tavrel::engine
