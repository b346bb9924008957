#pragma once

// One web view showing one page of the rich editor bundle, shared by the editor and the card reader
// adapters. Each view gets an off-the-record profile of its own holding the read-only bundle
// handler, one "tavrel-media" handler and the interceptor that blocks every other scheme; a web
// channel with the page's one object; qwebchannel.js injected into the page's main world; and the
// navigation rules (the page load itself, links opened outside, nothing else). Main thread only.

#include "Editor/EditorMediaScheme.h"

#include <QColor>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QQmlEngine;
class QQmlWebChannel;
class QQuickItem;
class QQuickWebEngineProfile;

namespace tavrel {

// The object the page posts to: one method, its argument handed on as it came.
class WebPageChannelObject final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QJsonValue &)>;
    explicit WebPageChannelObject(Receiver receiver, QObject *parent = nullptr);

    Q_INVOKABLE void post(const QJsonValue &body);

private:
    Receiver m_receiver;
};

class WebEnginePageHost final : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString bundleFolder;
        QString pageFileName;
        QString channelObjectName;
        EditorMediaSchemeHandler media;
        // The reader draws over the view behind it.
        QColor backgroundColor = Qt::white;
        bool showsScrollBars = true;
        // Where links the user opens go; the desktop's default handler when empty.
        std::function<void(const QUrl &)> openOutside;
    };
    using ScriptResult = std::function<void(std::optional<QJsonValue>)>;

    // Makes the web view (nothing loaded yet); the engine must offer the QtWebEngine QML module.
    WebEnginePageHost(QQmlEngine &engine, Setup setup, QObject *parent = nullptr);
    ~WebEnginePageHost() override;

    // Loads the page (again); false when the bundle has no such page or the view could not be made.
    bool loadPage();
    [[nodiscard]] bool isAlive() const { return !m_view.isNull(); }
    // The web view, owned by this host; a view puts it on screen by giving it a visual parent.
    [[nodiscard]] QQuickItem *view() const;
    [[nodiscard]] QUrl pageURL() const { return m_pageURL; }

    // Runs the script in the page's main world and returns at once; `onResult` gets its value as JSON
    // later, or nothing when the view is gone or the page's process ended first.
    void runScript(const QString &script, ScriptResult onResult);

    // Presses and releases the key in the page through the view's own input, behind every key the user
    // pressed before; false without a view.
    bool sendKeyToPage(Qt::Key key, Qt::KeyboardModifiers modifiers);

    void setOnPosted(std::function<void(const QJsonValue &)> receiver) { m_onPosted = std::move(receiver); }
    void setOnProcessTerminated(std::function<void()> handler) { m_onProcessTerminated = std::move(handler); }

private Q_SLOTS:
    void navigationRequested(QObject *request);
    void newWindowRequested(QObject *request);
    void renderProcessTerminated();
    void loadingChanged();
    void scriptFinished(int token, const QVariant &result);

private:
    void connectView();
    void openOutside(const QUrl &url);
    void failPendingScripts();

    Setup m_setup;
    QUrl m_pageURL;
    // Declared before the view: the view is destroyed first, while its profile and channel still exist.
    std::unique_ptr<QQuickWebEngineProfile> m_profile;
    std::unique_ptr<QQmlWebChannel> m_channel;
    QPointer<WebPageChannelObject> m_channelObject;
    QPointer<QQuickItem> m_view;
    std::map<int, ScriptResult> m_pendingScripts;
    int m_nextScriptToken = 0;
    // A load asked for by loadPage whose navigation has not gone ahead yet: only it loads the page.
    bool m_loadBegun = false;
    std::function<void(const QJsonValue &)> m_onPosted;
    std::function<void()> m_onProcessTerminated;
};

} // namespace tavrel
