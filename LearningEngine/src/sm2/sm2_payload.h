#pragma once

#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/record.h"

#include <cstdint>

namespace tavrel::engine {

// The SM-2 figures of one memory unit, as the SM-2 step reads and writes its payload.
struct Sm2Payload {
    std::uint32_t repetitions = 0;    // ratings other than again since the last again
    std::uint32_t intervalDays = 0;   // 0 for a new or just failed card
    double easeFactor = 2.5;
    std::uint32_t lapses = 0;         // agains given while the card had a previous review

    friend bool operator==(const Sm2Payload &, const Sm2Payload &) = default;
};

constexpr auto describeRecord(json::Tag<Sm2Payload>)
{
    return json::record<Sm2Payload>("struct Sm2Payload", json::required("repetitions", &Sm2Payload::repetitions),
                                    json::required("intervalDays", &Sm2Payload::intervalDays),
                                    json::required("easeFactor", &Sm2Payload::easeFactor),
                                    json::required("lapses", &Sm2Payload::lapses));
}

// Reads a payload by key (object) or by position (array of four); the error text is the reader's.
[[nodiscard]] json::Expected<Sm2Payload, json::DecodeError> sm2_payload_from_value(const json::JsonValue &payload);

// Exactly the four SM-2 keys; the ease is written as a double, a whole value with ".0".
[[nodiscard]] json::JsonValue sm2_payload_to_json(const Sm2Payload &payload);

} // namespace tavrel::engine
