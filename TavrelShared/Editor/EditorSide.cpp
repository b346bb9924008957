/*
 * Converts an editor side to its text and back and lists both sides; rawValue answers "back" for
 * anything that is not the front.
 */
#include "Editor/EditorSide.h"

#include "Foundation/TextEnum.h"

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
    return fromRawValue<EditorSide>(text);
}

template <>
std::span<const EditorSide> allCases<EditorSide>()
{
    return editorSideCases;
}

} // namespace tavrel
