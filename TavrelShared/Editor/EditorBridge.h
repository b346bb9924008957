#pragma once

// The interface through which editor sessions, the media coordinator and the editor pool drive one
// editor page. Everything is called on the main thread.

#include "Editor/EditorCommands.h"
#include "Editor/EditorProtocol.h"
#include "Editor/EditorSide.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tavrel {

class EditorBridge {
public:
    using DocumentChanged = std::function<void(const CardSideDocument &, std::int64_t)>;
    using SelectionChanged = std::function<void(const EditorSelection &)>;
    using ImagePickerRequested = std::function<void(const ImagePickerRequest &)>;
    using ClipboardImageIngested = std::function<void(const ClipboardImageIngestRequest &)>;
    using ImagePreviewRequested = std::function<void(const ImagePreviewRequest &)>;
    using SelectionActionChosen = std::function<void(const EditorSelectionActionRequest &)>;
    using ErrorReported = std::function<void(const EditorBridgeError &)>;
    using Ready = std::function<void(double loadMilliseconds)>;

    virtual ~EditorBridge() = default;

    [[nodiscard]] virtual std::int64_t documentRevision() const = 0;
    [[nodiscard]] virtual std::optional<EditorSelection> selection() const = 0;

    virtual void setOnDocumentChanged(DocumentChanged callback) = 0;
    virtual void setOnSelectionChanged(SelectionChanged callback) = 0;
    virtual void setOnRequestImagePicker(ImagePickerRequested callback) = 0;
    virtual void setOnIngestClipboardImage(ClipboardImageIngested callback) = 0;
    virtual void setOnPreviewImage(ImagePreviewRequested callback) = 0;
    virtual void setOnSelectionAction(SelectionActionChosen callback) = 0;
    virtual void setOnError(ErrorReported callback) = 0;
    virtual void setOnReady(Ready callback) = 0;

    // Held back until the page announces itself; sent at once afterwards. EditorBridgeError or
    // EncodingError when an immediate send fails.
    virtual void loadDocument(const CardSideDocument &document, std::int64_t revision) = 0;
    virtual void initializeSide(EditorSide side, const CardSideDocument &document, std::int64_t revision) = 0;
    virtual void activateSide(EditorSide side) = 0;
    // The page's current document; fails with notReady, flushTimedOut, staleSession, malformedMessage
    // or the failure of the send.
    [[nodiscard]] virtual QCoro::Task<FlushedEditorDocument> flushDocument() = 0;
    // The same capture for a side switch: a page that takes input fences shows `side` right at the
    // point of its input the capture was taken at. activateSide is still sent after it.
    [[nodiscard]] virtual QCoro::Task<FlushedEditorDocument> flushDocumentThenShow(EditorSide side)
    {
        (void)side;
        return flushDocument();
    }
    // The capture of a save that moves on: a page that takes input fences shows the next card's
    // empty front from the point of its input the capture was taken at (startedNextCard in the
    // answer), and keeps the card it left until restoreCapture or the next capture.
    [[nodiscard]] virtual QCoro::Task<FlushedEditorDocument> flushDocumentThenStartNextCard() { return flushDocument(); }
    // That save was refused: the page takes its card back as it was, with the keys typed since at its
    // caret. Nothing for a page that started no card.
    virtual void restoreCapture() {}
    // That save or a skip moved on to a queued proposal: a page that started a card at the fence
    // shows these sides, its front with the keys typed since at its end. Plain seeds otherwise.
    virtual void seedStartedCard(const CardSideDocument &front, const CardSideDocument &back, std::int64_t revision)
    {
        initializeSide(EditorSide::front, front, revision);
        initializeSide(EditorSide::back, back, revision);
        activateSide(EditorSide::front);
    }
    // Never held back: notReady without an open session.
    virtual void imageIngested(const QUuid &attachmentID, const std::optional<QString> &altText,
                               const std::optional<QUuid> &replacingBlockID) = 0;
    virtual void imageIngestFailed(const QUuid &placeholderBlockID, const std::optional<QString> &reason) = 0;
    virtual void sendCommand(const EditorCommand &command) = 0;
    // Closes the session; never fails.
    virtual void reset() = 0;
};

} // namespace tavrel
