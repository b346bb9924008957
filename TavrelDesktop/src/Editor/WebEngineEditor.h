#pragma once

// The rich editor in a web view: the web engine's end of EditorPageBridge. It makes the view, loads
// the editor page into it, hands every body the page posts to "editorBridge" to the bridge, runs
// the bridge's messages through the page's receiveNative and tells the bridge when the page's
// process ends. Main thread only.

#include "Editor/EditorPageBridge.h"
#include "Editor/EditorPageTransport.h"
#include "Editor/EditorWebViewPool.h"
#include "Editor/WebEnginePageHost.h"

#include <QObject>
#include <QQuickItem>

#include <cstdint>
#include <vector>

class QQmlEngine;

namespace tavrel {

class WebEngineEditor final : public QObject, public EditorWebView, private EditorPageTransport {
    Q_OBJECT
    // The web view, owned by the editor; RichEditorView puts it on screen.
    Q_PROPERTY(QQuickItem *webView READ webView CONSTANT)
public:
    struct Options {
        // The bundle's folder; defaultEditorBundleFolder() when empty.
        QString bundleFolder;
        // Where links the user opens go; the desktop's default handler when empty.
        std::function<void(const QUrl &)> openOutside;
        // The flush time-out's timer, not owned; the event loop's when none.
        EditorTimer *timer = nullptr;
    };

    // Makes the web view and begins loading the page; `media` answers the page's image requests.
    WebEngineEditor(QQmlEngine &engine, EditorMediaSchemeHandler media, Options options, QObject *parent = nullptr);
    ~WebEngineEditor() override;

    [[nodiscard]] EditorPageBridge &bridge() override { return m_bridge; }
    [[nodiscard]] QQuickItem *webView() const override { return m_page.view(); }

    // The script that hands one message (a JSON object) to the page: the text of any exception it
    // throws is its answer, else null.
    [[nodiscard]] static QString receiveNativeScript(const QByteArray &messageJSON);

private:
    bool loadEditorPage() override;
    [[nodiscard]] bool isPageAlive() const override;
    void postToPage(const QByteArray &messageJSON, std::function<void(const QString &)> onFailure) override;
    // F13 to F24 in turn, which the page takes as fences and never types: with Ctrl+Alt+Shift, or
    // Ctrl+Alt to show the front, Alt+Shift to show the back.
    bool postInputFence(int fence, std::optional<EditorSide> thenShow) override;
    // Alt alone: the page starts the next card at the fence.
    bool postNextCardFence(int fence) override;
    bool postFenceKey(int fence, Qt::KeyboardModifiers modifiers);

    void messageAnswered(std::int64_t message);

    WebEnginePageHost m_page;
    // The page handles its input ahead of the messages it is sent: a fence goes in only once every
    // message sent before it has been handled (its script answered), so the document taken at the
    // fence holds their changes too. Messages are counted as sent and as answered, in order.
    std::int64_t m_messagesSent = 0;
    std::int64_t m_messagesAnswered = 0;
    struct WaitingFence {
        std::int64_t afterMessage;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<WaitingFence> m_waitingFences;
    // Sent and not answered yet, but holding no fence back: captures and their side switches.
    std::vector<std::int64_t> m_messagesNotHolding;
    EditorPageBridge m_bridge;
};

} // namespace tavrel
