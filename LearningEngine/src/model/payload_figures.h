#pragma once

// Payload records (the figures of a scheduler state's payload) read quickly from plain numbers: each field
// of the record's declaration is taken from its figure under the record reader's rules. Where a figure needs
// the reader's finer rules or its error text, nothing is answered and the caller reads the payload with the
// record reader. Both the payload's dynamic value and the in-place request views read payloads this way.

#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/record.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tavrel::engine {

// One payload figure as it was written: its number kind and value, null, absent or another kind.
struct PayloadFigure {
    enum class Kind : std::uint8_t { absent, null, unsignedInteger, signedInteger, floating, other };
    Kind kind = Kind::absent;
    // The one the kind names; nothing before a number is read (left unset, so that a fresh set of figures
    // costs only its kinds).
    union {
        std::uint64_t unsignedValue;
        std::int64_t signedValue;
        double floatValue;
    };
};

// A figure as one number kind, where the record reader reads that kind from it; nothing otherwise.
template <class T>
[[nodiscard]] std::optional<T> figure_as(const PayloadFigure &figure) noexcept
{
    using Kind = PayloadFigure::Kind;
    if constexpr (std::is_same_v<T, std::uint32_t>) {
        if (figure.kind == Kind::unsignedInteger && figure.unsignedValue <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(figure.unsignedValue);
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (figure.kind == Kind::unsignedInteger &&
            figure.unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(figure.unsignedValue);
        if (figure.kind == Kind::signedInteger)
            return figure.signedValue;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, double>) {
        switch (figure.kind) {
        case Kind::unsignedInteger: return static_cast<double>(figure.unsignedValue);
        case Kind::signedInteger: return static_cast<double>(figure.signedValue);
        case Kind::floating: return figure.floatValue;
        default: return std::nullopt;
        }
    } else if constexpr (std::is_same_v<T, float>) {
        switch (figure.kind) {
        case Kind::unsignedInteger: return static_cast<float>(figure.unsignedValue);
        case Kind::signedInteger: return static_cast<float>(figure.signedValue);
        case Kind::floating:
            // Beyond the float range the record reader's own rounding rule applies: its case.
            if (figure.floatValue >= -static_cast<double>(FLT_MAX) && figure.floatValue <= static_cast<double>(FLT_MAX))
                return static_cast<float>(figure.floatValue);
            return std::nullopt;
        default: return std::nullopt;
        }
    } else {
        static_assert(json::detail::kUnsupportedKind<T>, "not a payload figure kind");
    }
}

// The figure a dynamic value holds. Non-negative integers count as unsigned, as the request reader gives them.
[[nodiscard]] inline PayloadFigure figure_of(const json::JsonValue &value) noexcept
{
    PayloadFigure figure;
    if (value.is_number_unsigned()) {
        figure.kind = PayloadFigure::Kind::unsignedInteger;
        figure.unsignedValue = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0) {
            figure.kind = PayloadFigure::Kind::unsignedInteger;
            figure.unsignedValue = static_cast<std::uint64_t>(number);
        } else {
            figure.kind = PayloadFigure::Kind::signedInteger;
            figure.signedValue = number;
        }
    } else if (value.is_number_float()) {
        figure.kind = PayloadFigure::Kind::floating;
        figure.floatValue = value.get<double>();
    } else {
        figure.kind = value.is_null() ? PayloadFigure::Kind::null : PayloadFigure::Kind::other;
    }
    return figure;
}

// Record R from its fields' figures: `figureAt(std::integral_constant<std::size_t, I>)` answers the figure of
// the declaration's field I. Nothing where the record reader would fail or needs its finer rules.
template <json::DeclaredRecord R, class FigureAt>
[[nodiscard]] std::optional<R> record_from_figures(FigureAt &&figureAt)
{
    static constexpr auto declaration = describeRecord(json::Tag<R>{});
    R record{};
    const auto readField = [&]<std::size_t I>(std::integral_constant<std::size_t, I> index) {
        const auto &field = std::get<I>(declaration.fields);
        using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
        const PayloadFigure &figure = figureAt(index);
        if (figure.kind == PayloadFigure::Kind::absent) {
            if constexpr (json::IsOptional<Member>::value) {
                if (field.presence == json::Presence::optional)
                    record.*(field.member) = std::nullopt;
            }
            return field.presence != json::Presence::required;
        }
        if constexpr (json::IsOptional<Member>::value) {
            if (figure.kind == PayloadFigure::Kind::null) {
                record.*(field.member) = std::nullopt;
                return true;
            }
            record.*(field.member) = figure_as<typename Member::value_type>(figure);
            return (record.*(field.member)).has_value();
        } else {
            const std::optional<Member> value = figure_as<Member>(figure);
            if (value)
                record.*(field.member) = *value;
            return value.has_value();
        }
    };
    const bool read = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (readField(std::integral_constant<std::size_t, I>{}) && ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(declaration.fields)>>{});
    if (!read)
        return std::nullopt;
    return record;
}

// A payload record read from the payload's dynamic value: plain figures directly, anything else by the record
// reader, whose error text is the one the caller reports.
template <json::DeclaredRecord R>
[[nodiscard]] json::Expected<R, json::DecodeError> payload_from_value(const json::JsonValue &payload)
{
    if (payload.is_object()) {
        static constexpr auto declaration = describeRecord(json::Tag<R>{});
        constexpr std::size_t count = std::tuple_size_v<decltype(declaration.fields)>;
        std::array<PayloadFigure, count> figures;
        for (auto member = payload.begin(); member != payload.end(); ++member) {
            const std::string &key = member.key();
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (void)((key == std::get<I>(declaration.fields).key && (figures[I] = figure_of(*member), true)) || ...);
            }(std::make_index_sequence<count>{});
        }
        const std::optional<R> plain = record_from_figures<R>(
            [&]<std::size_t I>(std::integral_constant<std::size_t, I>) -> const PayloadFigure & { return figures[I]; });
        if (plain)
            return *plain;
    }
    return json::readDynamic<R>(payload);
}

// A payload record's dynamic value: every declared key, floats widened to double. JSON has no infinity or NaN:
// such a figure is written as null.
template <json::DeclaredRecord R>
[[nodiscard]] json::JsonValue payload_to_value(const R &payload)
{
    json::JsonValue object = json::toJsonValue(payload);
    for (json::JsonValue &value : object)
        if (value.is_number_float() && !std::isfinite(value.get<double>()))
            value = nullptr;
    return object;
}

} // namespace tavrel::engine
