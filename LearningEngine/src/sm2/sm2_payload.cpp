#include "sm2/sm2_payload.h"

#include <cmath>

namespace tavrel::engine {

json::Expected<Sm2Payload, json::DecodeError> sm2_payload_from_value(const json::JsonValue &payload)
{
    return json::readDynamic<Sm2Payload>(payload);
}

json::JsonValue sm2_payload_to_json(const Sm2Payload &payload)
{
    json::JsonValue object = json::toJsonValue(payload);
    // Easy has no ceiling, so a huge stored ease can overflow; JSON has no infinity, and null is written.
    if (!std::isfinite(payload.easeFactor))
        object["easeFactor"] = json::JsonValue(nullptr);
    return object;
}

} // namespace tavrel::engine
