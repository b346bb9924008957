#pragma once

// A small note editor page for the note page's tests: it speaks the bridge's protocol (version 4)
// like the real page, in memory. It announces itself (or waits to be told), keeps the note's
// document as the session seeds it, answers captures with it and a scroll offset, records every
// editor command as the JSON the page would receive, and lets a test type, select blocks and choose
// a selection action as the user would.

#include "CardContent/CardContentDocument.h"
#include "Editor/EditorPageBridge.h"
#include "Editor/EditorWebViewPool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::notepagetest {

class NoteEditorTestPage final : public EditorWebView, private EditorPageTransport {
public:
    explicit NoteEditorTestPage(bool announcesItself) : m_bridge(*this), m_announcesItself(announcesItself)
    {
        m_view->setFlag(QQuickItem::ItemIsFocusScope);
        m_view->setActiveFocusOnTab(true);
        m_bridge.start();
    }

    EditorBridge &bridge() override { return m_bridge; }
    QObject *webView() const override { return m_view.get(); }

    // Every editorCommand payload, compact JSON ({"command":"setTheme","value":"dark"}).
    QStringList commands;
    // Every message type the host sent, in order; an editor command with its name after a space.
    QStringList received;
    // While set, captures get no answer until releaseFlushes().
    bool holdsFlushes = false;
    // The scroll offset every capture reports.
    double scrollTop = 0;

    void announce() { post("ready", {{"loadMilliseconds", 40}}); }
    // The document the page holds, as compact JSON; "null" before any was seeded.
    [[nodiscard]] QString documentJSON() const { return QString::fromStdString(m_document.dump()); }

    // The note's blocks as the user left them, unreported: only a capture finds them.
    void typeUnreported(const CardSideDocument &document) { m_document = nlohmann::json(document); }
    // The same, reported as typing reports it.
    void type(const CardSideDocument &document)
    {
        typeUnreported(document);
        ++m_revision;
        post("documentChanged", {{"document", m_document}});
    }

    void selectBlocks(const std::vector<QUuid> &ids)
    {
        nlohmann::json texts = nlohmann::json::array();
        for (const QUuid &id : ids)
            texts.push_back(id.toString(QUuid::WithoutBraces).toUpper().toStdString());
        post("selectionChanged", {{"kind", "blocks"}, {"ids", texts}, {"blockTypes", nlohmann::json::array()}});
    }
    void chooseSelectionAction(const QString &id) { post("selectionAction", {{"id", id.toStdString()}}); }

    void releaseFlushes()
    {
        holdsFlushes = false;
        for (const std::string &requestID : std::exchange(m_heldFlushes, {}))
            answerFlush(requestID);
    }

private:
    bool loadEditorPage() override
    {
        if (m_announcesItself)
            QTimer::singleShot(0, m_view.get(), [this] { announce(); });
        return true;
    }
    bool isPageAlive() const override { return true; }

    void postToPage(const QByteArray &messageJSON, std::function<void(const QString &)>) override
    {
        const nlohmann::json message = nlohmann::json::parse(messageJSON.toStdString());
        const std::string type = message.at("type").get<std::string>();
        received.append(QString::fromStdString(type));
        m_revision = std::max<std::int64_t>(m_revision, message.at("documentRevision").get<std::int64_t>());
        const nlohmann::json &payload = message.at("payload");
        if (type == "initializeSide" || type == "loadDocument") {
            m_document = payload.at("document");
        } else if (type == "editorCommand") {
            commands.append(QString::fromStdString(payload.dump()));
            received.last() += QStringLiteral(" ") + QString::fromStdString(payload.at("command").get<std::string>());
        } else if (type == "flushDocument") {
            const std::string requestID = message.at("requestID").get<std::string>();
            if (holdsFlushes)
                m_heldFlushes.push_back(requestID);
            else
                QTimer::singleShot(0, m_view.get(), [this, requestID] { answerFlush(requestID); });
        }
    }

    void answerFlush(const std::string &requestID)
    {
        const nlohmann::json document = m_document.is_null() ? nlohmann::json{{"blocks", nlohmann::json::array()}} : m_document;
        post("documentFlushed", {{"document", document}, {"scrollTop", scrollTop}}, requestID);
    }

    void post(const char *type, nlohmann::json payload, std::optional<std::string> requestID = std::nullopt)
    {
        nlohmann::json message = {{"protocolVersion", 4}, {"editorSessionID", m_session}, {"documentRevision", m_revision},
                                  {"type", type}, {"payload", std::move(payload)}};
        if (requestID)
            message["requestID"] = *requestID;
        m_bridge.receiveFromPage(QJsonDocument::fromJson(QByteArray::fromStdString(message.dump())).object());
    }

    std::unique_ptr<QQuickItem> m_view = std::make_unique<QQuickItem>();
    EditorPageBridge m_bridge;
    bool m_announcesItself;
    std::string m_session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    std::int64_t m_revision = 0;
    nlohmann::json m_document;
    std::vector<std::string> m_heldFlushes;
};

} // namespace tavrel::notepagetest
