#pragma once

// The JSON reader and writer driven by records' key tables (Foundation/CodingField.h). Writing: an
// optional member is left out when it holds no value, an omittedWhenEmpty one when it is empty;
// everything else is written. Reading: an optional member takes a missing or null key as no value, a
// defaulted or omittedWhenEmpty one keeps its starting value;
// every other key must be there and must not be null, except for a type that codes itself
// (`toJSON`/`fromJSON`), which reads null as a value. Values: text (refused when not valid UTF-16),
// UUIDs in upper case, integers, finite numbers, booleans, enumerations by their raw text, lists, sets,
// text-keyed maps as objects, nested tables, values whose reader names the key (`decodeJSON`), and any
// other type through its own to_json/from_json.
// Failures are DecodingErrors naming the key. Include only from .cpp files: it pulls in nlohmann.

#include "Foundation/CodingField.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnum.h"
#include "Foundation/Uuid.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace tavrel::fieldcoding {

template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool isList = false;
template <typename T>
inline constexpr bool isList<std::vector<T>> = true;
template <typename T>
inline constexpr bool isList<QList<T>> = true;

template<typename T> inline constexpr bool isSet = false;
template<typename T> inline constexpr bool isSet<std::set<T>> = true;

template<typename T> inline constexpr bool isTextMap = false;
template<typename T> inline constexpr bool isTextMap<std::map<QString, T>> = true;

template <typename T>
concept HasCodingFields = requires { T::codingFields; };

// A value with its own JSON form, such as a dynamic JSON value.
// A value whose reader names the failing key itself (`decodeJSON(json, path, value)`, found by
// argument-dependent lookup), such as a calendar day.
template <typename T>
concept PathDecoding = std::is_default_constructible_v<T> &&
    requires(const nlohmann::json &json, std::string_view path, T &value) { decodeJSON(json, path, value); };

template <typename T>
concept SelfCoding = requires(const T &value, const nlohmann::json &json) {
    { value.toJSON() } -> std::same_as<nlohmann::json>;
    { T::fromJSON(json) } -> std::same_as<T>;
};

// `path` names the value in the error when a number is not finite.
template<typename T> nlohmann::json encodeValue(const T &value, std::string_view path = "number");
template <typename T>
T decodeValue(const nlohmann::json &json, std::string_view path);

// Whether an omittedWhenEmpty member is left out; only texts and lists can be.
template <typename T>
bool isEmptyValue(const T &value)
{
    if constexpr (requires { { value.isEmpty() } -> std::same_as<bool>; })
        return value.isEmpty();
    else if constexpr (requires { { value.empty() } -> std::same_as<bool>; })
        return value.empty();
    else
        return false;
}

template <typename Record, typename Fields>
nlohmann::json encodeFields(const Record &record, const Fields &fields)
{
    nlohmann::json object = nlohmann::json::object();
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    const auto &value = record.*(field.member);
                    using V = std::remove_cvref_t<decltype(value)>;
                    if constexpr (isOptional<V>) {
                        if (value)
                            object[field.key] = encodeValue(*value, field.key);
                    } else if (!(field.rule == FieldRule::omittedWhenEmpty && isEmptyValue(value))) {
                        object[field.key] = encodeValue(value, field.key);
                    }
                }(),
                ...);
        },
        fields);
    return object;
}

template <typename Record, typename Fields>
Record decodeFields(const nlohmann::json &json, std::string_view path, const Fields &fields)
{
    const nlohmann::json &object = json::expectObject(json, path);
    Record record{};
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
                    } else if (field.rule == FieldRule::defaulted || field.rule == FieldRule::omittedWhenEmpty) {
                        if (const nlohmann::json *member = json::optionalMember(object, field.key))
                            value = decodeValue<V>(*member, field.key);
                    } else if constexpr (SelfCoding<V>) {
                        value = V::fromJSON(json::member(object, field.key));
                    } else {
                        const nlohmann::json &member = json::member(object, field.key);
                        if (member.is_null())
                            throw DecodingError(DecodingError::Kind::valueNotFound, std::string(field.key),
                                                "A required value is null");
                        value = decodeValue<V>(member, field.key);
                    }
                }(),
                ...);
        },
        fields);
    return record;
}

template <HasCodingFields T>
nlohmann::json encodeFields(const T &record)
{
    return encodeFields(record, T::codingFields);
}

template <HasCodingFields T>
T decodeFields(const nlohmann::json &json, std::string_view path)
{
    return decodeFields<T>(json, path, T::codingFields);
}

template<typename T> nlohmann::json encodeValue(const T &value, std::string_view path)
{
    if constexpr (std::is_same_v<T, QString>) {
        return nlohmann::json(value);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return json::fromQString(uuidUpperText(value));
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint32_t> ||
                         std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_same_v<T, double>) {
        return json::finiteNumber(value, path);
    } else if constexpr (SelfCoding<T>) {
        return value.toJSON();
    } else if constexpr (TextEnum<T>) {
        return json::fromQString(rawValue(value));
    } else if constexpr (isList<T> || isSet<T>) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto &element : value)
            array.push_back(encodeValue(element, path));
        return array;
    } else if constexpr (isTextMap<T>) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto &[key, element] : value)
            object[nlohmann::json(key).get<std::string>()] = encodeValue(element, path);
        return object;
    } else if constexpr (HasCodingFields<T>) {
        return encodeFields(value);
    } else {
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
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
        const bool tooLarge = json.is_number_unsigned() && json.get<std::uint64_t>() > largest;
        const std::int64_t number = tooLarge ? -1 : json::int64Value(json, path);
        if (number < 0 || number > std::int64_t{largest})
            throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                                "Number does not fit an unsigned 32-bit counter");
        return static_cast<std::uint32_t>(number);
    } else if constexpr (std::is_same_v<T, bool>) {
        return json::boolValue(json, path);
    } else if constexpr (std::is_same_v<T, double>) {
        return json::doubleValue(json, path);
    } else if constexpr (PathDecoding<T>) {
        T value{};
        decodeJSON(json, path, value);
        return value;
    } else if constexpr (SelfCoding<T>) {
        return T::fromJSON(json);
    } else if constexpr (TextEnum<T>) {
        const QString text = json::stringValue(json, path);
        if (const std::optional<T> value = fromRawValue<T>(text))
            return *value;
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Cannot initialize from invalid raw value " + text.toStdString());
    } else if constexpr (isList<T>) {
        const nlohmann::json &array = json::expectArray(json, path);
        T result;
        result.reserve(static_cast<decltype(result.size())>(array.size()));
        for (const nlohmann::json &element : array)
            result.push_back(decodeValue<typename T::value_type>(element, path));
        return result;
    } else if constexpr (isSet<T>) {
        T result;
        for (const nlohmann::json &element : json::expectArray(json, path))
            result.insert(decodeValue<typename T::value_type>(element, path));
        return result;
    } else if constexpr (isTextMap<T>) {
        T result;
        for (const auto &[key, element] : json::expectObject(json, path).items())
            result[QString::fromStdString(key)] = decodeValue<typename T::mapped_type>(element, path);
        return result;
    } else if constexpr (HasCodingFields<T>) {
        return decodeFields<T>(json, path);
    } else {
        return json.get<T>();
    }
}

} // namespace tavrel::fieldcoding

// The to_json/from_json pair of a record that its key table alone codes, for use in namespace tavrel
// of the record's .cpp file; `path` names the record in reading errors.
#define TAVREL_CODED_RECORD_JSON(Record, path)                                                                         \
    void to_json(nlohmann::json &json, const Record &value)                                                            \
    {                                                                                                                  \
        json = ::tavrel::fieldcoding::encodeFields(value);                                                             \
    }                                                                                                                  \
    void from_json(const nlohmann::json &json, Record &value)                                                          \
    {                                                                                                                  \
        value = ::tavrel::fieldcoding::decodeFields<Record>(json, path);                                               \
    }
