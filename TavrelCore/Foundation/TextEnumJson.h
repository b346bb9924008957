#pragma once

// JSON form of every text-backed enumeration: its raw text as a JSON string.
// Reading a non-string is a type mismatch, a string that is no case's raw text
// is corrupted data; nothing is defaulted. Include only from .cpp files.

#include "Foundation/DecodingError.h"
#include "Foundation/JsonRead.h"
#include "Foundation/TextEnum.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tavrel {

template <TextEnum E>
[[nodiscard]] E textEnumValue(const nlohmann::json &value, std::string_view path)
{
    const QString text = json::stringValue(value, path);
    if (const auto parsed = fromRawValue<E>(text))
        return *parsed;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                        "Cannot initialize from invalid raw value " + text.toStdString());
}

template <TextEnum E>
void to_json(nlohmann::json &json, E value)
{
    json = json::fromQString(rawValue(value));
}

template <TextEnum E>
void from_json(const nlohmann::json &json, E &value)
{
    value = textEnumValue<E>(json, "");
}

} // namespace tavrel
