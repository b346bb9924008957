/*
 * Carries traffic between a card reader and its web view: scripts go in through the page host, and
 * bodies the page posts, or word that its process ended, come back to the listener.
 */
#include "Editor/WebEngineCardReaderPage.h"

#include "Editor/EditorWebSchemes.h"

#include <QQuickItem>

namespace tavrel {

namespace {
// Moves `openOutside` out of the caller's options, so that field must not be read afterwards;
// `bundleFolder` is only copied.
WebEnginePageHost::Setup readerPageSetup(EditorMediaSchemeHandler media, WebEngineCardReaderPage::Options &options)
{
    return WebEnginePageHost::Setup{
        .bundleFolder = options.bundleFolder.isEmpty() ? defaultEditorBundleFolder() : options.bundleFolder,
        .pageFileName = QString::fromLatin1(editorweb::readerPage),
        .channelObjectName = QStringLiteral("readerBridge"),
        .media = std::move(media),
        .backgroundColor = Qt::transparent,
        .showsScrollBars = false,
        .openOutside = std::move(options.openOutside),
    };
}
} // namespace

WebEngineCardReaderPage::WebEngineCardReaderPage(QQmlEngine &engine, EditorMediaSchemeHandler media, Options options)
    : m_page(engine, readerPageSetup(std::move(media), options))
{
    // Both callbacks look at m_listener when they run, so it may be set or cleared after
    // construction; with none, the event is dropped.
    m_page.setOnPosted([this](const QJsonValue &body) {
        if (m_listener)
            m_listener->receiveFromPage(body);
    });
    m_page.setOnProcessTerminated([this] {
        if (m_listener)
            m_listener->pageProcessTerminated();
    });
}

WebEngineCardReaderPage::~WebEngineCardReaderPage() = default;

void WebEngineCardReaderPage::runScript(const QString &script, ScriptResult onResult)
{
    m_page.runScript(script, std::move(onResult));
}

QObject *WebEngineCardReaderPage::webView() const { return m_page.view(); }

} // namespace tavrel
