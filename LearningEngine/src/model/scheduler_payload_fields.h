#pragma once

// Quick reads of single payload fields straight from the dynamic value. Each answers nothing when the
// value is not plainly of its kind; the payload views then fall back to the full record reader, which
// produces the exact error text. The accepted values and the numbers read are the record reader's.

#include "json/json_value.h"

#include <cfloat>
#include <cstdint>
#include <limits>
#include <optional>

namespace tavrel::engine::payload_fields {

[[nodiscard]] inline std::optional<std::uint32_t> readU32(const json::JsonValue &value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= std::int64_t{std::numeric_limits<std::uint32_t>::max()})
            return static_cast<std::uint32_t>(number);
    }
    return std::nullopt;
}

[[nodiscard]] inline std::optional<std::int64_t> readI64(const json::JsonValue &value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

[[nodiscard]] inline std::optional<double> readF64(const json::JsonValue &value)
{
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float())
        return value.get<double>();
    return std::nullopt;
}

[[nodiscard]] inline std::optional<float> readF32(const json::JsonValue &value)
{
    if (value.is_number_unsigned())
        return static_cast<float>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<float>(value.get<std::int64_t>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Beyond the float range the reader's own rounding rule applies.
        if (number >= -static_cast<double>(FLT_MAX) && number <= static_cast<double>(FLT_MAX))
            return static_cast<float>(number);
    }
    return std::nullopt;
}

// An optional field: null reads as absent (`present` false); nothing when the value is of another kind.
template <class T, class Read>
[[nodiscard]] bool readOptional(const json::JsonValue &value, std::optional<T> &target, Read read)
{
    if (value.is_null()) {
        target.reset();
        return true;
    }
    const std::optional<T> number = read(value);
    if (!number)
        return false;
    target = *number;
    return true;
}

template <class T, class Read>
[[nodiscard]] bool readRequired(const json::JsonValue &value, T &target, Read read)
{
    const std::optional<T> number = read(value);
    if (!number)
        return false;
    target = *number;
    return true;
}

} // namespace tavrel::engine::payload_fields
