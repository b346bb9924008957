#include "fsrs_engine/fsrs_payload.h"

#include "model/scheduler_payload_fields.h"

#include <cmath>

namespace tavrel::engine {

namespace {

json::JsonValue widened(float value)
{
    if (!std::isfinite(value))
        return json::JsonValue(nullptr);
    return json::JsonValue(static_cast<double>(value));
}

// The common case, an object of plain numbers, read without converting the whole payload first.
std::optional<FsrsPayload> readPlainObject(const json::JsonValue &payload)
{
    using namespace payload_fields;
    if (!payload.is_object())
        return std::nullopt;
    FsrsPayload view;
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
        else if (key == "desiredRetention")
            read = readRequired(value, view.desiredRetention, payload_fields::readF32);
        if (!read)
            return std::nullopt;
    }
    return view;
}

} // namespace

json::Expected<FsrsPayload, json::DecodeError> fsrs_payload_from_value(const json::JsonValue &payload)
{
    if (std::optional<FsrsPayload> view = readPlainObject(payload))
        return *view;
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
