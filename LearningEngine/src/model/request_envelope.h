#pragma once

#include "json/buffered_value.h"
#include "json/decode_error.h"
#include "json/expected.h"
#include "json/record.h"
#include "model/engine_error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tavrel::engine {

// The operations a request may name, in their fixed order (also the order of the unknown-operation text).
enum class Operation : std::uint8_t {
    schedule,
    planSession,
    decideInteraction,
    recoverSession,
    simulateStudyPlan,
    planStudyPlanDay,
    optimizeFsrs,
    classifyState,
    classifyStates,
    pomodoro,
    orderLearningEvents,
    foldLearningHistory,
};

// The envelope's member that names the operation.
inline constexpr std::string_view kOperationKey = "operation";

inline constexpr std::array<std::string_view, 12> kOperationNames = {
    "schedule",       "planSession",    "decideInteraction", "recoverSession", "simulateStudyPlan",
    "planStudyPlanDay", "optimizeFsrs", "classifyState",     "classifyStates", "pomodoro",
    "orderLearningEvents", "foldLearningHistory",
};

[[nodiscard]] constexpr std::string_view rawValue(Operation operation) noexcept
{
    return kOperationNames[static_cast<std::size_t>(operation)];
}
[[nodiscard]] std::optional<Operation> operationFromText(std::string_view text) noexcept;

// The operation's record as the envelope left it: the members beside "operation" (named form, an object) or
// the elements after the operation name (positional form, a list), not yet read.
class RequestBody {
public:
    RequestBody() = default;
    RequestBody(json::BufferedValue value, std::optional<json::DecodeError> trailing)
        : value_(std::move(value)), trailing_(std::move(trailing))
    {
    }

    // Reads the operation's record under the common decoding rules. A record error comes first; once the
    // record has read cleanly, text after the request is refused ("trailing characters").
    template <class R>
    [[nodiscard]] EngineResult<R> read() const
    {
        json::Expected<R, json::DecodeError> record = json::readRecord<R>(value_);
        if (!record)
            return EngineError::invalidRequest(record.error().text);
        if (trailing_)
            return EngineError::invalidRequest(trailing_->text);
        return std::move(record).value();
    }

    // For an arm that reads no record: the trailing-characters failure if the request had one.
    [[nodiscard]] std::optional<EngineError> completeness() const
    {
        if (trailing_)
            return EngineError::invalidRequest(trailing_->text);
        return std::nullopt;
    }

    [[nodiscard]] const json::BufferedValue &value() const noexcept { return value_; }
    [[nodiscard]] bool isPositional() const noexcept { return value_.kind() == json::BufferedKind::list; }

private:
    json::BufferedValue value_{json::BufferedValue::Object{}};
    std::optional<json::DecodeError> trailing_;
};

// One decoded request: the operation and its not-yet-read record. It owns everything it holds.
struct EngineRequest {
    Operation operation = Operation::schedule;
    RequestBody body;
};

// Reads the request envelope: the object tagged by "operation" or the array with the operation name first.
// Syntax and tag failures carry their position; see RequestBody::read for the record and trailing text.
[[nodiscard]] json::Expected<EngineRequest, json::DecodeError> deserialize_engine_request(std::string_view request_json);

} // namespace tavrel::engine
