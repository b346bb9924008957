#pragma once

// A bounded list of editors made and loaded ahead of use. An editor is a bridge with the web view
// it drives; the WebEngine adapter makes them through the factory. Main thread.

#include "Editor/EditorMediaScheme.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tavrel {

class EditorBridge;

// One made editor: its bridge (the page starts loading when it is made) and the web view, owned
// together.
class EditorWebView {
public:
    virtual ~EditorWebView() = default;
    [[nodiscard]] virtual EditorBridge &bridge() = 0;
    // The visual item to show; nullptr for a page without one.
    [[nodiscard]] virtual QObject *webView() const = 0;
};

// Makes an editor whose media requests are answered by the given loader.
using EditorWebViewFactory = std::function<std::unique_ptr<EditorWebView>(const EditorMediaSchemeHandler::ImageLoader &imageData)>;

// An editor of the pool and the page's load time once the page has announced itself.
class EditorWebViewSession {
public:
    explicit EditorWebViewSession(std::unique_ptr<EditorWebView> editor) : m_editor(std::move(editor)) {}

    [[nodiscard]] EditorBridge &bridge() { return m_editor->bridge(); }
    [[nodiscard]] QObject *webView() const { return m_editor->webView(); }
    [[nodiscard]] std::optional<double> readyLoadMilliseconds() const { return m_readyLoadMilliseconds; }

private:
    friend class EditorWebViewPool;

    std::unique_ptr<EditorWebView> m_editor;
    std::optional<double> m_readyLoadMilliseconds;
};

class EditorWebViewPool {
public:
    // At least one idle session is kept, whatever the maximum given.
    EditorWebViewPool(std::int64_t maximumIdleCount, EditorMediaSchemeHandler::ImageLoader imageData, EditorWebViewFactory makeEditor);

    [[nodiscard]] std::int64_t maximumIdleCount() const { return m_maximumIdleCount; }
    [[nodiscard]] std::int64_t idleCount() const { return static_cast<std::int64_t>(m_idleSessions.size()); }

    // Makes sessions until min(count, maximum) are idle; none for a negative count.
    void warm(std::int64_t upTo);
    // The most recently idled session, or a new (still loading) one when none is idle.
    [[nodiscard]] std::shared_ptr<EditorWebViewSession> takeSession();
    // Takes a session back with none of its previous owner's callbacks left on its bridge; dropped
    // when the pool is full. The page keeps its editing session and document.
    void recycle(std::shared_ptr<EditorWebViewSession> session);

private:
    [[nodiscard]] std::shared_ptr<EditorWebViewSession> makeSession();
    static void watchReady(const std::shared_ptr<EditorWebViewSession> &session);

    std::int64_t m_maximumIdleCount;
    std::vector<std::shared_ptr<EditorWebViewSession>> m_idleSessions; // oldest first
    EditorMediaSchemeHandler::ImageLoader m_imageData;
    EditorWebViewFactory m_makeEditor;
};

} // namespace tavrel
