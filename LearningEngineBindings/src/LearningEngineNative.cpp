/*
 * Carries requests through the engine's C ABI and brings replies back as well-formed UTF-8. Both
 * invoke and engineVersion pass ensureBindings first, so neither exchanges buffers with a library
 * of another contract. Each engine call gets a fresh status, checkStatus turns a non-zero code
 * into EngineBindingError, and takeText copies the reply before giving its buffer back. The state
 * shared between threads is the check counter and the check result remembered inside
 * ensureBindings.
 */
#include "LearningEngineNative.h"

#include "tavrel_learning_engine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tavrel {

EngineBindingError::EngineBindingError(Kind kind, std::string message)
    : std::runtime_error("learning engine call failed: " + message)
    , m_kind(kind)
    , m_message(std::move(message))
{
}

namespace LearningEngineNative {

namespace {

// FNV-1a over a call's interface description, folded to 16 bits: the derivation the engine library uses
// for the numbers it reports.
constexpr std::uint16_t interfaceChecksum(std::string_view description) noexcept
{
    std::uint32_t hash = 2166136261u;
    for (const char c : description) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // flip the upper hash bits too.
        hash ^= static_cast<unsigned char>(c);
        // Wrap-around modulo 2^32 is part of the hash, so the type must stay 32 bits wide and
        // unsigned.
        hash *= 16777619u;
    }
    // Both halves count towards the result: a hash of 0x12345678 folds to 0x1234 ^ 0x5678 =
    // 0x444C.
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

// Every character of these descriptions enters the hash, so even a changed space gives another
// checksum and makes the binding check fail.
constexpr std::uint16_t kExecuteChecksum = interfaceChecksum(
    "tavrel_learning_engine::execute_learning_engine_json(request_json: string) -> string");
constexpr std::uint16_t kVersionChecksum =
    interfaceChecksum("tavrel_learning_engine::learning_engine_version() -> string");

constexpr const char *kPanicWithoutMessage = "the learning engine aborted the call without a message";

std::atomic<int> g_checkCount{0};

[[noreturn]] void stopProcess(const std::string &message)
{
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    // std::abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

BindingCheckResult runBindingCheck() noexcept
{
    g_checkCount.fetch_add(1, std::memory_order_relaxed);
    const std::uint32_t version = tavrel_learning_engine_contract_version();
    // Returning here keeps the checksum functions from being called on a library of another
    // contract.
    if (version != kExpectedContractVersion)
        return BindingCheckResult::contractVersionMismatch;
    return checkBindings(version, tavrel_learning_engine_checksum_execute_learning_engine_json(),
                         tavrel_learning_engine_checksum_learning_engine_version());
}

// Runs the check once per process; every binding operation consults its remembered result first.
void ensureBindings()
{
    // Initialisation of a local static runs once even when several threads arrive together; the
    // others wait for its result.
    static const BindingCheckResult result = runBindingCheck();
    if (result != BindingCheckResult::ok)
        stopProcess(bindingCheckFailureMessage(result));
}

// Code 0 with an empty error buffer, so a call that leaves the status untouched reads as a
// success.
EngineCallStatus freshStatus() noexcept
{
    return EngineCallStatus{0, EngineBuffer{0, 0, nullptr}};
}

// Runs in checkStatus just before a throw, so it keeps its own failure to itself and the original
// error is the one that reaches the caller.
void releaseBuffer(EngineBuffer buffer) noexcept
{
    EngineCallStatus status = freshStatus();
    tavrel_learning_engine_buffer_free(buffer, &status);
    // A failed release leaves nothing the caller could act on; the error text, if any, is released too.
    if (status.code != 0 && status.error_buf.data != nullptr) {
        // The outcome of this second release is dropped, which ends the chain instead of releasing
        // error texts without end.
        EngineCallStatus ignored = freshStatus();
        tavrel_learning_engine_buffer_free(status.error_buf, &ignored);
    }
}

// Returns only for code 0. Every other branch gives the error buffer back before throwing, so
// callers use the buffer an engine call returned only after this has come back.
void checkStatus(EngineCallStatus &status)
{
    switch (status.code) {
    case 0:
        return;
    case 1:
        releaseBuffer(status.error_buf);
        throw EngineBindingError(EngineBindingError::Kind::unexpectedCallError,
                                 "the engine reported an error value on a call that declares none");
    case 2: {
        std::string message = kPanicWithoutMessage;
        // The text is copied while the engine's buffer is still alive; the release below ends its
        // lifetime. An empty or null buffer keeps the default message.
        if (status.error_buf.len > 0 && status.error_buf.data != nullptr)
            message = repairedUTF8(status.error_buf.data, static_cast<std::size_t>(status.error_buf.len));
        releaseBuffer(status.error_buf);
        throw EngineBindingError(EngineBindingError::Kind::enginePanic, message);
    }
    case 3:
        releaseBuffer(status.error_buf);
        throw EngineBindingError(EngineBindingError::Kind::cancelled, "Cancellation not supported yet");
    default:
        releaseBuffer(status.error_buf);
        throw EngineBindingError(EngineBindingError::Kind::unexpectedCallStatusCode,
                                 "unexpected call status code " + std::to_string(status.code));
    }
}

// Reads a reply buffer into text and hands the buffer back to the engine, whatever happens.
std::string takeText(EngineBuffer buffer)
{
    // repairedUTF8 copies the bytes, so the result stays valid after the free below. A null buffer
    // reads as an empty reply.
    std::string text = buffer.data == nullptr
                           ? std::string()
                           : repairedUTF8(buffer.data, static_cast<std::size_t>(buffer.len));
    EngineCallStatus status = freshStatus();
    tavrel_learning_engine_buffer_free(buffer, &status);
    // A failed release surfaces as an exception even though the text has already been read.
    checkStatus(status);
    return text;
}

// The UTF-8 sequence starting at text[i]: its length and whether it is well formed. A malformed one is
// its maximal well-started prefix (at least one byte), which becomes a single U+FFFD.
struct Sequence {
    std::size_t length;
    bool valid;
};

// Needs i < length. The lead byte fixes the size and the range of the second byte; later bytes
// need only be 80 to BF. For E2 82 41 the third byte fails at k = 2, giving {2, false}, so
// decoding resumes at 41 and the letter A survives.
Sequence sequenceAt(const std::uint8_t *text, std::size_t length, std::size_t i) noexcept
{
    const std::uint8_t lead = text[i];
    if (lead < 0x80)
        return {1, true};
    std::size_t size = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        // After F0, a second byte below 90 would be an overlong form; after F4, one above 8F would
        // pass U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (overlong ASCII) and F5 upwards cannot start a
        // sequence, so each is replaced on its own.
        return {1, false};
    }
    for (std::size_t k = 1; k < size; ++k) {
        // The text ends inside the sequence. This test has to precede the read of text[i + k].
        if (i + k >= length)
            return {k, false};
        const std::uint8_t c = text[i + k];
        const std::uint8_t min = k == 1 ? low : 0x80;
        const std::uint8_t max = k == 1 ? high : 0xBF;
        if (c < min || c > max)
            return {k, false};
    }
    return {size, true};
}

} // namespace

std::uint16_t expectedExecuteChecksum() noexcept
{
    return kExecuteChecksum;
}

std::uint16_t expectedVersionChecksum() noexcept
{
    return kVersionChecksum;
}

BindingCheckResult checkBindings(std::uint32_t contractVersion, std::uint16_t executeChecksum,
                                 std::uint16_t versionChecksum) noexcept
{
    // Matters for direct callers; when runBindingCheck calls, the version has already matched.
    if (contractVersion != kExpectedContractVersion)
        return BindingCheckResult::contractVersionMismatch;
    if (executeChecksum != kExecuteChecksum || versionChecksum != kVersionChecksum)
        return BindingCheckResult::apiChecksumMismatch;
    return BindingCheckResult::ok;
}

std::string bindingCheckFailureMessage(BindingCheckResult result)
{
    switch (result) {
    case BindingCheckResult::ok:
        return {};
    case BindingCheckResult::contractVersionMismatch:
        return "The learning engine library was built for a different binding contract version. "
               "Clean and rebuild the project.";
    case BindingCheckResult::apiChecksumMismatch:
        return "The learning engine library reports a different interface checksum. "
               "Clean and rebuild the project.";
    }
    return "The learning engine library failed its binding check.";
}

std::int32_t checkedRequestLength(std::size_t byteCount)
{
    // The limit is the largest std::int32_t, so the cast below keeps the value: 2147483647 passes,
    // 2147483648 throws.
    if (byteCount > kMaximumRequestBytes)
        throw EngineBindingError(EngineBindingError::Kind::requestTooLarge,
                                 "the request of " + std::to_string(byteCount) +
                                     " bytes exceeds the engine's limit of " +
                                     std::to_string(kMaximumRequestBytes) + " bytes");
    return static_cast<std::int32_t>(byteCount);
}

std::string repairedUTF8(const std::uint8_t *data, std::size_t length)
{
    std::string text;
    // Enough for well-formed input. Replacements can outgrow it: 41 FF 42 becomes 41 EF BF BD 42,
    // five bytes from three.
    text.reserve(length);
    for (std::size_t i = 0; i < length;) {
        // Runs of ASCII, the whole of most replies, are taken at once.
        std::size_t asciiEnd = i;
        while (asciiEnd < length && data[asciiEnd] < 0x80)
            ++asciiEnd;
        if (asciiEnd > i) {
            text.append(reinterpret_cast<const char *>(data + i), asciiEnd - i);
            i = asciiEnd;
            continue;
        }
        const Sequence sequence = sequenceAt(data, length, i);
        if (sequence.valid)
            text.append(reinterpret_cast<const char *>(data + i), sequence.length);
        else
            text.append("\xEF\xBF\xBD");
        // The length is at least 1 even for a malformed sequence, so the loop always advances.
        i += sequence.length;
    }
    return text;
}

std::string invoke(std::string_view requestJSON)
{
    ensureBindings();
    const std::int32_t length = checkedRequestLength(requestJSON.size());
    EngineCallStatus status = freshStatus();
    const EngineBytes bytes{length, reinterpret_cast<const std::uint8_t *>(requestJSON.data())};
    const EngineBuffer request = tavrel_learning_engine_buffer_from_bytes(bytes, &status);
    checkStatus(status);
    status = freshStatus();
    // The engine consumes the request buffer whatever its answer.
    const EngineBuffer reply = tavrel_learning_engine_execute_learning_engine_json(request, &status);
    // The reply is read only after a success. The request is not released here on either path,
    // since the engine has already consumed it and a second free would hit the same buffer.
    checkStatus(status);
    return takeText(reply);
}

std::string engineVersion()
{
    ensureBindings();
    EngineCallStatus status = freshStatus();
    const EngineBuffer reply = tavrel_learning_engine_learning_engine_version(&status);
    checkStatus(status);
    return takeText(reply);
}

int bindingCheckCount() noexcept
{
    return g_checkCount.load(std::memory_order_relaxed);
}

} // namespace LearningEngineNative

} // namespace tavrel
