#pragma once

// The reader of Foundation/FieldCoding.h over a document simdjson has parsed into its flat tape, for
// inputs of hundreds of megabytes: records are read from the tape by the same key tables, without a
// tree of JSON values built first. Same rules and same DecodingErrors as `decodeFields` (a repeated
// key counts once, its last value, as the tree parser keeps it). A type that reads itself from a
// tree (`fromJSON`, or only a `from_json`) is handed a tree of just its own value, built as the tree
// parser would have built it. Include only from .cpp files: it pulls in simdjson and nlohmann.

#include "Foundation/FieldCoding.h"

// The system's simdjson is built with threads, and that switch shapes its parser class: every
// reader of its header must see the same.
#ifndef SIMDJSON_THREADS_ENABLED
#define SIMDJSON_THREADS_ENABLED 1
#endif
#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tavrel::fieldcoding {

namespace tape {

using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

[[nodiscard]] inline const char *typeName(Element value)
{
    switch (value.type()) {
    case ElementType::NULL_VALUE: return "null";
    case ElementType::BOOL: return "a boolean";
    case ElementType::INT64:
    case ElementType::UINT64:
    case ElementType::DOUBLE: return "a number";
    case ElementType::STRING: return "a string";
    case ElementType::ARRAY: return "an array";
    case ElementType::OBJECT: return "an object";
    }
    return "an unsupported value";
}

[[noreturn]] inline void mismatch(std::string_view path, const char *expected, Element found)
{
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path),
                        std::string("Expected ") + expected + " but found " + typeName(found) + ".");
}

// Copies out of the parser's result: a range-for over `get_object().value_unsafe()` would walk a
// reference into a temporary that is already gone.
[[nodiscard]] inline simdjson::dom::object objectOf(Element value)
{
    return value.get_object().value_unsafe();
}

[[nodiscard]] inline simdjson::dom::array arrayOf(Element value)
{
    return value.get_array().value_unsafe();
}

[[nodiscard]] inline std::string_view textOf(Element value, std::string_view path)
{
    if (value.type() != ElementType::STRING)
        mismatch(path, "a string", value);
    return value.get_string().value_unsafe();
}

[[nodiscard]] inline QString stringValue(Element value, std::string_view path)
{
    const std::string_view text = textOf(value, path);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline std::int64_t int64Value(Element value, std::string_view path)
{
    const ElementType type = value.type();
    if (type == ElementType::INT64)
        return value.get_int64().value_unsafe();
    // The tape keeps a whole number unsigned only past the signed range.
    if (type == ElementType::DOUBLE) {
        // A whole number written with a fraction or exponent (2.0, 1e3) is still an integer.
        const double number = value.get_double().value_unsafe();
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    } else if (type != ElementType::UINT64) {
        mismatch(path, "an integer", value);
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                        "Number does not fit in a signed 64-bit integer.");
}

[[nodiscard]] inline std::uint32_t uint32Value(Element value, std::string_view path)
{
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    const std::int64_t number = value.type() == ElementType::UINT64 ? -1 : int64Value(value, path);
    if (number < 0 || number > std::int64_t{largest})
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Number does not fit an unsigned 32-bit counter");
    return static_cast<std::uint32_t>(number);
}

[[nodiscard]] inline double doubleValue(Element value, std::string_view path)
{
    double number = 0;
    switch (value.type()) {
    case ElementType::INT64: number = static_cast<double>(value.get_int64().value_unsafe()); break;
    case ElementType::UINT64: number = static_cast<double>(value.get_uint64().value_unsafe()); break;
    case ElementType::DOUBLE: number = value.get_double().value_unsafe(); break;
    default: mismatch(path, "a number", value);
    }
    if (!std::isfinite(number))
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path), "Number is not finite.");
    return number;
}

[[nodiscard]] inline bool boolValue(Element value, std::string_view path)
{
    if (value.type() != ElementType::BOOL)
        mismatch(path, "a boolean", value);
    return value.get_bool().value_unsafe();
}

[[nodiscard]] inline QUuid uuidValue(Element value, std::string_view path)
{
    const auto parsed = parseUuidText(textOf(value, path));
    if (!parsed)
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Attempted to decode UUID from invalid UUID string.");
    return *parsed;
}

// The value as the tree parser gives it: a whole number without sign is unsigned, one with a sign
// signed, a repeated key its last value. The tape's nesting is bounded by its parser's depth limit.
[[nodiscard]] inline nlohmann::json treeOf(Element value)
{
    switch (value.type()) {
    case ElementType::NULL_VALUE: return nullptr;
    case ElementType::BOOL: return value.get_bool().value_unsafe();
    case ElementType::INT64: {
        const std::int64_t number = value.get_int64().value_unsafe();
        if (number >= 0)
            return static_cast<std::uint64_t>(number);
        return number;
    }
    case ElementType::UINT64: return value.get_uint64().value_unsafe();
    case ElementType::DOUBLE: return value.get_double().value_unsafe();
    case ElementType::STRING: return std::string(value.get_string().value_unsafe());
    case ElementType::ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        for (Element element : arrayOf(value))
            array.push_back(treeOf(element));
        return array;
    }
    case ElementType::OBJECT: {
        nlohmann::json object = nlohmann::json::object();
        for (const simdjson::dom::key_value_pair member : objectOf(value))
            object[std::string(member.key)] = treeOf(member.value);
        return object;
    }
    }
    return nullptr;
}

} // namespace tape

template <typename T>
T decodeTapeValue(tape::Element json, std::string_view path);

// Runs task(0) to task(count - 1), perhaps several at once, and returns when every one has ended.
// The tape is only ever read, so elements of one document can be read on several threads.
using TapeTaskRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)> &task)>;

// A list whose elements are read through `run`; the error of the first failing element in list
// order is the one thrown, as when they are read one after the other.
template <typename List>
List decodeTapeList(tape::Element json, std::string_view path, const TapeTaskRunner &run)
{
    using Item = typename List::value_type;
    if (json.type() != tape::ElementType::ARRAY)
        tape::mismatch(path, "an array", json);
    const simdjson::dom::array array = tape::arrayOf(json);
    std::vector<tape::Element> elements;
    for (tape::Element element : array)
        elements.push_back(element);
    std::vector<std::optional<Item>> values(elements.size());
    std::vector<std::exception_ptr> failures(elements.size());
    run(elements.size(), [&](std::size_t index) {
        try {
            values[index] = decodeTapeValue<Item>(elements[index], path);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    });
    List result;
    result.reserve(static_cast<decltype(result.size())>(elements.size()));
    for (std::size_t index = 0; index < elements.size(); ++index) {
        if (failures[index])
            std::rethrow_exception(failures[index]);
        result.push_back(std::move(*values[index]));
    }
    return result;
}

namespace tape {

// A member's value; a list of records goes through `run` when there is one.
template <typename V>
V decodeMember(Element json, std::string_view key, const TapeTaskRunner *run)
{
    if constexpr (isList<V>) {
        if constexpr (HasCodingFields<typename V::value_type>) {
            if (run)
                return decodeTapeList<V>(json, key, *run);
        }
    }
    return decodeTapeValue<V>(json, key);
}

} // namespace tape

// `run`, when given, reads the elements of the record's own lists of records (not those nested
// deeper) several at a time.
template <typename Record, typename Fields>
Record decodeTapeFields(tape::Element json, std::string_view path, const Fields &fields,
                        const TapeTaskRunner *run = nullptr)
{
    if (json.type() != tape::ElementType::OBJECT)
        tape::mismatch(path, "an object", json);
    constexpr std::size_t count = std::tuple_size_v<Fields>;
    // One pass over the members finds each key's last value; then the keys are read in table order,
    // as the tree reader reads them, so the same input fails with the same error.
    std::array<tape::Element, count> members{};
    std::array<bool, count> present{};
    for (const simdjson::dom::key_value_pair member : tape::objectOf(json)) {
        std::apply(
            [&](const auto &...field) {
                std::size_t index = 0;
                (void)((member.key == std::string_view(field.key) ? (members[index] = member.value, present[index] = true)
                                                                  : (++index, false))
                       || ...);
            },
            fields);
    }
    Record record{};
    std::apply(
        [&](const auto &...field) {
            std::size_t index = 0;
            (
                [&] {
                    const std::size_t at = index++;
                    auto &value = record.*(field.member);
                    using V = std::remove_cvref_t<decltype(value)>;
                    const bool isNull = present[at] && members[at].is_null();
                    if constexpr (isOptional<V>) {
                        if (present[at] && !isNull)
                            value = tape::decodeMember<typename V::value_type>(members[at], field.key, run);
                        else
                            value.reset();
                    } else if (field.rule == FieldRule::defaulted) {
                        if (present[at] && !isNull)
                            value = tape::decodeMember<V>(members[at], field.key, run);
                    } else {
                        if (!present[at])
                            throw DecodingError(DecodingError::Kind::keyNotFound, std::string(field.key),
                                                "No value associated with key \"" + std::string(field.key) + "\".");
                        if constexpr (SelfCoding<V>) {
                            value = V::fromJSON(tape::treeOf(members[at]));
                        } else {
                            if (isNull)
                                throw DecodingError(DecodingError::Kind::valueNotFound, std::string(field.key),
                                                    "A required value is null");
                            value = tape::decodeMember<V>(members[at], field.key, run);
                        }
                    }
                }(),
                ...);
        },
        fields);
    return record;
}

template <HasCodingFields T>
T decodeTapeFields(tape::Element json, std::string_view path)
{
    return decodeTapeFields<T>(json, path, T::codingFields);
}

template <HasCodingFields T>
T decodeTapeFieldsWith(tape::Element json, std::string_view path, const TapeTaskRunner &run)
{
    return decodeTapeFields<T>(json, path, T::codingFields, &run);
}

template <typename T>
T decodeTapeValue(tape::Element json, std::string_view path)
{
    if constexpr (std::is_same_v<T, QString>) {
        return tape::stringValue(json, path);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return tape::uuidValue(json, path);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return tape::int64Value(json, path);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return tape::uint32Value(json, path);
    } else if constexpr (std::is_same_v<T, bool>) {
        return tape::boolValue(json, path);
    } else if constexpr (std::is_same_v<T, double>) {
        return tape::doubleValue(json, path);
    } else if constexpr (SelfCoding<T>) {
        return T::fromJSON(tape::treeOf(json));
    } else if constexpr (TextEnum<T>) {
        const QString text = tape::stringValue(json, path);
        if (const std::optional<T> value = fromRawValue<T>(text))
            return *value;
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Cannot initialize from invalid raw value " + text.toStdString());
    } else if constexpr (isList<T>) {
        if (json.type() != tape::ElementType::ARRAY)
            tape::mismatch(path, "an array", json);
        const simdjson::dom::array array = tape::arrayOf(json);
        T result;
        result.reserve(static_cast<decltype(result.size())>(array.size()));
        for (tape::Element element : array)
            result.push_back(decodeTapeValue<typename T::value_type>(element, path));
        return result;
    } else if constexpr (isSet<T>) {
        if (json.type() != tape::ElementType::ARRAY)
            tape::mismatch(path, "an array", json);
        T result;
        for (tape::Element element : tape::arrayOf(json))
            result.insert(decodeTapeValue<typename T::value_type>(element, path));
        return result;
    } else if constexpr (isTextMap<T>) {
        // Through the tree, which keeps only the last of a repeated key before anything is read.
        return decodeValue<T>(tape::treeOf(json), path);
    } else if constexpr (HasCodingFields<T>) {
        return decodeTapeFields<T>(json, path);
    } else {
        return tape::treeOf(json).template get<T>();
    }
}

} // namespace tavrel::fieldcoding
