/*
 * Builds the engine's failure values and turns them into the code and message a response carries.
 * Each factory fills only what its kind uses: a detail text, a version number, or neither.
 */
#include "model/engine_error.h"

namespace tavrel::engine {

EngineError EngineError::invalidRequest(std::string detail)
{
    return {EngineErrorKind::invalidRequest, std::move(detail), 0};
}

EngineError EngineError::invalidState(std::string detail)
{
    return {EngineErrorKind::invalidState, std::move(detail), 0};
}

EngineError EngineError::schedulerFailure(std::string detail)
{
    return {EngineErrorKind::schedulerFailure, std::move(detail), 0};
}

// Carries no data, since the message for this kind is a fixed sentence.
EngineError EngineError::insufficientHistory()
{
    return {EngineErrorKind::insufficientHistory, {}, 0};
}

EngineError EngineError::unsupportedVersion(std::uint32_t version)
{
    return {EngineErrorKind::unsupportedVersion, {}, version};
}

// The views refer to string literals, so they stay valid after the error is gone.
std::string_view engine_error_code(EngineErrorKind kind) noexcept
{
    switch (kind) {
    case EngineErrorKind::invalidRequest: return "invalidRequest";
    case EngineErrorKind::invalidState: return "invalidState";
    case EngineErrorKind::schedulerFailure: return "schedulerFailure";
    case EngineErrorKind::insufficientHistory: return "insufficientHistory";
    case EngineErrorKind::unsupportedVersion: return "unsupportedVersion";
    }
    // Reached only by a value outside the five kinds; engine_error_message falls back to the same
    // kind, so code and message still agree.
    return "invalidRequest";
}

std::string engine_error_message(const EngineError &error)
{
    switch (error.kind) {
    case EngineErrorKind::invalidRequest: return "invalid request: " + error.detail;
    case EngineErrorKind::invalidState: return "invalid scheduler state: " + error.detail;
    case EngineErrorKind::schedulerFailure: return "scheduler failure: " + error.detail;
    case EngineErrorKind::insufficientHistory:
        return "at least 20 explicit review ratings are required for personal optimization";
    case EngineErrorKind::unsupportedVersion: return "unsupported contract version " + std::to_string(error.version);
    }
    return "invalid request: " + error.detail;
}

} // namespace tavrel::engine
