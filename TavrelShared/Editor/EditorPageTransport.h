#pragma once

// The seam between the editor bridge and the web view that shows the editor page: the WebEngine
// adapter implements it, tests use an in-memory page. Everything is called on the main thread.

#include "Editor/EditorSide.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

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
    // Sends input fence `fence` (counting from 1 in each page session) through the page's own input,
    // behind every key the user pressed so far: the page takes its document at the fence, when it has
    // handled those keys, shows `thenShow` right after when one is given, and answers the flush that
    // names the fence with that document. False, sending nothing, for a page that takes no input.
    virtual bool postInputFence(int fence, std::optional<EditorSide> thenShow)
    {
        (void)fence;
        (void)thenShow;
        return false;
    }
    // The same fence for a save that moves on: at it the page starts the next card, empty, so the
    // keys after it land there.
    virtual bool postNextCardFence(int fence)
    {
        (void)fence;
        return false;
    }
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
