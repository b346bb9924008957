#include "Editor/WebEngineEditor.h"

#include "Editor/EditorWebSchemes.h"

namespace tavrel {

namespace {
WebEnginePageHost::Setup editorPageSetup(EditorMediaSchemeHandler media, WebEngineEditor::Options &options)
{
    return WebEnginePageHost::Setup{
        .bundleFolder = options.bundleFolder.isEmpty() ? defaultEditorBundleFolder() : options.bundleFolder,
        .pageFileName = QString::fromLatin1(editorweb::editorPage),
        .channelObjectName = QStringLiteral("editorBridge"),
        .media = std::move(media),
        .backgroundColor = Qt::white,
        .showsScrollBars = true,
        .openOutside = std::move(options.openOutside),
    };
}
} // namespace

WebEngineEditor::WebEngineEditor(QQmlEngine &engine, EditorMediaSchemeHandler media, Options options, QObject *parent)
    : QObject(parent), m_page(engine, editorPageSetup(std::move(media), options)), m_bridge(*this, options.timer)
{
    m_page.setOnPosted([this](const QJsonValue &body) { m_bridge.receiveFromPage(body); });
    m_page.setOnProcessTerminated([this] { m_bridge.pageProcessTerminated(); });
    m_bridge.start();
}

WebEngineEditor::~WebEngineEditor() = default;

QString WebEngineEditor::receiveNativeScript(const QByteArray &messageJSON)
{
    QString message = QString::fromUtf8(messageJSON);
    // JSON text is a script expression; the two line separators are escaped for older parsers.
    message.replace(QChar(0x2028), QLatin1String("\\u2028")).replace(QChar(0x2029), QLatin1String("\\u2029"));
    return QStringLiteral("(() => { try { window.tavrelEditor?.receiveNative(%1); return null; } "
                          "catch (error) { return String(error && error.message || error); } })()")
        .arg(message);
}

bool WebEngineEditor::loadEditorPage() { return m_page.loadPage(); }

bool WebEngineEditor::isPageAlive() const { return m_page.isAlive(); }

void WebEngineEditor::postToPage(const QByteArray &messageJSON, std::function<void(const QString &)> onFailure)
{
    m_page.runScript(receiveNativeScript(messageJSON), [onFailure = std::move(onFailure)](std::optional<QJsonValue> answer) {
        // No answer: the view or its page went first, and the bridge hears of that on its own.
        if (answer && answer->isString() && onFailure)
            onFailure(answer->toString());
    });
}

} // namespace tavrel
