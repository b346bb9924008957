#pragma once

// The application's only road into the learning engine library: one JSON request text in, one JSON reply
// text out, as UTF-8 bytes in buffers that the engine library owns. The first call of the process checks
// that the linked library was built for the same calling contract; a mismatch means a broken build and
// stops the process. A failure status of an engine call is reported as EngineBindingError, so that one
// failed call never takes the learner's session down with it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrel {

// An engine call came back with a failure status, or a request could not be handed over at all.
class EngineBindingError : public std::runtime_error {
public:
    enum class Kind {
        enginePanic,              // status 2: the engine aborted the call; message() is its text
        unexpectedCallError,      // status 1 on a call that declares no error type
        cancelled,                // status 3: the engine does not support cancellation
        unexpectedCallStatusCode, // a status code outside 0 to 3
        requestTooLarge,          // the request does not fit the engine's 32-bit byte count
    };

    EngineBindingError(Kind kind, std::string message);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string &message() const noexcept { return m_message; }

private:
    Kind m_kind;
    std::string m_message;
};

namespace LearningEngineNative {

enum class BindingCheckResult : std::uint8_t { ok, contractVersionMismatch, apiChecksumMismatch };

// The calling contract this application was built for.
inline constexpr std::uint32_t kExpectedContractVersion = 30;
[[nodiscard]] std::uint16_t expectedExecuteChecksum() noexcept;
[[nodiscard]] std::uint16_t expectedVersionChecksum() noexcept;

// The largest request the engine's byte view can describe.
inline constexpr std::size_t kMaximumRequestBytes = 2147483647;

// Compares what a library reports with what this application expects, in the order version, execute
// checksum, version checksum.
[[nodiscard]] BindingCheckResult checkBindings(std::uint32_t contractVersion, std::uint16_t executeChecksum,
                                               std::uint16_t versionChecksum) noexcept;

// The message the process stops with for a failed check (empty for ok).
[[nodiscard]] std::string bindingCheckFailureMessage(BindingCheckResult result);

// The request length as the engine's byte view holds it; requestTooLarge above kMaximumRequestBytes.
[[nodiscard]] std::int32_t checkedRequestLength(std::size_t byteCount);

// Hands one request to the engine and returns its reply; malformed UTF-8 in the reply becomes U+FFFD.
// Throws EngineBindingError (requestTooLarge before anything is sent, or the kind of a failed status).
[[nodiscard]] std::string invoke(std::string_view requestJSON);

// The engine's version text, asked anew at every call. Throws EngineBindingError on a failed status.
[[nodiscard]] std::string engineVersion();

// How many times this process has asked the library for its contract version (the check runs once).
[[nodiscard]] int bindingCheckCount() noexcept;

// Reads bytes as UTF-8 text, replacing every malformed sequence with U+FFFD.
[[nodiscard]] std::string repairedUTF8(const std::uint8_t *data, std::size_t length);

} // namespace LearningEngineNative

} // namespace tavrel
