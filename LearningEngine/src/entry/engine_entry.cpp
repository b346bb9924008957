#include "entry/engine_entry.h"

#include "entry/dispatcher.h"
#include "entry/in_place_operations.h"
#include "json/json_writer.h"
#include "model/engine_version.h"

#include <new>
#include <stdexcept>

namespace tavrel::engine {

namespace {

// An answer that cannot be written, or that does not fit in memory, becomes the fixed failure text.
template <class Outcome>
std::string responseOrFailureText(const Outcome &outcome)
{
    try {
        return serialize_engine_response(outcome);
    } catch (const json::JsonWriteError &) {
    } catch (const std::length_error &) {
    } catch (const std::bad_alloc &) {
    }
    return std::string(kSerializationFailureResponse);
}

// A request the in-place path did not answer, through the full reader.
std::string execute_in_full(std::string_view request_json)
{
    return responseOrFailureText(dispatch_with_full_reader(request_json));
}

} // namespace

std::string execute_learning_engine_json(std::string_view request_json)
{
    if (std::optional<std::string> response = respond_in_place(request_json))
        return std::move(*response);
    return execute_in_full(request_json);
}

std::string_view execute_learning_engine_json_reusing(std::string_view request_json)
{
    // Kept per thread: the writer whose buffer an answer is written into, and the full reader's answer, so
    // that the view returned stays valid until the thread's next call. Neither depends on the request (nothing
    // is looked up in them); a buffer grown past 64 KiB by a large answer (a long classification) is dropped
    // at the next call. Writing into a kept buffer instead of a fresh one is worth 13-16% of a schedule
    // call through the C ABI (BM_Schedule*ThroughCAbi).
    constexpr std::size_t kKeptCapacity = 64 * 1024;
    constexpr std::size_t kStartCapacity = 1024;
    thread_local json::JsonWriter writer(kStartCapacity);
    thread_local std::string fullAnswer;
    if (writer.capacity() > kKeptCapacity)
        writer = json::JsonWriter(kStartCapacity);
    if (fullAnswer.capacity() > kKeptCapacity)
        std::string().swap(fullAnswer);
    if (respond_in_place(request_json, writer))
        return writer.text();
    fullAnswer = execute_in_full(request_json);
    return fullAnswer;
}

std::string write_engine_response(const EngineOutcome &outcome)
{
    return responseOrFailureText(outcome);
}

std::string learning_engine_version()
{
    return std::string(kEngineVersion);
}

} // namespace tavrel::engine
