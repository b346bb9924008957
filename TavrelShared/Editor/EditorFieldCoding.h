/*
 * Turns records into JSON and back by unfolding their key tables at compile time. The two field
 * walkers go through a record's keys and settle whether a key may be missing; the two value
 * functions choose the form of a value by its type and call the walkers again for nested records.
 * Failures leave as exceptions, so a caller gets a whole record or none.
 */
#pragma once

// The field tables that drive the JSON forms of the editor protocol's records: each record lists its
// keys once (`codingFields`) and this one reader/writer walks that list both ways, so a key can never
// be written under one name and read under another. Include only from .cpp files.

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"
#include "Foundation/JsonRead.h"
#include "Foundation/TextEnum.h"
#include "Foundation/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tavrel::editorcoding {

// Tells optional members apart at compile time, so that the walkers can treat a missing key as no
// value.
template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool isVector = false;
template <typename T>
inline constexpr bool isVector<std::vector<T>> = true;

// Holds for a type with a static key table and picks the nested-record branch below.
template <typename T>
concept HasCodingFields = requires { T::codingFields; };

// Declared ahead of the walkers, since walkers and value functions call each other.
template <typename T>
nlohmann::json encodeValue(const T &value);
template <typename T>
T decodeValue(const nlohmann::json &json, std::string_view path);

template <HasCodingFields T>
nlohmann::json encodeFields(const T &record)
{
    // Begun as an object, so a record whose optionals are all empty gives {} and not null.
    nlohmann::json object = nlohmann::json::object();
    // std::apply unpacks the table and the comma fold runs the inner lambda once for each field,
    // in table order.
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    const auto &value = record.*(field.member);
                    using V = std::remove_cvref_t<decltype(value)>;
                    if constexpr (isOptional<V>) {
                        if (value)
                            object[field.key] = encodeValue(*value);
                    } else {
                        object[field.key] = encodeValue(value);
                    }
                }(),
                ...);
        },
        T::codingFields);
    return object;
}

template <HasCodingFields T>
T decodeFields(const nlohmann::json &json, std::string_view path)
{
    const nlohmann::json &object = json::expectObject(json, path);
    // Value-initialized first, so the record type must be default-constructible. Members are
    // looked up by key, so the order of the JSON keys does not matter and keys outside the table
    // are ignored.
    T record{};
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    auto &value = record.*(field.member);
                    using V = std::remove_cvref_t<decltype(value)>;
                    if constexpr (isOptional<V>) {
                        if (const nlohmann::json *member = json::optionalMember(object, field.key))
                            value = decodeValue<typename V::value_type>(*member, field.key);
                        else
                            value.reset();
                    } else if constexpr (std::is_same_v<V, JSONValue>) {
                        // A dynamic value takes null as a value, but its key must be there.
                        value = JSONValue::fromJSON(json::member(object, field.key));
                    } else {
                        const nlohmann::json &member = json::member(object, field.key);
                        // Checked before decoding, so that null in a required field is reported as
                        // a missing value and not as one of the wrong type.
                        if (member.is_null())
                            throw DecodingError(DecodingError::Kind::valueNotFound, std::string(field.key),
                                                "A required value is null");
                        // Only the field's own key is passed down, not the path from the root: a
                        // bad "offset" inside "anchor" is reported as "offset".
                        value = decodeValue<V>(member, field.key);
                    }
                }(),
                ...);
        },
        T::codingFields);
    return record;
}

template <typename T>
nlohmann::json encodeValue(const T &value)
{
    // The first matching branch wins and the others are not instantiated, so each type needs only
    // the conversion its own branch uses.
    if constexpr (std::is_same_v<T, QString>) {
        return json::fromQString(value);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return json::fromQString(uuidUpperText(value));
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_same_v<T, double>) {
        // JSON has no number for NaN or infinity, so a double takes this path instead of being
        // returned as it is.
        return json::finiteNumber(value, "number");
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return value.toJSON();
    } else if constexpr (TextEnum<T>) {
        return json::fromQString(rawValue(value));
    } else if constexpr (isVector<T>) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto &element : value)
            array.push_back(encodeValue(element));
        return array;
    } else if constexpr (HasCodingFields<T>) {
        return encodeFields(value);
    } else {
        // Any other type relies on a conversion that nlohmann::json knows or finds as to_json.
        return nlohmann::json(value);
    }
}

template <typename T>
T decodeValue(const nlohmann::json &json, std::string_view path)
{
    if constexpr (std::is_same_v<T, QString>) {
        return json::stringValue(json, path);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return json::uuidValue(json, path);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return json::int64Value(json, path);
    } else if constexpr (std::is_same_v<T, bool>) {
        return json::boolValue(json, path);
    } else if constexpr (std::is_same_v<T, double>) {
        return json::doubleValue(json, path);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return JSONValue::fromJSON(json);
    } else if constexpr (TextEnum<T>) {
        // Enums travel as text. One that matches no case fails the record being decoded; it is not
        // replaced by a default.
        const QString text = json::stringValue(json, path);
        if (const std::optional<T> value = fromRawValue<T>(text))
            return *value;
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Unknown case " + text.toStdString());
    } else if constexpr (isVector<T>) {
        // Order and duplicates are kept, and an empty array gives an empty vector. One bad element
        // fails the whole array, and elements share the array's path, so the error does not give
        // an index.
        T result;
        for (const nlohmann::json &element : json::expectArray(json, path))
            result.push_back(decodeValue<typename T::value_type>(element, path));
        return result;
    } else if constexpr (HasCodingFields<T>) {
        return decodeFields<T>(json, path);
    } else {
        // Here the path is not passed on, and failures are whatever that type's own conversion
        // throws.
        return json.get<T>();
    }
}

} // namespace tavrel::editorcoding
