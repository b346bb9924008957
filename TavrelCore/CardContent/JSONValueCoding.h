#pragma once

// Conversions between JSONValue and typed values through their JSON forms.
// Include only from .cpp files: it pulls in the full JSON library.

#include "CardContent/JSONValue.h"

#include <nlohmann/json.hpp>

namespace tavrel {

template <typename T>
JSONValue JSONValue::encoding(const T &value)
{
    const nlohmann::json json = value;
    return fromJSON(json);
}

template <typename T>
T JSONValue::decode() const
{
    return toJSON().template get<T>();
}

} // namespace tavrel
