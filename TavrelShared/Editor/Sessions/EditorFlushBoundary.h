#pragma once

// The occasions on which an editor's document is captured. The sessions have one entry point per
// occasion rather than taking it as an argument; the names serve logs and stored texts.

#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace tavrel {

enum class EditorFlushBoundary { save, close, switchDocument };

// "save", "close", "switchDocument".
[[nodiscard]] QString rawValue(EditorFlushBoundary boundary);
// Nothing for any other text.
[[nodiscard]] std::optional<EditorFlushBoundary> editorFlushBoundaryFromRawValue(QStringView text);
template <>
std::span<const EditorFlushBoundary> allCases<EditorFlushBoundary>();

} // namespace tavrel
