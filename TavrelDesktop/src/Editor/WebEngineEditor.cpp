#include "Editor/WebEngineEditor.h"

#include "Editor/EditorWebSchemes.h"

#include <algorithm>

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
    // A capture and the side switch sent with it change no document the fence would take: they do
    // not hold a fence back (that switch is made at its own fence).
    // Nor does moving the caret to the keyboard, which follows every save that moves on.
    const bool holdsFencesBack = !messageJSON.contains(R"("type":"flushDocument")") && !messageJSON.contains(R"("type":"activateSide")")
        && !messageJSON.contains(R"("command":"focusEditor")");
    const std::int64_t message = ++m_messagesSent;
    if (!holdsFencesBack)
        m_messagesNotHolding.push_back(message);
    // The page host drops its pending answers when it goes, which is with this editor.
    m_page.runScript(receiveNativeScript(messageJSON), [this, message, onFailure = std::move(onFailure)](std::optional<QJsonValue> answer) {
        messageAnswered(message);
        // No answer: the view or its page went first, and the bridge hears of that on its own.
        if (answer && answer->isString() && onFailure)
            onFailure(answer->toString());
    });
}

void WebEngineEditor::messageAnswered(std::int64_t message)
{
    m_messagesAnswered = std::max(m_messagesAnswered, message);
    std::erase_if(m_messagesNotHolding, [this](std::int64_t sent) { return sent <= m_messagesAnswered; });
    while (!m_waitingFences.empty() && m_waitingFences.front().afterMessage <= m_messagesAnswered) {
        const WaitingFence fence = m_waitingFences.front();
        m_waitingFences.erase(m_waitingFences.begin());
        m_page.sendKeyToPage(fence.key, fence.modifiers);
    }
}

} // namespace tavrel

namespace tavrel {

bool WebEngineEditor::postInputFence(int fence, std::optional<EditorSide> thenShow)
{
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    if (thenShow)
        modifiers = *thenShow == EditorSide::front ? (Qt::ControlModifier | Qt::AltModifier) : (Qt::AltModifier | Qt::ShiftModifier);
    return postFenceKey(fence, modifiers);
}

bool WebEngineEditor::postNextCardFence(int fence) { return postFenceKey(fence, Qt::AltModifier); }

bool WebEngineEditor::postFenceKey(int fence, Qt::KeyboardModifiers modifiers)
{
    constexpr int fenceKeyCount = 12;
    const auto key = static_cast<Qt::Key>(Qt::Key_F13 + ((fence - 1) % fenceKeyCount + fenceKeyCount) % fenceKeyCount);
    if (!m_page.isAlive())
        return false;
    // The last message sent that changes what the page shows.
    std::int64_t holding = m_messagesSent;
    while (holding > m_messagesAnswered && std::find(m_messagesNotHolding.cbegin(), m_messagesNotHolding.cend(), holding) != m_messagesNotHolding.cend())
        --holding;
    if (holding > m_messagesAnswered || !m_waitingFences.empty()) {
        m_waitingFences.push_back({holding, key, modifiers});
        return true;
    }
    return m_page.sendKeyToPage(key, modifiers);
}

} // namespace tavrel
