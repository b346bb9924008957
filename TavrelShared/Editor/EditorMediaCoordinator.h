#pragma once

// Turns the editor page's image requests (a picked or a pasted image) into stored attachments: reads
// and checks the image, has the document's owner store it and tells the page where it goes. Lives on
// the main thread, one per editor session.

#include "Editor/EditorProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class EditorBridge;
class EditorDocumentOwner;

// The kind of document an editor surface edits; the values of the "setSurface" command.
enum class EditorSurface { card, studyNote };
// "card", "studyNote".
[[nodiscard]] QString rawValue(EditorSurface surface);
template <>
std::span<const EditorSurface> allCases<EditorSurface>();

// What a picker answers: the image bytes themselves, or a file to read.
struct PickedMediaSource {
    enum class Kind { data, file };
    Kind kind = Kind::data;
    QByteArray data;
    QUrl file;

    [[nodiscard]] static PickedMediaSource fromData(QByteArray bytes) { return {Kind::data, std::move(bytes), {}}; }
    [[nodiscard]] static PickedMediaSource fromFile(QUrl url) { return {Kind::file, {}, std::move(url)}; }
    friend bool operator==(const PickedMediaSource &, const PickedMediaSource &) = default;
};

class EditorMediaPicking {
public:
    virtual ~EditorMediaPicking() = default;
    // Nothing when the user cancels.
    [[nodiscard]] virtual QCoro::Task<std::optional<PickedMediaSource>> pickImage(ImagePickerRequest request) = 0;
};

class EditorMediaCoordinator final : public QObject {
    Q_OBJECT
public:
    // The largest image, pasted or picked, that is read in: larger ones are refused unread.
    static constexpr std::int64_t maximumImageBytes = 20'000'000;

    // The bridge and the owner outlive the coordinator (the session holds all three); the picker is
    // held weakly, and requests made after it is gone do nothing.
    EditorMediaCoordinator(EditorBridge &bridge, EditorDocumentOwner &owner, std::weak_ptr<EditorMediaPicking> picker,
                           QObject *parent = nullptr);

    std::function<void(std::optional<QString>)> onStatus;
    std::function<void(const QString &)> onFailure;

    // Returns at once; the picker runs in a task, and the picked file is read and checked on a
    // worker thread. The task may be dropped: it runs on by itself.
    QCoro::Task<void> handleImagePickerRequest(const ImagePickerRequest &request);
    // Returns at once: the type and the size are checked at once, the Base64 is decoded and the
    // image checked on a worker thread, then the image is stored here. The task may be dropped.
    QCoro::Task<void> ingestClipboardImage(const ClipboardImageIngestRequest &request);
    // Tells the page of a failed paste (when a placeholder is given) and the session of the text.
    void reportFailure(const QString &text, const std::optional<QUuid> &placeholderBlockID);

    [[nodiscard]] static QString notAnImageText();
    [[nodiscard]] static QString clipboardUnreadableText();
    [[nodiscard]] static QString tooLargeText(std::int64_t byteCount);
    [[nodiscard]] static QString unreadableImageText();
    [[nodiscard]] static QString notSavedText();
    [[nodiscard]] static QString notPlacedText();

private:
    QCoro::Task<void> runPicker(ImagePickerRequest request, std::shared_ptr<EditorMediaPicking> picker);
    QCoro::Task<void> runClipboardIngest(ClipboardImageIngestRequest request);
    // Stores checked bytes and places them; nothing when every step succeeded, else the failure text.
    std::optional<QString> storeAndPlace(const QByteArray &bytes, const std::optional<QString> &altText,
                                         const std::optional<QUuid> &replacingBlockID);

    EditorBridge &m_bridge;
    EditorDocumentOwner &m_owner;
    std::weak_ptr<EditorMediaPicking> m_picker;
};

} // namespace tavrel
