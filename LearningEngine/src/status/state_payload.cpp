/*
 * Decodes a scheduler payload into the fields classification needs, passing decoding errors on to
 * the caller.
 */
#include "status/state_payload.h"

#include "model/payload_figures.h"

namespace tavrel::engine {

json::Expected<StatePayload, json::DecodeError> state_payload_from_value(const json::JsonValue &payload)
{
    return payload_from_value<StatePayload>(payload);
}

} // namespace tavrel::engine
