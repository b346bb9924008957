#pragma once

// The sync coder: the JSON coder pair of sync payloads, envelopes, mutations and conflict sides.
// Instants are RFC 3339 text in UTC with milliseconds and "Z", read with or without a fraction;
// keys are not required to be sorted. Records write their instants in this form through their own
// to_json, so the coder only checks and frames the text. Include only from .cpp files.

#include "Foundation/JSONCoding.h"

#include <string>
#include <string_view>

namespace tavrel::SyncJSON {

inline constexpr JSONInstantForm instantForm = JSONInstantForm::rfc3339;

// EncodingError for a non-finite number or text that is not UTF-8; nothing is written.
using Encoder = CheckedJSONEncoder;
using Decoder = JSONTextDecoder;

[[nodiscard]] inline Encoder encoder() { return {}; }
[[nodiscard]] inline Decoder decoder() { return {}; }

} // namespace tavrel::SyncJSON
