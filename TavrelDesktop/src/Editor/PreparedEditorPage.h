#pragma once

// One rich editor made and loaded before a screen asks for one, so that opening an editor finds its
// page (and its page process) already started instead of waiting for both. The page's image
// requests go to whoever takes it; until then it has no images to answer. Main thread.

#include "Editor/EditorMediaScheme.h"
#include "Editor/EditorWebViewPool.h"

#include <memory>
#include <optional>

namespace tavrel {

class PreparedEditorPage {
public:
    explicit PreparedEditorPage(EditorWebViewFactory makeEditor);
    ~PreparedEditorPage();
    PreparedEditorPage(const PreparedEditorPage &) = delete;
    PreparedEditorPage &operator=(const PreparedEditorPage &) = delete;

    // Starts loading a page unless one is waiting already.
    void prepare();
    [[nodiscard]] bool hasPage() const { return m_editor != nullptr; }
    // The waiting page has announced itself.
    [[nodiscard]] bool isReady() const { return m_state && m_state->isReady; }

    struct Taken {
        std::unique_ptr<EditorWebView> editor;
        // Announced before it was taken: it will not announce itself again.
        bool isReady = false;
    };
    // The waiting page, its images answered by `imageData` from now on; nothing when none waits.
    // Its bridge's ready callback is the taker's to set.
    [[nodiscard]] std::optional<Taken> take(EditorMediaSchemeHandler::ImageLoader imageData);

    struct State {
        bool isReady = false;
        EditorMediaSchemeHandler::ImageLoader imageData;
    };

private:
    EditorWebViewFactory m_makeEditor;
    std::unique_ptr<EditorWebView> m_editor;
    std::shared_ptr<State> m_state;
};

} // namespace tavrel
