#pragma once

#include "json/expected.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::engine {

enum class EngineErrorKind : std::uint8_t {
    invalidRequest,
    invalidState,
    schedulerFailure,
    insufficientHistory,
    unsupportedVersion,
};

// The one failure value of every operation. `detail` belongs to invalidRequest, invalidState and
// schedulerFailure; `version` (the version the request carried) to unsupportedVersion.
struct EngineError {
    EngineErrorKind kind = EngineErrorKind::invalidRequest;
    std::string detail;
    std::uint32_t version = 0;

    friend bool operator==(const EngineError &, const EngineError &) = default;

    [[nodiscard]] static EngineError invalidRequest(std::string detail);
    [[nodiscard]] static EngineError invalidState(std::string detail);
    [[nodiscard]] static EngineError schedulerFailure(std::string detail);
    [[nodiscard]] static EngineError insufficientHistory();
    [[nodiscard]] static EngineError unsupportedVersion(std::uint32_t version);
};

// The wire code of a kind: "invalidRequest", "invalidState", "schedulerFailure", "insufficientHistory",
// "unsupportedVersion".
[[nodiscard]] std::string_view engine_error_code(EngineErrorKind kind) noexcept;

// The message written beside the code, e.g. "invalid request: " + detail, "unsupported contract version 7".
[[nodiscard]] std::string engine_error_message(const EngineError &error);

// What a fallible engine step answers: its value or the EngineError in its place.
template <class T>
using EngineResult = json::Expected<T, EngineError>;

} // namespace tavrel::engine
