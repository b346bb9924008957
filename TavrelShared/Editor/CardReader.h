#pragma once

// One reader page in a web view, reached through a CardReaderPageTransport: renders one card side
// read-only with a theme, holds the newest request back until the page announces itself, drops the
// replies of superseded renders and renders the latest request again after the page's process ended.
// Lives on the main thread.

#include "CardContent/CardContentDocument.h"
#include "Editor/CardReaderPageTransport.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class CardReader final : public QObject, public CardReaderPageListener {
    Q_OBJECT
public:
    using HeightChanged = std::function<void(double height)>;
    using ImageTapped = std::function<void(const QString &source, const std::optional<QString> &caption)>;
    using RenderCompleted = std::function<void(std::optional<double> height)>;
    using ContentInvalidated = std::function<void()>;

    // Owns the transport (and so its web view) and loads the page at once.
    explicit CardReader(std::unique_ptr<CardReaderPageTransport> transport, QObject *parent = nullptr);
    ~CardReader() override;

    // Each callback is replaced, never chained.
    void setOnHeightChange(HeightChanged callback) { m_onHeightChange = std::move(callback); }
    void setOnImageTap(ImageTapped callback) { m_onImageTap = std::move(callback); }
    void setOnRenderComplete(RenderCompleted callback) { m_onRenderComplete = std::move(callback); }
    void setOnContentInvalidated(ContentInvalidated callback) { m_onContentInvalidated = std::move(callback); }

    // Renders now when the page is ready, else when it becomes ready; only the newest request waits.
    void render(const CardSideDocument &side, const QString &theme);

    void receiveFromPage(const QJsonValue &body) override;
    void pageProcessTerminated() override;

    [[nodiscard]] bool isReady() const { return m_isReady; }
    [[nodiscard]] std::int64_t renderRevision() const { return m_renderRevision; }
    [[nodiscard]] QObject *webView() const { return m_transport->webView(); }

    // The script that draws a side (JSON object text) with a theme into the page's #reader element
    // and answers that element's height rounded up (at least 1), null without the element, or
    // {"renderFailed": true} when drawing threw.
    [[nodiscard]] static QString renderScript(const QString &sideJSON, const QString &theme);

private:
    struct Request {
        CardSideDocument side;
        QString theme;
    };

    void loadPage();
    void send(const Request &request);
    void finishRender(std::int64_t revision, const std::optional<QJsonValue> &answer);

    std::unique_ptr<CardReaderPageTransport> m_transport;
    bool m_isReady = false;
    std::optional<Request> m_pending;
    std::optional<Request> m_latestRequest;
    std::int64_t m_renderRevision = 0;
    bool m_heightReportedSinceRender = false;

    HeightChanged m_onHeightChange;
    ImageTapped m_onImageTap;
    RenderCompleted m_onRenderComplete;
    ContentInvalidated m_onContentInvalidated;
};

} // namespace tavrel
