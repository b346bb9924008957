#pragma once

// The seam between a card reader and the web view that shows the reader page ("reader.html" of the
// rich editor bundle): the WebEngine adapter implements it, tests use an in-memory page. Everything
// is called on the main thread.
//
// Page to host: every body the page posts to the "readerBridge" object ({"type": "ready"},
// {"type": "height", "value": n}, {"type": "imageTap", "src": text, "caption": text}) goes, as
// it came, to the listener's receiveFromPage; the end of the page's content process goes to
// pageProcessTerminated. Host to page: the reader hands over a whole script (its side and theme
// inlined as JSON) to run in the page's main world.

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tavrel {

class CardReaderPageListener {
public:
    virtual void receiveFromPage(const QJsonValue &body) = 0;
    virtual void pageProcessTerminated() = 0;

protected:
    ~CardReaderPageListener() = default;
};

class CardReaderPageTransport {
public:
    // The script's answer: its value (a number, null, or an object), or nothing when the call
    // failed (the page or its web view is gone).
    using ScriptResult = std::function<void(std::optional<QJsonValue>)>;

    virtual ~CardReaderPageTransport() = default;

    // Set by the reader before it loads the page and cleared (nullptr) before the reader goes.
    virtual void setListener(CardReaderPageListener *listener) = 0;
    // Loads the reader page from the bundle; false when the bundle has none (nothing loaded).
    virtual bool loadReaderPage() = 0;
    // Whether the web view still exists.
    [[nodiscard]] virtual bool isPageAlive() const = 0;
    // Runs a script in the page's main world and returns at once; `onResult` runs later on the main
    // thread with the script's value converted to JSON.
    virtual void runScript(const QString &script, ScriptResult onResult) = 0;
    // The visual item the reader's view shows (the web view), owned by the transport; nullptr for a
    // page without one.
    [[nodiscard]] virtual QObject *webView() const = 0;
};

} // namespace tavrel
