#include "status/state_payload.h"

#include "model/scheduler_payload_fields.h"

namespace tavrel::engine {

namespace {

// The common case, an object of plain numbers, read without converting the whole payload first.
std::optional<StatePayload> readPlainObject(const json::JsonValue &payload)
{
    using namespace payload_fields;
    if (!payload.is_object())
        return std::nullopt;
    StatePayload view;
    for (const auto &[key, value] : payload.items()) {
        bool read = true;
        if (key == "stability")
            read = readOptional(value, view.stability, payload_fields::readF32);
        else if (key == "difficulty")
            read = readOptional(value, view.difficulty, payload_fields::readF32);
        else if (key == "repetitions")
            read = readRequired(value, view.repetitions, payload_fields::readU32);
        else if (key == "lapses")
            read = readRequired(value, view.lapses, payload_fields::readU32);
        else if (key == "intervalDays")
            read = readOptional(value, view.intervalDays, payload_fields::readI64);
        if (!read)
            return std::nullopt;
    }
    return view;
}

} // namespace

json::Expected<StatePayload, json::DecodeError> state_payload_from_value(const json::JsonValue &payload)
{
    if (std::optional<StatePayload> view = readPlainObject(payload))
        return *view;
    return json::readDynamic<StatePayload>(payload);
}

} // namespace tavrel::engine
