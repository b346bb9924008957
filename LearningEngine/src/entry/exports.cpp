// The engine's C ABI. Every exported call fills its status: code 0 with a valid result, or code 2 with the
// text of whatever aborted it (and the empty buffer). No exception leaves these functions.
#include "tavrel_learning_engine.h"

#include "entry/engine_entry.h"
#include "entry/interface_checksums.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::int8_t kCallSuccess = 0;
constexpr std::int8_t kCallAborted = 2;
constexpr std::string_view kUnknownAbort = "the engine call was aborted by an error of unknown kind";

// A malformed buffer or argument from the caller: reported like any other abort.
class AbortError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

EngineBuffer emptyBuffer() noexcept
{
    return EngineBuffer{0, 0, nullptr};
}

// Buffers live in malloc'd memory so that reserve can grow them in place.
EngineBuffer allocateBuffer(std::uint64_t capacity, std::uint64_t length)
{
    if (capacity == 0)
        return emptyBuffer();
    if (capacity > std::numeric_limits<std::size_t>::max() / 2)
        throw std::bad_alloc();
    void *memory = std::calloc(static_cast<std::size_t>(capacity), 1);
    if (memory == nullptr)
        throw std::bad_alloc();
    return EngineBuffer{capacity, length, static_cast<std::uint8_t *>(memory)};
}

// A buffer holding exactly `text` (capacity and length its size). Every byte is copied over, so the memory need
// not be cleared first.
EngineBuffer bufferFromText(std::string_view text)
{
    if (text.empty())
        return emptyBuffer();
    void *memory = std::malloc(text.size());
    if (memory == nullptr)
        throw std::bad_alloc();
    std::memcpy(memory, text.data(), text.size());
    return EngineBuffer{text.size(), text.size(), static_cast<std::uint8_t *>(memory)};
}

void checkBuffer(const EngineBuffer &buffer)
{
    if (buffer.len > buffer.capacity)
        throw AbortError("engine buffer length exceeds its capacity");
    if (buffer.data == nullptr && (buffer.capacity != 0 || buffer.len != 0))
        throw AbortError("engine buffer without data has a non-zero capacity or length");
}

void succeed(EngineCallStatus *status) noexcept
{
    if (status != nullptr) {
        status->code = kCallSuccess;
        status->error_buf = emptyBuffer();
    }
}

void reportAbort(EngineCallStatus *status, std::string_view text) noexcept
{
    if (status == nullptr)
        return;
    status->code = kCallAborted;
    status->error_buf = emptyBuffer();
    try {
        status->error_buf = bufferFromText(text);
    } catch (...) {
        // Not even the message fits: the code alone tells the caller.
    }
}

// Runs one exported call, turning anything thrown into the abort status.
template <class Result, class Call>
Result guarded(EngineCallStatus *status, Result onAbort, Call &&call) noexcept
{
    try {
        Result result = call();
        succeed(status);
        return result;
    } catch (const std::exception &error) {
        reportAbort(status, error.what());
    } catch (...) {
        reportAbort(status, kUnknownAbort);
    }
    return onAbort;
}

} // namespace

extern "C" {

EngineBuffer tavrel_learning_engine_execute_learning_engine_json(EngineBuffer request_json, EngineCallStatus *status)
{
    return guarded(status, emptyBuffer(), [&] {
        checkBuffer(request_json);
        // The request buffer is ours from here on: read it in place, then release it.
        struct Release {
            EngineBuffer buffer;
            ~Release() { std::free(buffer.data); }
        } release{request_json};
        const std::string_view text(reinterpret_cast<const char *>(request_json.data),
                                    static_cast<std::size_t>(request_json.len));
        return bufferFromText(tavrel::engine::execute_learning_engine_json_reusing(text));
    });
}

EngineBuffer tavrel_learning_engine_learning_engine_version(EngineCallStatus *status)
{
    return guarded(status, emptyBuffer(), [] { return bufferFromText(tavrel::engine::learning_engine_version()); });
}

EngineBuffer tavrel_learning_engine_buffer_from_bytes(EngineBytes bytes, EngineCallStatus *status)
{
    return guarded(status, emptyBuffer(), [&] {
        if (bytes.len < 0)
            throw AbortError("byte view with a negative length");
        if (bytes.data == nullptr && bytes.len != 0)
            throw AbortError("byte view without data has a non-zero length");
        return bufferFromText(std::string_view(reinterpret_cast<const char *>(bytes.data),
                                               static_cast<std::size_t>(bytes.len)));
    });
}

void tavrel_learning_engine_buffer_free(EngineBuffer buf, EngineCallStatus *status)
{
    guarded(status, 0, [&] {
        checkBuffer(buf);
        std::free(buf.data);
        return 0;
    });
}

EngineBuffer tavrel_learning_engine_buffer_alloc(uint64_t len, EngineCallStatus *status)
{
    return guarded(status, emptyBuffer(), [&] { return allocateBuffer(len, len); });
}

EngineBuffer tavrel_learning_engine_buffer_reserve(EngineBuffer buf, uint64_t additional, EngineCallStatus *status)
{
    return guarded(status, emptyBuffer(), [&] {
        checkBuffer(buf);
        if (additional > std::numeric_limits<std::uint64_t>::max() - buf.len)
            throw std::length_error("engine buffer reserve overflows");
        const std::uint64_t needed = buf.len + additional;
        if (needed <= buf.capacity)
            return buf;
        if (needed > std::numeric_limits<std::size_t>::max() / 2)
            throw std::bad_alloc();
        void *grown = std::realloc(buf.data, static_cast<std::size_t>(needed));
        if (grown == nullptr)
            throw std::bad_alloc(); // the caller's buffer stays valid and still theirs to release
        return EngineBuffer{needed, buf.len, static_cast<std::uint8_t *>(grown)};
    });
}

uint32_t tavrel_learning_engine_contract_version(void)
{
    return tavrel::engine::kContractVersion;
}

uint16_t tavrel_learning_engine_checksum_execute_learning_engine_json(void)
{
    return tavrel::engine::kExecuteChecksum;
}

uint16_t tavrel_learning_engine_checksum_learning_engine_version(void)
{
    return tavrel::engine::kVersionChecksum;
}

} // extern "C"
