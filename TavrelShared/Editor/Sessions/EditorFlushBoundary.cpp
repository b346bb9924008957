/*
 * Converts between the flush occasions and their stored names, and lists the cases for generic
 * enumeration code. The names are stored, so changing one orphans older texts.
 */
#include "Editor/Sessions/EditorFlushBoundary.h"

#include "Foundation/TextEnum.h"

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
    // Reached only for a value outside the enumerators; the result is then a null string.
    return {};
}

std::optional<EditorFlushBoundary> editorFlushBoundaryFromRawValue(QStringView text)
{
    return fromRawValue<EditorFlushBoundary>(text);
}

template <>
std::span<const EditorFlushBoundary> allCases<EditorFlushBoundary>()
{
    // The span points into static storage, so it stays valid for the whole run.
    return editorFlushBoundaryCases;
}

} // namespace tavrel
