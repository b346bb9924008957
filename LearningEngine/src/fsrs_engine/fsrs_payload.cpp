/*
 * Reads and writes FSRS payloads as JSON values through the generic record functions, driven by
 * the record description of FsrsPayload.
 */
#include "fsrs_engine/fsrs_payload.h"

#include "model/payload_figures.h"

namespace tavrel::engine {

json::Expected<FsrsPayload, json::DecodeError> fsrs_payload_from_value(const json::JsonValue &payload)
{
    return payload_from_value<FsrsPayload>(payload);
}

json::JsonValue fsrs_payload_to_json(const FsrsPayload &payload)
{
    return payload_to_value(payload);
}

} // namespace tavrel::engine
