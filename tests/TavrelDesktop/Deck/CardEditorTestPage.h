#pragma once

// A small editor page for the card editor's screen tests: it speaks the bridge's protocol (version 4)
// like the real page, but in memory. It announces itself, keeps both sides' documents as the host
// seeds them, answers flushes with the side shown, records every editor command as the JSON the page
// would receive, and lets a test type into the side shown or ask for an image.

#include "CardContent/CardContentDocument.h"
#include "Editor/EditorPageBridge.h"
#include "Editor/EditorWebViewPool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>

namespace tavrel::testing_support {

class CardEditorTestPage final : public EditorWebView, private EditorPageTransport {
public:
    explicit CardEditorTestPage(bool announcesItself) : m_bridge(*this), m_announcesItself(announcesItself)
    {
        m_view->setFlag(QQuickItem::ItemIsFocusScope);
        m_view->setActiveFocusOnTab(true);
        m_bridge.start();
    }

    EditorBridge &bridge() override { return m_bridge; }
    QObject *webView() const override { return m_view.get(); }

    // Every editorCommand payload, compact JSON ({"command":"toggleBold"}).
    QStringList commands;
    // Every message type the host sent, in order.
    QStringList received;
    // While set, flushes get no answer until releaseFlushes().
    bool holdsFlushes = false;

    // The start the page reports when it announces itself.
    double loadMilliseconds = 40;

    void announce()
    {
        post("ready", {{"loadMilliseconds", loadMilliseconds}});
    }

    // Replaces the side shown with one paragraph of the text, as typing would, and reports it.
    void type(const QString &text)
    {
        typeUnreported(text);
        ++m_revision;
        post("documentChanged", {{"document", m_documents[m_activeSide]}});
    }

    // Typing the page has not reported yet: only a flush finds it.
    void typeUnreported(const QString &text)
    {
        CardSideDocument document;
        document.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(text))});
        m_documents[m_activeSide] = nlohmann::json(document);
    }

    void requestImage() { post("requestImagePicker", {{"insertion", "block"}}); }

    void releaseFlushes()
    {
        holdsFlushes = false;
        for (const std::string &requestID : std::exchange(m_heldFlushes, {}))
            answerFlush(requestID);
    }

    // The plain text of a side as the page holds it.
    [[nodiscard]] QString text(const std::string &side) const
    {
        const auto found = m_documents.find(side);
        return found == m_documents.end() ? QString() : QString::fromStdString(found->second.dump());
    }
    [[nodiscard]] const std::string &activeSide() const { return m_activeSide; }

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
        nlohmann::json message = nlohmann::json::parse(messageJSON.toStdString());
        // As the real page does: what comes after a flush not answered yet waits behind it.
        if (m_unansweredFlushes > 0) {
            m_waitingMessages.push_back(std::move(message));
            return;
        }
        handle(message);
    }

    void handle(const nlohmann::json &message)
    {
        const std::string type = message.at("type").get<std::string>();
        received.append(QString::fromStdString(type));
        m_revision = std::max<std::int64_t>(m_revision, message.at("documentRevision").get<std::int64_t>());
        const nlohmann::json &payload = message.at("payload");
        if (type == "initializeSide") {
            m_documents[payload.at("side").get<std::string>()] = payload.at("document");
        } else if (type == "loadDocument") {
            m_documents[m_activeSide] = payload.at("document");
        } else if (type == "activateSide") {
            m_activeSide = payload.at("side").get<std::string>();
        } else if (type == "editorCommand") {
            commands.append(QString::fromStdString(payload.dump()));
        } else if (type == "flushDocument") {
            const std::string requestID = message.at("requestID").get<std::string>();
            ++m_unansweredFlushes;
            if (holdsFlushes)
                m_heldFlushes.push_back(requestID);
            else
                QTimer::singleShot(0, m_view.get(), [this, requestID] { answerFlush(requestID); });
        }
    }

    void answerFlush(const std::string &requestID)
    {
        nlohmann::json document = m_documents.contains(m_activeSide) ? m_documents[m_activeSide] : nlohmann::json{{"blocks", nlohmann::json::array()}};
        post("documentFlushed", {{"document", document}, {"scrollTop", 0}}, requestID);
        --m_unansweredFlushes;
        while (m_unansweredFlushes == 0 && !m_waitingMessages.empty()) {
            const nlohmann::json next = m_waitingMessages.front();
            m_waitingMessages.erase(m_waitingMessages.begin());
            handle(next);
        }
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
    std::string m_activeSide = "front";
    std::map<std::string, nlohmann::json> m_documents;
    std::vector<std::string> m_heldFlushes;
    int m_unansweredFlushes = 0;
    std::vector<nlohmann::json> m_waitingMessages;
};

} // namespace tavrel::testing_support
