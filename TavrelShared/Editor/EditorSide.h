#pragma once

// The side of a card an editor shows: a study note has only the front.

#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace tavrel {

enum class EditorSide { front, back };

// "front", "back".
[[nodiscard]] QString rawValue(EditorSide side);
[[nodiscard]] std::optional<EditorSide> editorSideFromRawValue(QStringView text);
template <>
std::span<const EditorSide> allCases<EditorSide>();

} // namespace tavrel
