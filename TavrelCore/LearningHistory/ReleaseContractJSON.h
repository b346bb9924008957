#pragma once

// The JSON coder pair of the release contract: compact text with every object's keys sorted, instants
// as RFC 3339 text in UTC with exactly three fractional digits and "Z". The engine bridge, the study
// contracts and the stores write and read their records with it. Records take their JSON form from
// their own to_json / from_json; the Qt value serializers of the foundation write instants this way,
// so the coders only add the text framing. Include only from .cpp files.

#include "Foundation/DecodingError.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/JsonText.h"
#include "Foundation/QtJson.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::ReleaseContractJSON {

// The form the coder writes instants in (see Foundation/JSONCoding.h).
inline constexpr JSONInstantForm instantForm = JSONInstantForm::rfc3339;

// "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC; parts below the millisecond are cut.
[[nodiscard]] QString string(const QDateTime &instant);
// RFC 3339 with a "Z" or a numeric offset, with or without fractional seconds; nothing otherwise.
[[nodiscard]] std::optional<QDateTime> date(QStringView text);

// Writes a JSON value as compact text with sorted keys (nlohmann keeps object members sorted at every
// level). A non-finite number or text that is not valid UTF-8 is an EncodingError; nothing is written.
using Encoder = CheckedJSONEncoder;

// Reads text as JSON, then as a record. Malformed text and every record failure are DecodingErrors;
// an instant that is not RFC 3339 text fails with "Expected an RFC3339 timestamp, got " and the text.
using Decoder = JSONTextDecoder;

// Fresh coders; they hold no state, so any number may be used at once.
[[nodiscard]] inline Encoder makeEncoder() { return {}; }
[[nodiscard]] inline Decoder makeDecoder() { return {}; }

} // namespace tavrel::ReleaseContractJSON
