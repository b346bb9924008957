/*
 * Turns an attachment URL into a reply of typed bytes. start() defers to the event loop and then
 * runs answer(), which parses the attachment ID from the URL, asks the loader for the bytes and
 * tells their type from how they begin. The loader is a function passed in: workerLoader() wraps a
 * blocking lookup in a worker-thread job, and imageFileLoader() builds on it with image files as
 * the source. A URL that names no attachment and a lookup that finds nothing both end as an empty
 * optional.
 */
#include "Editor/EditorMediaScheme.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/Uuid.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tavrel {

namespace {
bool mediaSchemeStartsWith(const QByteArray &data, std::initializer_list<unsigned char> signature)
{
    // Checked first, since at() needs an index inside the array; data shorter than the signature,
    // empty data included, never matches.
    if (data.size() < static_cast<qsizetype>(signature.size()))
        return false;
    qsizetype index = 0;
    for (const unsigned char byte : signature) {
        // A plain char may be signed: without the cast the byte 0x89 could read as -119 and not
        // equal 137.
        if (static_cast<unsigned char>(data.at(index++)) != byte)
            return false;
    }
    return true;
}

// The worker job owns its share of the lookup, so it never depends on the handler that began it.
// Built outside any coroutine: GCC 12 destroys a temporary in an awaited expression twice.
QFuture<std::optional<QByteArray>> startEditorMediaLookup(std::shared_ptr<const EditorMediaSchemeHandler::ThreadSafeImageData> lookup,
                                                          QUuid attachmentID)
{
    return QtConcurrent::run([lookup = std::move(lookup), attachmentID] { return (*lookup)(attachmentID); });
}

QCoro::Task<std::optional<QByteArray>> awaitEditorMediaLookup(QFuture<std::optional<QByteArray>> lookup)
{
    // The future is a parameter held in the coroutine's own frame, so it stays valid while the
    // lookup runs.
    std::optional<QByteArray> data = co_await lookup;
    co_return data;
}

QCoro::Task<std::optional<QByteArray>> noEditorMediaImage() { co_return std::nullopt; }

QCoro::Task<void> runEditorMediaAnswer(QCoro::Task<std::optional<EditorMediaReply>> answering, QPointer<QObject> context,
                                       std::function<void(std::optional<EditorMediaReply>)> reply)
{
    std::optional<EditorMediaReply> result = co_await std::move(answering);
    // Tested only after the wait, so a context destroyed during the lookup gets no reply; one
    // still there is called even when the result is nothing.
    if (context)
        reply(std::move(result));
}
} // namespace

EditorMediaSchemeHandler::EditorMediaSchemeHandler(ImageLoader imageData) : m_imageData(std::move(imageData)) {}

EditorMediaSchemeHandler EditorMediaSchemeHandler::offMainThread(ThreadSafeImageData imageData)
{
    return EditorMediaSchemeHandler(workerLoader(std::move(imageData)));
}

EditorMediaSchemeHandler::ImageLoader EditorMediaSchemeHandler::workerLoader(ThreadSafeImageData imageData,
                                                                             std::function<bool()> stillWanted)
{
    // Copies of the loader share this one lookup, and several jobs may call it at the same time.
    auto lookup = std::make_shared<const ThreadSafeImageData>(std::move(imageData));
    // A plain lambda, not a coroutine: the loader's copies may be gone before a lookup ends.
    return [lookup, stillWanted = std::move(stillWanted)](QUuid attachmentID) {
        // Asked once per request, before the job is queued; a lookup already begun is not stopped
        // when the answer later turns to no.
        if (stillWanted && !stillWanted())
            return noEditorMediaImage();
        return awaitEditorMediaLookup(startEditorMediaLookup(lookup, attachmentID));
    };
}

EditorMediaSchemeHandler::ImageLoader EditorMediaSchemeHandler::imageFileLoader(std::shared_ptr<ImageStorage> files,
                                                                                std::function<bool()> stillWanted)
{
    if (!files)
        return [](QUuid) { return noEditorMediaImage(); };
    return workerLoader(
        [files = std::move(files)](QUuid attachmentID) -> std::optional<QByteArray> {
            // A read that throws ends like a missing image here on the worker, so the exception
            // does not travel through the future to the awaiting coroutine.
            try {
                return files->loadImage(uuidUpperText(attachmentID));
            } catch (const std::exception &) {
                return std::nullopt;
            }
        },
        std::move(stillWanted));
}

std::optional<QUuid> EditorMediaSchemeHandler::attachmentID(const QUrl &url)
{
    if (!url.isValid())
        return std::nullopt;
    // Kept encoded while splitting, so an escaped slash is not taken for a separator: "/a/b%2Fc"
    // gives "b%2Fc", which decodes to "b/c" and is then refused by its length.
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString lastComponent = slash < 0 ? path : path.mid(slash + 1);
    const QString decoded = QUrl::fromPercentEncoding(lastComponent.toLatin1());
    // A braced UUID has 38 characters and one without hyphens 32, so both stop here before
    // parsing.
    if (decoded.size() != 36)
        return std::nullopt;
    return parseUuidText(QStringView(decoded));
}

QByteArray EditorMediaSchemeHandler::mimeType(const QByteArray &data)
{
    // The signatures begin with different bytes, so the order of the tests does not matter. Empty
    // data falls through to the general type.
    if (mediaSchemeStartsWith(data, {0x89, 0x50, 0x4E, 0x47}))
        return QByteArrayLiteral("image/png");
    if (mediaSchemeStartsWith(data, {0xFF, 0xD8}))
        return QByteArrayLiteral("image/jpeg");
    if (mediaSchemeStartsWith(data, {0x47, 0x49, 0x46}))
        return QByteArrayLiteral("image/gif");
    return QByteArrayLiteral("application/octet-stream");
}

QCoro::Task<std::optional<EditorMediaReply>> EditorMediaSchemeHandler::answer(QUrl url) const
{
    const std::optional<QUuid> attachment = attachmentID(url);
    if (!attachment)
        co_return std::nullopt;
    // Copied: the handler may be gone when the load finishes.
    const ImageLoader imageData = m_imageData;
    QCoro::Task<std::optional<QByteArray>> loading = imageData(*attachment);
    const std::optional<QByteArray> data = co_await std::move(loading);
    if (!data)
        co_return std::nullopt;
    // An empty but present byte array still gives a reply, typed as application/octet-stream.
    co_return EditorMediaReply{mimeType(*data), *data};
}

void EditorMediaSchemeHandler::start(const QUrl &url, QObject *context,
                                     std::function<void(std::optional<EditorMediaReply>)> reply) const
{
    QPointer<QObject> guard(context);
    // Begun from the event loop, so the web engine's request call returns before any lookup runs.
    QTimer::singleShot(0, context, [handler = *this, url, guard, reply = std::move(reply)]() mutable {
        runEditorMediaAnswer(handler.answer(url), guard, std::move(reply));
    });
}

} // namespace tavrel
