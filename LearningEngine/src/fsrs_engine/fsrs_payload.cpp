#include "fsrs_engine/fsrs_payload.h"

#include <cmath>

namespace tavrel::engine {

namespace {

json::JsonValue widened(float value)
{
    if (!std::isfinite(value))
        return json::JsonValue(nullptr);
    return json::JsonValue(static_cast<double>(value));
}

} // namespace

json::Expected<FsrsPayload, json::DecodeError> fsrs_payload_from_value(const json::JsonValue &payload)
{
    return json::readDynamic<FsrsPayload>(payload);
}

json::JsonValue fsrs_payload_to_json(float stability, float difficulty, std::uint32_t repetitions,
                                     std::uint32_t lapses, float desiredRetention)
{
    json::JsonValue object = json::JsonValue::object();
    object["desiredRetention"] = widened(desiredRetention);
    object["difficulty"] = widened(difficulty);
    object["lapses"] = json::JsonValue(static_cast<std::uint64_t>(lapses));
    object["repetitions"] = json::JsonValue(static_cast<std::uint64_t>(repetitions));
    object["stability"] = widened(stability);
    return object;
}

} // namespace tavrel::engine
