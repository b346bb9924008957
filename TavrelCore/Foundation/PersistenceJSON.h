#pragma once

// The persistence coder: the one JSON coder pair of stored library content (note documents, stored
// scheduler states). Instants are numbers of seconds since 2001-01-01 00:00:00 UTC, bytes Base64 text,
// identifiers upper-case text; keys are not required to be sorted. A record's to_json writes its
// instants as RFC 3339 text; the coder rewrites the members the record declares in JSONInstantPaths,
// so one record is written in either form by the coder in use. Include only from .cpp files.

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonText.h"

#include <string>
#include <string_view>

namespace tavrel::PersistenceJSON {

inline constexpr JSONInstantForm instantForm = JSONInstantForm::referenceDateSeconds;

class Encoder {
public:
    // The tree as it stands (instants already in this coder's form). EncodingError for a non-finite
    // number or text that is not UTF-8; nothing is written.
    [[nodiscard]] std::string encode(const nlohmann::json &tree) const { return writeCheckedJSON(tree); }

    template <DeclaresJSONInstants T>
    [[nodiscard]] std::string encode(const T &value) const
    {
        nlohmann::json tree = value;
        rewriteInstants(tree, JSONInstantPaths<T>::paths(), JSONInstantForm::rfc3339, instantForm);
        return writeCheckedJSON(tree);
    }
};

class Decoder {
public:
    [[nodiscard]] nlohmann::json decode(std::string_view text) const { return parseJSONText(text); }

    // DecodingError for malformed text, an instant member that is not a number, or any failure of the
    // record's own reading.
    template <DeclaresJSONInstants T>
    [[nodiscard]] T decode(std::string_view text) const
    {
        nlohmann::json tree = parseJSONText(text);
        if constexpr (ReadsJSONInstantsInPlace<T>) {
            return JSONInstantPaths<T>::read(tree, instantForm);
        } else {
            rewriteInstants(tree, JSONInstantPaths<T>::paths(), instantForm, JSONInstantForm::rfc3339);
            return tree.template get<T>();
        }
    }
};

[[nodiscard]] inline Encoder encoder() { return {}; }
[[nodiscard]] inline Decoder decoder() { return {}; }

} // namespace tavrel::PersistenceJSON
