#include "Editor/EditorWebFactories.h"

#include "Editor/WebEngineCardReaderPage.h"
#include "Editor/WebEngineEditor.h"

namespace tavrel {

EditorWebViewFactory webEngineEditorFactory(QQmlEngine &engine)
{
    return [engine = &engine](const EditorMediaSchemeHandler::ImageLoader &imageData) -> std::unique_ptr<EditorWebView> {
        return std::make_unique<WebEngineEditor>(*engine, EditorMediaSchemeHandler(imageData), WebEngineEditor::Options{});
    };
}

StudyRendererPool::HostFactory webEngineReaderHostFactory(QQmlEngine &engine)
{
    return [engine = &engine](RichCardReaderHost::ImageData imageData) {
        // The readers' resolver is the prefetcher's, which any thread may call: the page's requests
        // are answered on a worker thread.
        auto page = std::make_unique<WebEngineCardReaderPage>(
            *engine, EditorMediaSchemeHandler::offMainThread([imageData](QUuid id) { return imageData(id); }));
        return std::make_unique<RichCardReaderHost>(std::move(page), std::move(imageData));
    };
}

} // namespace tavrel
