// links: tavrel_learning_engine_static
// check-runs: 60000
// Any byte string handed to the engine's C ABI must come back as a response envelope: never an abort,
// never undefined behaviour, and the same bytes for the same request. A request answered in place must get
// the bytes the full reader gives it.
#include "tavrel_learning_engine.h"

#include "entry/dispatcher.h"
#include "entry/in_place_operations.h"
#include "model/envelope.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kEnvelopeStart = R"({"schemaVersion":1,"engineVersion":"0.1.0","result":)";

std::string_view textOf(const EngineBuffer &buffer)
{
    return {reinterpret_cast<const char *>(buffer.data), static_cast<std::size_t>(buffer.len)};
}

EngineBuffer execute(const uint8_t *data, std::size_t size)
{
    EngineCallStatus status{};
    EngineBuffer request = tavrel_learning_engine_buffer_from_bytes(
        EngineBytes{static_cast<int32_t>(size), size == 0 ? nullptr : data}, &status);
    if (status.code != 0)
        __builtin_trap();
    EngineBuffer response = tavrel_learning_engine_execute_learning_engine_json(request, &status);
    if (status.code != 0 || response.len > response.capacity)
        __builtin_trap();
    const std::string_view text = textOf(response);
    if (text.substr(0, kEnvelopeStart.size()) != kEnvelopeStart || text.back() != '}')
        __builtin_trap();
    return response;
}

void checkInPlaceAgainstFullReader(std::string_view request)
{
    const std::optional<std::string> inPlace = tavrel::engine::respond_in_place(request);
    if (!inPlace)
        return;
    const std::string full =
        tavrel::engine::serialize_engine_response(tavrel::engine::dispatch_with_full_reader(request));
    if (*inPlace != full)
        __builtin_trap();
}

void release(EngineBuffer buffer)
{
    EngineCallStatus status{};
    tavrel_learning_engine_buffer_free(buffer, &status);
    if (status.code != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    checkInPlaceAgainstFullReader(std::string_view(reinterpret_cast<const char *>(data), size));
    EngineBuffer first = execute(data, size);
    EngineBuffer second = execute(data, size);
    if (first.len != second.len || std::memcmp(first.data, second.data, first.len) != 0)
        __builtin_trap();
    release(first);
    release(second);
    return 0;
}
