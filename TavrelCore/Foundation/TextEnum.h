#pragma once

// Text-backed enumerations: the raw text is a case's identity, its JSON form and
// the form stores and wire formats carry. Each enumeration specialises
// EnumCases<E> with its cases in declaration order and offers rawValue(E) in its
// own namespace; everything below is derived from those two.

#include <QString>
#include <QStringView>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>

namespace tavrel {

template <typename E>
struct EnumCases; // specialise: static constexpr std::array<E, N> values{...};

template <typename E>
concept TextEnum = std::is_enum_v<E> && requires(E e) {
    { EnumCases<E>::values };
    { rawValue(e) } -> std::convertible_to<QString>;
};

// Every case in declaration order.
template <typename E>
[[nodiscard]] constexpr std::span<const E> allCases() noexcept
{
    return std::span<const E>(EnumCases<E>::values);
}

// The case whose raw text equals the text exactly (case-sensitive, untrimmed).
template <TextEnum E>
[[nodiscard]] std::optional<E> fromRawValue(QStringView text)
{
    for (E value : allCases<E>()) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace tavrel
