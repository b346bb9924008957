#pragma once

#include "model/envelope.h"

#include <string_view>

namespace tavrel::engine {

// Decodes one request and runs its operation: the result (dynamic or written), or the EngineError that ended
// it (a request that cannot be decoded is "invalidRequest" with the reader's description).
// Requests of the plain shape for "schedule" and "classifyStates" are answered from the request text in place;
// everything else, and whatever those arms leave, goes through dispatch_with_full_reader.
[[nodiscard]] OperationOutcome dispatch_engine_request(std::string_view request_json);

// The same answer, always through the full reader and the buffered request body.
[[nodiscard]] OperationOutcome dispatch_with_full_reader(std::string_view request_json);

} // namespace tavrel::engine
