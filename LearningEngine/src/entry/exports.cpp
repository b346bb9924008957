// The engine's C ABI. Every exported call fills its status: code 0 with a valid result, or code 2 with the
// text of whatever aborted it (and the empty buffer). No exception leaves these functions.
#include "tavrel_learning_engine.h"

#include "entry/engine_entry.h"
#include "entry/interface_checksums.h"

#include <array>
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

// A request goes in and an answer comes out on every call, each in a small buffer: blocks of one size are
// kept per thread when released and handed out again, which spares malloc and free a round trip apiece.
constexpr std::uint64_t kSmallBlock = 1024;

// Trivially destructible, so that it stays usable while the thread's other objects are destroyed; the blocks
// themselves are released by ReleaseKeptBlocks when the thread ends.
struct KeptBlocks {
    std::array<std::uint8_t *, 4> blocks;
    std::size_t count;
    bool closed; // the thread is ending: nothing more is kept
};
thread_local KeptBlocks keptBlocks{};

struct ReleaseKeptBlocks {
    ReleaseKeptBlocks() = default;
    ReleaseKeptBlocks(const ReleaseKeptBlocks &) = delete;
    ReleaseKeptBlocks &operator=(const ReleaseKeptBlocks &) = delete;
    ~ReleaseKeptBlocks()
    {
        for (std::size_t i = 0; i < keptBlocks.count; ++i)
            std::free(keptBlocks.blocks[i]);
        keptBlocks.count = 0;
        keptBlocks.closed = true;
    }
};

// Memory for `size` bytes (at least one): a small block, kept or new, or exactly the size asked for.
EngineBuffer allocateForText(std::size_t size)
{
    if (size <= kSmallBlock) {
        KeptBlocks &kept = keptBlocks;
        if (kept.count > 0)
            return EngineBuffer{kSmallBlock, size, kept.blocks[--kept.count]};
        void *memory = std::malloc(kSmallBlock);
        if (memory == nullptr)
            throw std::bad_alloc();
        return EngineBuffer{kSmallBlock, size, static_cast<std::uint8_t *>(memory)};
    }
    void *memory = std::malloc(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return EngineBuffer{size, size, static_cast<std::uint8_t *>(memory)};
}

// Releases a buffer's memory; a small block is kept for the thread's next buffer while there is room.
void releaseBuffer(const EngineBuffer &buffer) noexcept
{
    KeptBlocks &kept = keptBlocks;
    if (buffer.capacity == kSmallBlock && !kept.closed && kept.count < kept.blocks.size()) {
        thread_local ReleaseKeptBlocks releaseAtThreadEnd;
        (void)releaseAtThreadEnd;
        kept.blocks[kept.count++] = buffer.data;
        return;
    }
    std::free(buffer.data);
}

// An answer's buffer: at least its length, a kept small block where one serves. Every byte is copied over,
// so the memory need not be cleared first.
EngineBuffer bufferFromText(std::string_view text)
{
    if (text.empty())
        return emptyBuffer();
    EngineBuffer buffer = allocateForText(text.size());
    std::memcpy(buffer.data, text.data(), text.size());
    return buffer;
}

// A buffer made from the caller's bytes: capacity and length are exactly their count, as callers rely on.
EngineBuffer exactBufferFromText(std::string_view text)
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
            ~Release() { releaseBuffer(buffer); }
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
        return exactBufferFromText(std::string_view(reinterpret_cast<const char *>(bytes.data),
                                                    static_cast<std::size_t>(bytes.len)));
    });
}

void tavrel_learning_engine_buffer_free(EngineBuffer buf, EngineCallStatus *status)
{
    guarded(status, 0, [&] {
        checkBuffer(buf);
        releaseBuffer(buf);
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
