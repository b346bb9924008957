#pragma once

// The sync coder: the JSON coder pair of sync payloads, envelopes, mutations and conflict sides.
// Instants are RFC 3339 text in UTC with milliseconds and "Z", read with or without a fraction;
// keys are not required to be sorted. Records write their instants in this form through their own
// to_json, so the coder only checks and frames the text. Include only from .cpp files.

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonText.h"

#include <string>
#include <string_view>

namespace tavrel::SyncJSON {

inline constexpr JSONInstantForm instantForm = JSONInstantForm::rfc3339;

class Encoder {
public:
    // EncodingError for a non-finite number or text that is not UTF-8; nothing is written.
    [[nodiscard]] std::string encode(const nlohmann::json &tree) const { return writeCheckedJSON(tree); }

    template <typename T>
    [[nodiscard]] std::string encode(const T &value) const
    {
        const nlohmann::json tree = value;
        return writeCheckedJSON(tree);
    }
};

class Decoder {
public:
    [[nodiscard]] nlohmann::json decode(std::string_view text) const { return parseJSONText(text); }

    template <typename T>
    [[nodiscard]] T decode(std::string_view text) const
    {
        return parseJSONText(text).template get<T>();
    }
};

[[nodiscard]] inline Encoder encoder() { return {}; }
[[nodiscard]] inline Decoder decoder() { return {}; }

} // namespace tavrel::SyncJSON
