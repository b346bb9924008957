#pragma once

#include "model/envelope.h"

#include <string_view>

namespace tavrel::engine {

// Decodes one request and runs its operation: the result (dynamic or written), or the EngineError that ended
// it (a request that cannot be decoded is "invalidRequest" with the reader's description).
[[nodiscard]] OperationOutcome dispatch_engine_request(std::string_view request_json);

} // namespace tavrel::engine
