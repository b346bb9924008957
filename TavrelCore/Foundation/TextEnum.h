#pragma once

// Construction of a text-backed enumeration from its raw text, for every
// enumeration that specialises allCases<E>() and offers rawValue(E) -> QString.

#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringView>

#include <concepts>
#include <optional>
#include <type_traits>

namespace tavrel {

template <typename E>
concept TextEnum = std::is_enum_v<E> && requires(E e) {
    { allCases<E>() } -> std::convertible_to<std::span<const E>>;
    { rawValue(e) } -> std::convertible_to<QString>;
};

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
