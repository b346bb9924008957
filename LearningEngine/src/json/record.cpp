#include "json/record.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace tavrel::engine::json::detail {

void fail(DecodeError error)
{
    throw DecodeFailure(std::move(error));
}

std::uint32_t readU32(const BufferedValue &value)
{
    switch (value.kind()) {
    case BufferedKind::unsignedInteger:
        if (value.asUnsigned() > std::numeric_limits<std::uint32_t>::max())
            fail(DecodeError::invalidValue(describeUnsigned(value.asUnsigned()), "u32"));
        return static_cast<std::uint32_t>(value.asUnsigned());
    case BufferedKind::signedInteger: fail(DecodeError::invalidValue(describeSigned(value.asSigned()), "u32"));
    default: fail(DecodeError::invalidType(describeFound(value), "u32"));
    }
}

std::int64_t readI64(const BufferedValue &value)
{
    switch (value.kind()) {
    case BufferedKind::unsignedInteger:
        if (value.asUnsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(DecodeError::invalidValue(describeUnsigned(value.asUnsigned()), "i64"));
        return static_cast<std::int64_t>(value.asUnsigned());
    case BufferedKind::signedInteger: return value.asSigned();
    default: fail(DecodeError::invalidType(describeFound(value), "i64"));
    }
}

double readF64(const BufferedValue &value)
{
    switch (value.kind()) {
    case BufferedKind::unsignedInteger: return static_cast<double>(value.asUnsigned());
    case BufferedKind::signedInteger: return static_cast<double>(value.asSigned());
    case BufferedKind::floating: return value.asFloat();
    default: fail(DecodeError::invalidType(describeFound(value), "f64"));
    }
}

namespace {

// Rounds a double to the nearest float; magnitudes beyond the float range become infinite once they reach
// the midpoint above the largest float, as round-to-nearest-even does (a plain cast would be undefined).
float narrowToFloat(double number)
{
    const double magnitude = std::fabs(number);
    if (magnitude > static_cast<double>(FLT_MAX)) {
        constexpr double kOverflowMidpoint = 0x1.ffffffp127;
        const float bound =
            magnitude >= kOverflowMidpoint ? std::numeric_limits<float>::infinity() : FLT_MAX;
        return std::signbit(number) ? -bound : bound;
    }
    return static_cast<float>(number);
}

} // namespace

float readF32(const BufferedValue &value)
{
    switch (value.kind()) {
    case BufferedKind::unsignedInteger: return static_cast<float>(value.asUnsigned());
    case BufferedKind::signedInteger: return static_cast<float>(value.asSigned());
    case BufferedKind::floating: return narrowToFloat(value.asFloat());
    default: fail(DecodeError::invalidType(describeFound(value), "f32"));
    }
}

bool readBool(const BufferedValue &value)
{
    if (value.kind() != BufferedKind::boolean)
        fail(DecodeError::invalidType(describeFound(value), "a boolean"));
    return value.asBool();
}

std::string readText(const BufferedValue &value)
{
    if (value.kind() != BufferedKind::text)
        fail(DecodeError::invalidType(describeFound(value), "a string"));
    return value.asText();
}

const BufferedValue::List &readList(const BufferedValue &value)
{
    if (value.kind() != BufferedKind::list)
        fail(DecodeError::invalidType(describeFound(value), "a sequence"));
    return value.asList();
}

const std::string &enumName(const BufferedValue &value, ReadMode mode, std::string_view description,
                            const BufferedValue *&unitValue)
{
    unitValue = nullptr;
    if (value.kind() == BufferedKind::text)
        return value.asText();
    if (value.kind() == BufferedKind::object) {
        const BufferedValue::Object &members = value.asObject();
        if (members.size() != 1)
            fail(DecodeError::invalidValue("map", "map with a single key"));
        unitValue = &members.front().value;
        return members.front().key;
    }
    fail(DecodeError::invalidType(describeFound(value), mode == ReadMode::payload ? "string or map" : description));
}

void failUnknownVariant(std::string_view given, std::span<const std::string_view> spellings)
{
    fail(DecodeError::unknownVariant(given, spellings));
}

void checkEnumUnitValue(const BufferedValue *unitValue, ReadMode mode)
{
    if (unitValue == nullptr || unitValue->isNull())
        return;
    if (mode == ReadMode::requestBody && unitValue->kind() == BufferedKind::object && unitValue->asObject().empty())
        return;
    fail(DecodeError::invalidType(describeFound(*unitValue), "unit"));
}

void failRecordType(const BufferedValue &value, std::string_view description)
{
    fail(DecodeError::invalidType(describeFound(value), description));
}

namespace {

std::string elementCount(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " element" : " elements");
}

} // namespace

void failShortList(std::size_t index, std::string_view description, std::size_t fieldCount)
{
    std::string expected(description);
    expected.append(" with ").append(elementCount(fieldCount));
    fail(DecodeError::invalidLength(index, expected));
}

void failLongList(std::size_t length, std::size_t fieldCount, ReadMode mode)
{
    if (mode == ReadMode::payload)
        fail(DecodeError::invalidLength(length, "fewer elements in array"));
    fail(DecodeError::invalidLength(length, elementCount(fieldCount) + " in sequence"));
}

} // namespace tavrel::engine::json::detail
