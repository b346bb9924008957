#include "sm2/sm2_payload.h"

#include "model/payload_figures.h"

namespace tavrel::engine {

json::Expected<Sm2Payload, json::DecodeError> sm2_payload_from_value(const json::JsonValue &payload)
{
    return payload_from_value<Sm2Payload>(payload);
}

json::JsonValue sm2_payload_to_json(const Sm2Payload &payload)
{
    // Easy has no ceiling, so a huge stored ease can overflow: it is written as null.
    return payload_to_value(payload);
}

} // namespace tavrel::engine
