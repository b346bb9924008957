#include "entry/engine_entry.h"

#include "entry/dispatcher.h"
#include "entry/engine_version.h"
#include "entry/in_place_operations.h"
#include "json/json_writer.h"

#include <new>
#include <stdexcept>

namespace tavrel::engine {

std::string execute_learning_engine_json(std::string_view request_json)
{
    if (std::optional<std::string> response = respond_in_place(request_json))
        return std::move(*response);
    const OperationOutcome outcome = dispatch_engine_request(request_json);
    try {
        return serialize_engine_response(outcome);
    } catch (const json::JsonWriteError &) {
    } catch (const std::length_error &) {
    } catch (const std::bad_alloc &) {
    }
    return std::string(kSerializationFailureResponse);
}

std::string write_engine_response(const EngineOutcome &outcome)
{
    try {
        return serialize_engine_response(outcome);
    } catch (const json::JsonWriteError &) {
    } catch (const std::length_error &) {
    } catch (const std::bad_alloc &) {
    }
    return std::string(kSerializationFailureResponse);
}

std::string learning_engine_version()
{
    return std::string(kEngineVersion);
}

} // namespace tavrel::engine
