#pragma once

// The seam between the editor bridge and the web view that shows the editor page: the WebEngine
// adapter implements it, tests use an in-memory page. Everything is called on the main thread.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace tavrel {

class EditorPageTransport {
public:
    virtual ~EditorPageTransport() = default;

    // Loads the editor page from the bundle; false when the bundle is missing (nothing loaded).
    virtual bool loadEditorPage() = 0;
    // Whether the web view still exists.
    [[nodiscard]] virtual bool isPageAlive() const = 0;
    // Hands one message, a JSON object as text, to the page's receiveNative. Returns at once; a
    // failed script call is answered later through onFailure with its description.
    virtual void postToPage(const QByteArray &messageJSON, std::function<void(const QString &)> onFailure) = 0;
};

// Runs an action once after a delay unless the context is gone; injected so that the flush time-out
// can be tested without waiting.
class EditorTimer {
public:
    virtual ~EditorTimer() = default;
    virtual void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) = 0;
};

// The event loop's timers.
class QtEditorTimer final : public EditorTimer {
public:
    void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override;
};

} // namespace tavrel
