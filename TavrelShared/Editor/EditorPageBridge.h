#pragma once

// The editor bridge over an EditorPageTransport: holds requests back until the page's "ready",
// checks every posted message, matches flushes with their replies and recovers when the page's
// process ends. Lives on the main thread.

#include "Editor/EditorBridge.h"
#include "Editor/EditorPageTransport.h"

#include <QJsonValue>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace tavrel {

class EditorPageBridge final : public QObject, public EditorBridge {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds flushTimeout{5000};
    // The words the user reads when the page cannot be loaded.
    static QString missingBundleText();

    // Neither the transport nor the timer is owned; the event loop's timers when none is given.
    explicit EditorPageBridge(EditorPageTransport &transport, EditorTimer *timer = nullptr, QObject *parent = nullptr);
    ~EditorPageBridge() override;

    // Loads the editor page (the web view starts loading).
    void start();
    // Every body the page posts to "editorBridge".
    void receiveFromPage(const QJsonValue &body);
    // The web view's content process ended: the session is reset and the page loaded again.
    void pageProcessTerminated();

    [[nodiscard]] std::optional<QUuid> editorSessionID() const { return m_editorSessionID; }

    [[nodiscard]] std::int64_t documentRevision() const override { return m_documentRevision; }
    [[nodiscard]] std::optional<EditorSelection> selection() const override { return m_selection; }

    void setOnDocumentChanged(DocumentChanged callback) override { m_onDocumentChanged = std::move(callback); }
    void setOnSelectionChanged(SelectionChanged callback) override { m_onSelectionChanged = std::move(callback); }
    void setOnRequestImagePicker(ImagePickerRequested callback) override { m_onRequestImagePicker = std::move(callback); }
    void setOnIngestClipboardImage(ClipboardImageIngested callback) override { m_onIngestClipboardImage = std::move(callback); }
    void setOnPreviewImage(ImagePreviewRequested callback) override { m_onPreviewImage = std::move(callback); }
    void setOnSelectionAction(SelectionActionChosen callback) override { m_onSelectionAction = std::move(callback); }
    void setOnError(ErrorReported callback) override;
    void setOnReady(Ready callback) override { m_onReady = std::move(callback); }

    void loadDocument(const CardSideDocument &document, std::int64_t revision) override;
    void initializeSide(EditorSide side, const CardSideDocument &document, std::int64_t revision) override;
    void activateSide(EditorSide side) override;
    [[nodiscard]] QCoro::Task<FlushedEditorDocument> flushDocument() override;
    [[nodiscard]] QCoro::Task<FlushedEditorDocument> flushDocumentThenShow(EditorSide side) override;
    [[nodiscard]] QCoro::Task<FlushedEditorDocument> flushDocumentThenStartNextCard() override;
    void restoreCapture() override;
    void seedStartedCard(const CardSideDocument &front, const CardSideDocument &back, std::int64_t revision) override;
    void imageIngested(const QUuid &attachmentID, const std::optional<QString> &altText,
                       const std::optional<QUuid> &replacingBlockID) override;
    void imageIngestFailed(const QUuid &placeholderBlockID, const std::optional<QString> &reason) override;
    void sendCommand(const EditorCommand &command) override;
    void reset() override;

    struct PendingFlush;

private:
    void loadPage();
    // Registers and sends a flush request and arms its time-out (notReady before "ready").
    [[nodiscard]] std::shared_ptr<PendingFlush> beginFlush(std::optional<EditorSide> thenShow, bool startsNextCard = false);
    [[nodiscard]] QCoro::Task<FlushedEditorDocument> awaitFlush(std::shared_ptr<PendingFlush> flush);
    void send(EditorMessageType type, const std::optional<QUuid> &requestID, JSONValue payload);
    void receive(const EditorMessage &message);
    void acceptReady(const EditorMessage &message);
    void receiveFlushReply(const EditorMessage &message);
    void report(const EditorBridgeError &error);
    void finishFlush(const QUuid &requestID, std::optional<FlushedEditorDocument> result, std::exception_ptr error);

    void sendLoadDocument(const CardSideDocument &document, std::int64_t revision);
    void sendInitializeSide(EditorSide side, const CardSideDocument &document, std::int64_t revision);
    void sendActivateSide(EditorSide side);
    void holdBack(std::function<void()> action);

    EditorPageTransport &m_transport;
    std::unique_ptr<EditorTimer> m_ownedTimer;
    EditorTimer *m_timer;

    std::int64_t m_documentRevision = 0;
    std::optional<EditorSelection> m_selection;
    std::optional<QUuid> m_editorSessionID;
    // A load of the page was begun and its "ready" has not come yet; a reset does not end the load.
    bool m_awaitingReady = false;
    std::vector<std::function<void()>> m_pendingActions;
    std::map<QUuid, std::shared_ptr<PendingFlush>> m_pendingFlushes;
    // The input fences sent to the page's current session.
    int m_inputFences = 0;
    // A missing bundle found before anyone listened is told to the first error callback set.
    bool m_missingBundleUnreported = false;

    DocumentChanged m_onDocumentChanged;
    SelectionChanged m_onSelectionChanged;
    ImagePickerRequested m_onRequestImagePicker;
    ClipboardImageIngested m_onIngestClipboardImage;
    ImagePreviewRequested m_onPreviewImage;
    SelectionActionChosen m_onSelectionAction;
    ErrorReported m_onError;
    Ready m_onReady;
};

} // namespace tavrel
