#include "status/state_payload.h"

namespace tavrel::engine {

json::Expected<StatePayload, json::DecodeError> state_payload_from_value(const json::JsonValue &payload)
{
    return json::readDynamic<StatePayload>(payload);
}

} // namespace tavrel::engine
