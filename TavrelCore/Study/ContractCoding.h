/*
 * Turns JSON members into typed values, building on the json helpers. The required readers fetch
 * through json::member; the optional ones use json::optionalMember and give none when it returns
 * no pointer.
 */
#pragma once

// Reading helpers shared by the JSON forms of the study contracts. Include only from .cpp files.

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <QDateTime>

#include <optional>
#include <string_view>
#include <vector>

namespace tavrel::contract {

// The array check comes first because nlohmann also lets other values be iterated: null counts as
// empty and a plain number as one element. Elements keep their order, and an exception from one
// conversion abandons the whole array.
template <typename T>
[[nodiscard]] std::vector<T> arrayOf(const nlohmann::json &value, std::string_view path)
{
    json::expectArray(value, path);
    std::vector<T> result;
    result.reserve(value.size());
    for (const auto &element : value)
        result.push_back(element.get<T>());
    return result;
}

template <typename T>
[[nodiscard]] std::vector<T> requiredArray(const nlohmann::json &object, const char *key)
{
    return arrayOf<T>(json::member(object, key), key);
}

// Reads elements through json::uuidValue with the array's key instead of get<QUuid>(). Duplicates
// are kept.
[[nodiscard]] inline std::vector<QUuid> requiredUuidArray(const nlohmann::json &object, const char *key)
{
    const auto &value = json::member(object, key);
    json::expectArray(value, key);
    std::vector<QUuid> result;
    result.reserve(value.size());
    for (const auto &element : value)
        result.push_back(json::uuidValue(element, key));
    return result;
}

[[nodiscard]] inline QDateTime requiredInstant(const nlohmann::json &object, const char *key)
{
    return json::member(object, key).get<QDateTime>();
}

// A conversion that throws is passed on to the caller, not turned into none.
[[nodiscard]] inline std::optional<QDateTime> optionalInstant(const nlohmann::json &object, const char *key)
{
    if (const auto *value = json::optionalMember(object, key))
        return value->get<QDateTime>();
    return std::nullopt;
}

// E cannot be deduced from the arguments, so callers must name it.
template <TextEnum E>
[[nodiscard]] E requiredEnum(const nlohmann::json &object, const char *key)
{
    return textEnumValue<E>(json::member(object, key), key);
}

[[nodiscard]] inline bool requiredBool(const nlohmann::json &object, const char *key)
{
    return json::boolValue(json::member(object, key), key);
}

[[nodiscard]] inline double requiredDouble(const nlohmann::json &object, const char *key)
{
    return json::doubleValue(json::member(object, key), key);
}

// A stored 0 comes back as a filled optional, distinct from none.
[[nodiscard]] inline std::optional<std::int64_t> optionalInt64(const nlohmann::json &object, const char *key)
{
    if (const auto *value = json::optionalMember(object, key))
        return json::int64Value(*value, key);
    return std::nullopt;
}

// Testing the optional itself does not test the flag, since a stored false is also a filled
// optional.
[[nodiscard]] inline std::optional<bool> optionalBool(const nlohmann::json &object, const char *key)
{
    if (const auto *value = json::optionalMember(object, key))
        return json::boolValue(*value, key);
    return std::nullopt;
}

} // namespace tavrel::contract
