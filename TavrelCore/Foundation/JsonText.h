#pragma once

// Reading and writing whole JSON texts for any type with a JSON form
// (to_json / from_json). Include only from .cpp files.

#include "Foundation/DecodingError.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tavrel {

// Parses UTF-8 JSON text; invalid text is a DecodingError (dataCorrupted).
[[nodiscard]] nlohmann::json parseJSONText(std::string_view text);

template <typename T>
[[nodiscard]] T decodeJSONText(std::string_view text)
{
    return parseJSONText(text).template get<T>();
}

template <typename T>
[[nodiscard]] std::string encodeJSONText(const T &value)
{
    const nlohmann::json json = value;
    return json.dump();
}

} // namespace tavrel
