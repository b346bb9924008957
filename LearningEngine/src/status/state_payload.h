#pragma once

#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/record.h"

#include <cstdint>
#include <optional>

namespace tavrel::engine {

// The read-only view classification takes of the payload of either scheduler. Keys of the other views
// ("easeFactor", "desiredRetention") are skipped like any unknown key.
struct StatePayload {
    std::optional<float> stability;
    std::optional<float> difficulty;
    std::uint32_t repetitions = 0;
    std::uint32_t lapses = 0;
    std::optional<std::int64_t> intervalDays;

    friend bool operator==(const StatePayload &, const StatePayload &) = default;
};

constexpr auto describeRecord(json::Tag<StatePayload>)
{
    return json::record<StatePayload>("struct StatePayload", json::optional("stability", &StatePayload::stability),
                                      json::optional("difficulty", &StatePayload::difficulty),
                                      json::defaulted("repetitions", &StatePayload::repetitions),
                                      json::defaulted("lapses", &StatePayload::lapses),
                                      json::optional("intervalDays", &StatePayload::intervalDays));
}

[[nodiscard]] json::Expected<StatePayload, json::DecodeError> state_payload_from_value(const json::JsonValue &payload);

} // namespace tavrel::engine
