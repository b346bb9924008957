/*
 * Reads typed values out of a parsed JSON tree and throws a DecodingError when a member is missing
 * or a value has the wrong kind or range. The keyed readers look a member up, then pass it to the
 * matching value reader with the key as the path, so errors name the member. Callers should run
 * expectObject first, since find on a non-object simply finds nothing and would be reported as a
 * missing key. The last two functions serve writing, where a failure is an EncodingError instead.
 */
#include "Foundation/JsonRead.h"

#include "Foundation/Uuid.h"

#include <cmath>
#include <limits>

namespace tavrel::json {

namespace {

// Asking for an integer and finding text gives "Expected an integer but found a string." Being
// noreturn, it lets callers continue as if the check had passed, with no return after the call.
[[noreturn]] void mismatch(std::string_view path, const char *expected, const nlohmann::json &found)
{
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path),
                        std::string("Expected ") + expected + " but found " + typeName(found) + ".");
}

} // namespace

const char *typeName(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    // The library's three number kinds share one name, as JSON text itself has a single number
    // type.
    case nlohmann::json::value_t::number_float:
        return "a number";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    // Reached by the library's binary and discarded kinds, which have no JSON text form.
    default:
        return "an unsupported value";
    }
}

const nlohmann::json &expectObject(const nlohmann::json &value, std::string_view path)
{
    if (!value.is_object())
        mismatch(path, "an object", value);
    // The argument itself is returned so calls can be chained; the reference lives only as long as
    // the tree it came from.
    return value;
}

const nlohmann::json &expectArray(const nlohmann::json &value, std::string_view path)
{
    if (!value.is_array())
        mismatch(path, "an array", value);
    return value;
}

const nlohmann::json &member(const nlohmann::json &object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, std::string(key),
                            "No value associated with key \"" + std::string(key) + "\".");
    // Refers into the object, so the object must outlive the result and must not be a temporary.
    return *found;
}

const nlohmann::json *optionalMember(const nlohmann::json &object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

QString toQString(const nlohmann::json &stringValue)
{
    // get_ref avoids copying the text but throws the library's own type_error on a non-string, so
    // stringValue checks the kind before calling here.
    const auto &text = stringValue.get_ref<const std::string &>();
    // Passing the size keeps any embedded NUL characters, where a plain C string would end at the
    // first.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString stringValue(const nlohmann::json &value, std::string_view path)
{
    if (!value.is_string())
        mismatch(path, "a string", value);
    return toQString(value);
}

std::int64_t int64Value(const nlohmann::json &value, std::string_view path)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    // The parser stores non-negative integers as unsigned, so an ordinary 5 arrives here.
    // 9223372036854775807 still fits; 9223372036854775808 breaks out to the range error at the
    // end.
    case nlohmann::json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
        break;
    }
    case nlohmann::json::value_t::number_float: {
        // A whole number written with a fraction or exponent (2.0, 1e3) is still an integer.
        const double number = value.get<double>();
        // The lower bound is inclusive because -2^63 is exactly the smallest int64. The upper one
        // is exclusive because 2^63 is one past the largest, and that largest value has no exact
        // double. The range must be tested before the cast, which is undefined for values outside
        // it.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Number does not fit in a signed 64-bit integer.");
    }
    default:
        mismatch(path, "an integer", value);
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                        "Number does not fit in a signed 64-bit integer.");
}

double doubleValue(const nlohmann::json &value, std::string_view path)
{
    if (!value.is_number())
        mismatch(path, "a number", value);
    // Integers are accepted too; those beyond 2^53 may be rounded to the nearest double.
    const double number = value.get<double>();
    // Matters for trees built in memory, which can hold NaN or infinity although JSON text cannot
    // spell them.
    if (!std::isfinite(number))
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path), "Number is not finite.");
    return number;
}

bool boolValue(const nlohmann::json &value, std::string_view path)
{
    if (!value.is_boolean())
        mismatch(path, "a boolean", value);
    return value.get<bool>();
}

QUuid uuidValue(const nlohmann::json &value, std::string_view path)
{
    if (!value.is_string())
        mismatch(path, "a string", value);
    const auto parsed = parseUuidText(std::string_view(value.get_ref<const std::string &>()));
    if (!parsed)
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path), "Attempted to decode UUID from invalid UUID string.");
    return *parsed;
}

QString requiredString(const nlohmann::json &object, std::string_view key)
{
    return stringValue(member(object, key), key);
}

std::optional<QString> optionalString(const nlohmann::json &object, std::string_view key)
{
    // Only absence or null gives nullopt; a member that is present with another kind, such as 5,
    // still throws.
    if (const auto *value = optionalMember(object, key))
        return stringValue(*value, key);
    return std::nullopt;
}

std::int64_t requiredInt64(const nlohmann::json &object, std::string_view key)
{
    return int64Value(member(object, key), key);
}

std::optional<double> optionalDouble(const nlohmann::json &object, std::string_view key)
{
    if (const auto *value = optionalMember(object, key))
        return doubleValue(*value, key);
    return std::nullopt;
}

QUuid requiredUuid(const nlohmann::json &object, std::string_view key)
{
    return uuidValue(member(object, key), key);
}

nlohmann::json fromQString(const QString &text)
{
    // toStdString yields UTF-8, the encoding the library expects in its strings.
    return text.toStdString();
}

nlohmann::json finiteNumber(double value, std::string_view path)
{
    if (!std::isfinite(value))
        throw EncodingError(EncodingError::Kind::invalidValue,
                            "Unable to encode a non-finite number at '" + std::string(path) + "' directly in JSON.");
    return value;
}

} // namespace tavrel::json
