#include "sm2/sm2_payload.h"

#include "model/scheduler_payload_fields.h"

#include <cmath>

namespace tavrel::engine {

namespace {

// The common case, an object holding the four figures as plain numbers, read without converting the whole
// payload first. A missing key is left to the full reader, which names it.
std::optional<Sm2Payload> readPlainObject(const json::JsonValue &payload)
{
    using namespace payload_fields;
    if (!payload.is_object())
        return std::nullopt;
    Sm2Payload view;
    int found = 0;
    for (const auto &[key, value] : payload.items()) {
        bool read = true;
        if (key == "repetitions")
            read = readRequired(value, view.repetitions, payload_fields::readU32);
        else if (key == "intervalDays")
            read = readRequired(value, view.intervalDays, payload_fields::readU32);
        else if (key == "easeFactor")
            read = readRequired(value, view.easeFactor, payload_fields::readF64);
        else if (key == "lapses")
            read = readRequired(value, view.lapses, payload_fields::readU32);
        else
            continue;
        if (!read)
            return std::nullopt;
        ++found;
    }
    if (found != 4)
        return std::nullopt;
    return view;
}

} // namespace

json::Expected<Sm2Payload, json::DecodeError> sm2_payload_from_value(const json::JsonValue &payload)
{
    if (std::optional<Sm2Payload> view = readPlainObject(payload))
        return *view;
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
