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

// An instant that is neither form fails with "Invalid RFC3339 date: " and the text as read, the sync
// decoder's own wording; every other failure is the record's DecodingError unchanged.
[[noreturn]] void rethrowAsSyncDecodingError(const DecodingError &error);

class Decoder : public JSONTextDecoder {
public:
    [[nodiscard]] nlohmann::json decode(std::string_view text) const { return JSONTextDecoder::decode(text); }

    template <typename T>
    [[nodiscard]] T decode(std::string_view text) const
    {
        return value<T>(decode(text));
    }

    // A record from a tree already read, as decode<T> reads it from text.
    template <typename T>
    [[nodiscard]] T value(const nlohmann::json &tree) const
    {
        try {
            return tree.template get<T>();
        } catch (const DecodingError &error) {
            rethrowAsSyncDecodingError(error);
        }
    }
};

[[nodiscard]] inline Encoder encoder() { return {}; }
[[nodiscard]] inline Decoder decoder() { return {}; }

} // namespace tavrel::SyncJSON
