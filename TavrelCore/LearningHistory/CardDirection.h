#pragma once

#include "Foundation/TextEnum.h"

#include <QString>

namespace tavrel {

// Which way a card shows its note: a reverse card holds the note's sides exchanged.
enum class CardDirection { forward, reverse };

template <>
struct EnumCases<CardDirection> {
    static constexpr std::array values{CardDirection::forward, CardDirection::reverse};
};

[[nodiscard]] inline QString rawValue(CardDirection direction)
{
    return direction == CardDirection::forward ? QStringLiteral("forward") : QStringLiteral("reverse");
}

} // namespace tavrel
