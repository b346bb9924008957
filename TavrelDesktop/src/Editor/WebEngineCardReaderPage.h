#pragma once

// The card reader page in a web view: the web engine's end of CardReader. The view draws over what
// lies behind it (no background of its own); the page posts to "readerBridge". Main thread only.

#include "Editor/CardReaderPageTransport.h"
#include "Editor/WebEnginePageHost.h"

namespace tavrel {

class WebEngineCardReaderPage final : public CardReaderPageTransport {
public:
    struct Options {
        // The bundle's folder; defaultEditorBundleFolder() when empty.
        QString bundleFolder;
        // Where links the user opens go; the desktop's default handler when empty.
        std::function<void(const QUrl &)> openOutside;
    };

    // Makes the web view; `media` answers the page's image requests. Nothing loads until the reader
    // asks.
    WebEngineCardReaderPage(QQmlEngine &engine, EditorMediaSchemeHandler media, Options options = {});
    ~WebEngineCardReaderPage() override;

    void setListener(CardReaderPageListener *listener) override { m_listener = listener; }
    bool loadReaderPage() override { return m_page.loadPage(); }
    [[nodiscard]] bool isPageAlive() const override { return m_page.isAlive(); }
    void runScript(const QString &script, ScriptResult onResult) override;
    [[nodiscard]] QObject *webView() const override;

private:
    WebEnginePageHost m_page;
    CardReaderPageListener *m_listener = nullptr;
};

} // namespace tavrel
