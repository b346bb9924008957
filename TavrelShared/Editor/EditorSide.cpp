#include "Editor/EditorSide.h"

#include <array>

namespace tavrel {

namespace {
constexpr std::array<EditorSide, 2> editorSideCases = {EditorSide::front, EditorSide::back};
}

QString rawValue(EditorSide side)
{
    return side == EditorSide::front ? QStringLiteral("front") : QStringLiteral("back");
}

std::optional<EditorSide> editorSideFromRawValue(QStringView text)
{
    for (const EditorSide side : editorSideCases) {
        if (text == rawValue(side))
            return side;
    }
    return std::nullopt;
}

template <>
std::span<const EditorSide> allCases<EditorSide>()
{
    return editorSideCases;
}

} // namespace tavrel
