#pragma once

// Answers the pages' "tavrel-media" requests: the last path component of the URL names an
// attachment by its UUID, and the reply carries that attachment's bytes. A plain class that the
// WebEngine scheme handlers call, so that the request rules are tested without a web view.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tavrel {

class ImageStorage;

struct EditorMediaReply {
    QByteArray mimeType;
    QByteArray data;

    friend bool operator==(const EditorMediaReply &, const EditorMediaReply &) = default;
};

class EditorMediaSchemeHandler {
public:
    // The attachment's bytes, or nothing. It may finish later; the page waits for it.
    using ImageLoader = std::function<QCoro::Task<std::optional<QByteArray>>(QUuid)>;
    // A lookup that is safe on any thread (plain file reads), run on a worker thread so that a
    // large image never holds up the UI thread.
    using ThreadSafeImageData = std::function<std::optional<QByteArray>(QUuid)>;

    explicit EditorMediaSchemeHandler(ImageLoader imageData);
    [[nodiscard]] static EditorMediaSchemeHandler offMainThread(ThreadSafeImageData imageData);
    // A loader that runs the lookup on a worker thread. `stillWanted`, when given, is asked on the
    // calling (UI) thread first; when it says no, nothing is looked up.
    [[nodiscard]] static ImageLoader workerLoader(ThreadSafeImageData imageData, std::function<bool()> stillWanted = {});
    // Reads attachments straight from the image files on a worker thread: neither a store's index
    // nor any store context is touched there. Nothing for a missing or unreadable file.
    [[nodiscard]] static ImageLoader imageFileLoader(std::shared_ptr<ImageStorage> files, std::function<bool()> stillWanted = {});

    // The attachment a URL names: its last path component, percent-decoded, must be a UUID in the
    // exact 36-character hyphenated form (either case). Anything else names nothing, so the text
    // that reaches the store is always rebuilt from a parsed UUID.
    [[nodiscard]] static std::optional<QUuid> attachmentID(const QUrl &url);
    // "image/png", "image/jpeg", "image/gif" by the leading bytes, else "application/octet-stream".
    [[nodiscard]] static QByteArray mimeType(const QByteArray &data);

    // Answers one request: the reply, or nothing for a URL that names no attachment or an attachment
    // the loader does not find (the page's request then fails as "file does not exist").
    [[nodiscard]] QCoro::Task<std::optional<EditorMediaReply>> answer(QUrl url) const;
    // Starts answering and returns at once; `reply` runs later on the context's thread, and not at
    // all when the context is gone by then.
    void start(const QUrl &url, QObject *context, std::function<void(std::optional<EditorMediaReply>)> reply) const;

private:
    ImageLoader m_imageData;
};

} // namespace tavrel
