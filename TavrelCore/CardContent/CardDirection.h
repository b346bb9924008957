#pragma once

#include "Foundation/TextEnum.h"

#include <array>

#include <QString>

namespace tavrel {

// Which way a card shows its note: a reverse card holds the note's sides exchanged.
enum class CardDirection { forward, reverse };

template <>
inline std::span<const CardDirection> allCases<CardDirection>()
{
    static constexpr std::array values{CardDirection::forward, CardDirection::reverse};
    return values;
}

[[nodiscard]] inline QString rawValue(CardDirection direction)
{
    return direction == CardDirection::forward ? QStringLiteral("forward") : QStringLiteral("reverse");
}

} // namespace tavrel
