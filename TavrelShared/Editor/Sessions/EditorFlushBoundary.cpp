#include "Editor/Sessions/EditorFlushBoundary.h"

#include <array>

namespace tavrel {

namespace {
constexpr std::array<EditorFlushBoundary, 3> editorFlushBoundaryCases = {
    EditorFlushBoundary::save, EditorFlushBoundary::close, EditorFlushBoundary::switchDocument};
}

QString rawValue(EditorFlushBoundary boundary)
{
    switch (boundary) {
    case EditorFlushBoundary::save:
        return QStringLiteral("save");
    case EditorFlushBoundary::close:
        return QStringLiteral("close");
    case EditorFlushBoundary::switchDocument:
        return QStringLiteral("switchDocument");
    }
    return {};
}

std::optional<EditorFlushBoundary> editorFlushBoundaryFromRawValue(QStringView text)
{
    for (const EditorFlushBoundary boundary : editorFlushBoundaryCases) {
        if (text == rawValue(boundary))
            return boundary;
    }
    return std::nullopt;
}

template <>
std::span<const EditorFlushBoundary> allCases<EditorFlushBoundary>()
{
    return editorFlushBoundaryCases;
}

} // namespace tavrel
