/*
 * Brings an image from a picker or the clipboard into the edited document. Both routes read or
 * decode on a worker thread, check the byte and pixel sizes, and meet in storeAndPlace, which
 * stores through the owner before it tells the bridge. Failures travel as display texts and end in
 * reportFailure. After each wait the coroutines check through a QPointer that the coordinator
 * still exists, and touch nothing of it otherwise.
 */
#include "Editor/EditorMediaCoordinator.h"

#include "Editor/EditorBridge.h"
#include "Editor/EditorDocumentOwner.h"
#include "Media/ImageNormalizer.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

namespace tavrel {

// Named, not file-local: it lives in a coroutine frame of a member function.
namespace editormediadetail {
// Holds either a failure text or the bytes. Readers test the failure first and then dereference
// the bytes unchecked, so each return must keep to this. The name is passed on as the image's alt
// text.
struct PickedImageRead {
    std::optional<QByteArray> bytes;
    std::optional<QString> name;
    std::optional<QString> failure;
};
} // namespace editormediadetail

namespace {
using editormediadetail::PickedImageRead;

constexpr std::array<EditorSurface, 2> editorSurfaceCases = {EditorSurface::card, EditorSurface::studyNote};

// Bytes whose header declares a size a decoder may take on: measured without decoding anything.
bool hasAcceptablePixelCount(const QByteArray &bytes)
{
    // Bytes from which no size can be measured are refused just like an image of an unacceptable
    // size.
    const std::optional<ImagePixelSize> size = imagePixelSize(bytes);
    return size && mediaImageFormat::isAcceptableSize(size->width, size->height);
}

PickedImageRead readPickedImageFile(const PickedMediaSource &source)
{
    if (source.kind == PickedMediaSource::Kind::data) {
        if (static_cast<std::int64_t>(source.data.size()) > EditorMediaCoordinator::maximumImageBytes)
            return {std::nullopt, std::nullopt, EditorMediaCoordinator::tooLargeText(source.data.size())};
        return {source.data, std::nullopt, std::nullopt};
    }
    QFile file(source.file.toLocalFile());
    // The URL test comes first, so for one that is not a local file no open is attempted.
    if (!source.file.isLocalFile() || !file.open(QIODevice::ReadOnly))
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::unreadableImageText()};
    // Sized before reading, so a huge file is never loaded.
    if (file.size() > EditorMediaCoordinator::maximumImageBytes)
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::tooLargeText(file.size())};
    // Asks for one byte more than the limit. A file that grew after the size check then shows
    // itself by that extra byte, without the rest being loaded.
    QByteArray bytes = file.read(EditorMediaCoordinator::maximumImageBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::unreadableImageText()};
    if (static_cast<std::int64_t>(bytes.size()) > EditorMediaCoordinator::maximumImageBytes)
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::tooLargeText(bytes.size())};
    // completeBaseName drops only the last suffix: "trip.day1.png" gives "trip.day1".
    return {std::move(bytes), QFileInfo(source.file.toLocalFile()).completeBaseName(), std::nullopt};
}

// Runs on a worker thread: the read, and the header check that keeps a decoder from huge images.
PickedImageRead readPickedImage(const PickedMediaSource &source)
{
    PickedImageRead read = readPickedImageFile(source);
    // The failure test must come first, because bytes is empty when a failure is set.
    if (!read.failure && !hasAcceptablePixelCount(*read.bytes))
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::unreadableImageText()};
    return read;
}

// Runs on a worker thread.
PickedImageRead decodeClipboardImage(const ClipboardImageIngestRequest &request)
{
    std::optional<QByteArray> bytes = request.imageBytes();
    if (!bytes)
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::clipboardUnreadableText()};
    if (!hasAcceptablePixelCount(*bytes))
        return {std::nullopt, std::nullopt, EditorMediaCoordinator::unreadableImageText()};
    return {std::move(bytes), request.fileName, std::nullopt};
}

// Begun outside the coroutines: GCC 12 mishandles lambdas and temporaries in a coroutine frame.
QFuture<PickedImageRead> startPickedImageRead(PickedMediaSource source)
{
    // The task owns its copy of the source and calls only free functions, so it can finish even if
    // the coordinator is destroyed meanwhile.
    return QtConcurrent::run([source = std::move(source)] { return readPickedImage(source); });
}

QFuture<PickedImageRead> startClipboardImageDecode(ClipboardImageIngestRequest request)
{
    return QtConcurrent::run([request = std::move(request)] { return decodeClipboardImage(request); });
}

// A task that is already finished, for the entry points that stop early: they are plain functions
// but still owe their caller something to await.
QCoro::Task<void> editorMediaNothingToDo() { co_return; }
} // namespace

QString rawValue(EditorSurface surface)
{
    // A further surface would come out as "studyNote" here until it gets a case, and it would also
    // need an entry in editorSurfaceCases.
    return surface == EditorSurface::card ? QStringLiteral("card") : QStringLiteral("studyNote");
}

template <>
std::span<const EditorSurface> allCases<EditorSurface>()
{
    return editorSurfaceCases;
}

// The bridge and the owner are kept as plain references and must outlive the coordinator's use of
// them. The picker is held weakly and may go away earlier.
EditorMediaCoordinator::EditorMediaCoordinator(EditorBridge &bridge, EditorDocumentOwner &owner,
                                               std::weak_ptr<EditorMediaPicking> picker, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_owner(owner), m_picker(std::move(picker))
{
}

QString EditorMediaCoordinator::notAnImageText()
{
    return QStringLiteral("That clipboard item is not an image, so it could not be added to the card.");
}

QString EditorMediaCoordinator::clipboardUnreadableText()
{
    return QStringLiteral("That image could not be read from the clipboard.");
}

QString EditorMediaCoordinator::tooLargeText(std::int64_t byteCount)
{
    // Counts in decimal megabytes with one decimal place: 12,345,678 bytes reads as 12.3 MB.
    return QStringLiteral("That image is %1 MB. Images up to %2 MB can be added to a card.")
        .arg(QString::asprintf("%.1f", static_cast<double>(byteCount) / 1'000'000.0),
             QString::asprintf("%.1f", static_cast<double>(maximumImageBytes) / 1'000'000.0));
}

QString EditorMediaCoordinator::unreadableImageText()
{
    return QStringLiteral("That image could not be read. It may be damaged, or in a format this device cannot open.");
}

QString EditorMediaCoordinator::notSavedText()
{
    return QStringLiteral("That image could not be saved on this device. Check that there is free space and try again.");
}

QString EditorMediaCoordinator::notPlacedText()
{
    return QStringLiteral("That image was saved but could not be placed in the card.");
}

QCoro::Task<void> EditorMediaCoordinator::handleImagePickerRequest(const ImagePickerRequest &request)
{
    // The locked pointer moves into the coroutine and keeps the picker alive while its dialog is
    // open. With no picker the request ends without a failure text.
    std::shared_ptr<EditorMediaPicking> picker = m_picker.lock();
    if (!picker)
        return editorMediaNothingToDo();
    return runPicker(request, std::move(picker));
}

// Takes the request by value: the coroutine outlives the call, and replacingBlockID is read after
// both waits, when a reference could dangle.
QCoro::Task<void> EditorMediaCoordinator::runPicker(ImagePickerRequest request, std::shared_ptr<EditorMediaPicking> picker)
{
    QPointer<EditorMediaCoordinator> self(this);
    const std::optional<PickedMediaSource> source = co_await picker->pickImage(request);
    // A session closed while the dialog was open stores nothing.
    if (!self || !source)
        co_return;
    QFuture<PickedImageRead> reading = startPickedImageRead(*source);
    const PickedImageRead read = co_await reading;
    if (!self)
        co_return;
    if (read.failure) {
        // No placeholder is named, even when a block was to be replaced, so the page is told
        // nothing and only onFailure hears of it.
        reportFailure(*read.failure, std::nullopt);
        co_return;
    }
    if (const std::optional<QString> failure = storeAndPlace(*read.bytes, read.name, request.replacingBlockID)) {
        reportFailure(*failure, std::nullopt);
        co_return;
    }
    // Reached only on success; a failure goes to onFailure and leaves the status uncalled.
    if (onStatus)
        onStatus(std::nullopt);
}

// Makes the cheap checks before any coroutine starts, so a refusal is reported before this call
// returns.
QCoro::Task<void> EditorMediaCoordinator::ingestClipboardImage(const ClipboardImageIngestRequest &request)
{
    std::optional<QString> failure;
    // Sized from the text's length, so an oversized paste is refused before anything is decoded.
    const std::optional<std::int64_t> byteCount = request.decodedByteCount();
    // The first failing check names the reason: an item of another type is called not an image
    // even if its data is unreadable too. Lower-casing lets "IMAGE/PNG" pass.
    if (!request.mimeType.toLower().startsWith(QStringLiteral("image/")))
        failure = notAnImageText();
    else if (!byteCount)
        failure = clipboardUnreadableText();
    else if (*byteCount > maximumImageBytes)
        failure = tooLargeText(*byteCount);
    if (failure) {
        reportFailure(*failure, request.placeholderBlockID);
        return editorMediaNothingToDo();
    }
    return runClipboardIngest(request);
}

QCoro::Task<void> EditorMediaCoordinator::runClipboardIngest(ClipboardImageIngestRequest request)
{
    QPointer<EditorMediaCoordinator> self(this);
    QFuture<PickedImageRead> decoding = startClipboardImageDecode(request);
    const PickedImageRead decoded = co_await decoding;
    if (!self)
        co_return;
    std::optional<QString> failure = decoded.failure;
    // The placeholder is given as the block to replace, so the stored image takes its place in the
    // page.
    if (!failure)
        failure = storeAndPlace(*decoded.bytes, decoded.name, request.placeholderBlockID);
    if (failure) {
        reportFailure(*failure, request.placeholderBlockID);
        co_return;
    }
    if (onStatus)
        onStatus(std::nullopt);
}

// Answers the failure text, or nothing on success. The image must be stored first, since the page
// is given the attachment's identifier.
std::optional<QString> EditorMediaCoordinator::storeAndPlace(const QByteArray &bytes, const std::optional<QString> &altText,
                                                             const std::optional<QUuid> &replacingBlockID)
{
    const std::optional<QUuid> attachmentID = m_owner.importImage(bytes);
    if (!attachmentID)
        return notSavedText();
    try {
        // Throws when the page has no open session, for example. The attachment is already stored
        // by then and is not removed here, which is why this failure has a text of its own.
        m_bridge.imageIngested(*attachmentID, altText, replacingBlockID);
    } catch (const std::exception &) {
        return notPlacedText();
    }
    return std::nullopt;
}

// Tells the page first, when there is a placeholder, and then the session. The exception is caught
// in between so that a failed send cannot keep the text from onFailure.
void EditorMediaCoordinator::reportFailure(const QString &text, const std::optional<QUuid> &placeholderBlockID)
{
    if (placeholderBlockID) {
        try {
            m_bridge.imageIngestFailed(*placeholderBlockID, text);
        } catch (const std::exception &) {
            // The page may not be there to tell; the session still shows the text.
        }
    }
    if (onFailure)
        onFailure(text);
}

} // namespace tavrel
