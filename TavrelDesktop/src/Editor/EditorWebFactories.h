#pragma once

// The makers that the editor pool and the study renderer pool take: editors and card reader hosts
// over web views made in the given QML engine, which must outlive everything they make.

#include "Editor/EditorWebViewPool.h"
#include "Editor/StudyRendererPool.h"

class QQmlEngine;

namespace tavrel {

[[nodiscard]] EditorWebViewFactory webEngineEditorFactory(QQmlEngine &engine);
[[nodiscard]] StudyRendererPool::HostFactory webEngineReaderHostFactory(QQmlEngine &engine);

} // namespace tavrel
