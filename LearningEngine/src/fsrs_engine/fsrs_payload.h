#pragma once

#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/record.h"

#include <cstdint>
#include <optional>

namespace tavrel::engine {

// The FSRS figures of one memory unit. Stability and difficulty are both present (the card has a memory
// state) or both absent (FSRS never reviewed it); the FSRS step refuses a payload with only one.
struct FsrsPayload {
    std::optional<float> stability;
    std::optional<float> difficulty;
    std::uint32_t repetitions = 0;    // reviews scheduled by FSRS
    std::uint32_t lapses = 0;         // agains given while repetitions was above 0
    float desiredRetention = 0.9f;    // informational: the step uses the request's value

    friend bool operator==(const FsrsPayload &, const FsrsPayload &) = default;
};

constexpr auto describeRecord(json::Tag<FsrsPayload>)
{
    return json::record<FsrsPayload>("struct FsrsPayload", json::optional("stability", &FsrsPayload::stability),
                                     json::optional("difficulty", &FsrsPayload::difficulty),
                                     json::defaulted("repetitions", &FsrsPayload::repetitions),
                                     json::defaulted("lapses", &FsrsPayload::lapses),
                                     json::defaulted("desiredRetention", &FsrsPayload::desiredRetention));
}

[[nodiscard]] json::Expected<FsrsPayload, json::DecodeError> fsrs_payload_from_value(const json::JsonValue &payload);

// Every declared key (absent figures as null); floats widened to double, a value that is not finite written
// as null.
[[nodiscard]] json::JsonValue fsrs_payload_to_json(const FsrsPayload &payload);

} // namespace tavrel::engine
