#include "Editor/CardReader.h"

#include "Foundation/QtJson.h"

#include <QJsonObject>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace tavrel {

namespace {

// JSON text as a script expression. Every non-ASCII character is escaped, so no text of a side
// can end the literal or change how the script parses.
QString cardReaderScriptLiteral(const nlohmann::json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', true));
}

} // namespace

CardReader::CardReader(std::unique_ptr<CardReaderPageTransport> transport, QObject *parent)
    : QObject(parent), m_transport(std::move(transport))
{
    m_transport->setListener(this);
    loadPage();
}

CardReader::~CardReader() { m_transport->setListener(nullptr); }

void CardReader::loadPage()
{
    // Without a reader page nothing loads: no "ready" comes and every request stays pending.
    (void)m_transport->loadReaderPage();
}

QString CardReader::renderScript(const QString &sideJSON, const QString &theme)
{
    // The page's own three lines, given the side and theme as arguments; a throw while drawing is
    // answered as a value, because a script error reaches the host as no answer at all.
    return QStringLiteral("(() => {\ntry {\nreturn (function (side, theme) {\n"
                          "window.tavrelReader?.render(side, theme);\n"
                          "const mount = document.querySelector(\"#reader\");\n"
                          "return mount ? Math.max(1, Math.ceil(mount.getBoundingClientRect().height)) : null;\n"
                          "})(%1, %2);\n} catch (error) {\nreturn { renderFailed: true };\n}\n})()")
        .arg(sideJSON, cardReaderScriptLiteral(nlohmann::json(theme)));
}

void CardReader::render(const CardSideDocument &side, const QString &theme)
{
    m_latestRequest = Request{side, theme};
    if (!m_isReady) {
        m_pending = m_latestRequest;
        return;
    }
    send(*m_latestRequest);
}

void CardReader::send(const Request &request)
{
    QString script;
    try {
        script = renderScript(cardReaderScriptLiteral(nlohmann::json(request.side)), request.theme);
    } catch (const std::exception &) {
        // A side without a JSON form (a non-finite image width) is not drawn.
        return;
    }
    const std::int64_t revision = ++m_renderRevision;
    m_heightReportedSinceRender = false;
    if (!m_transport->isPageAlive())
        return;
    QPointer<CardReader> reader(this);
    m_transport->runScript(script, [reader, revision](std::optional<QJsonValue> answer) {
        if (reader)
            reader->finishRender(revision, answer);
    });
}

void CardReader::finishRender(std::int64_t revision, const std::optional<QJsonValue> &answer)
{
    if (!answer || revision != m_renderRevision)
        return;
    if (answer->isObject() && answer->toObject().contains(QStringLiteral("renderFailed")))
        return;
    const std::optional<double> measured = answer->isDouble() ? std::optional(answer->toDouble()) : std::nullopt;
    if (m_onRenderComplete)
        m_onRenderComplete(m_heightReportedSinceRender ? std::nullopt : measured);
}

void CardReader::receiveFromPage(const QJsonValue &body)
{
    if (!body.isObject())
        return;
    const QJsonObject message = body.toObject();
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    const QString kind = type.toString();
    if (kind == QLatin1String("ready")) {
        m_isReady = true;
        if (auto pending = std::exchange(m_pending, std::nullopt))
            send(*pending);
    } else if (kind == QLatin1String("height")) {
        const QJsonValue value = message.value(QStringLiteral("value"));
        if (!value.isDouble())
            return;
        m_heightReportedSinceRender = true;
        if (m_onHeightChange)
            m_onHeightChange(value.toDouble());
    } else if (kind == QLatin1String("imageTap")) {
        const QJsonValue source = message.value(QStringLiteral("src"));
        if (!source.isString())
            return;
        const QJsonValue caption = message.value(QStringLiteral("caption"));
        const bool hasCaption = caption.isString() && !caption.toString().isEmpty();
        if (m_onImageTap)
            m_onImageTap(source.toString(), hasCaption ? std::optional(caption.toString()) : std::nullopt);
    }
}

void CardReader::pageProcessTerminated()
{
    m_isReady = false;
    ++m_renderRevision;
    m_pending = m_latestRequest;
    if (m_onContentInvalidated)
        m_onContentInvalidated();
    loadPage();
}

} // namespace tavrel
