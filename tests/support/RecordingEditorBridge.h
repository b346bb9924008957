#pragma once

// An editor bridge without a page, for the editor sessions' tests: it records every request in
// order, answers flushes with what the test sets (optionally holding them at a gate until the test
// opens it), refuses chosen requests with a chosen failure, and lets the test play the page's reports
// through the callbacks a session attached. Like the real bridge, commands and flushes fail with
// notReady until the page has reported ready.

#include "Editor/EditorBridge.h"

#include "TestGate.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel::testing_support {

class RecordingEditorBridge final : public EditorBridge {
public:
    struct SeededSide {
        EditorSide side;
        CardSideDocument document;
        std::int64_t revision;
        friend bool operator==(const SeededSide &, const SeededSide &) = default;
    };

    // Every request, in order: "initializeSide front", "activateSide back", "command setTheme",
    // "flushDocument", "loadDocument"; a refused request is recorded too.
    QStringList requests;
    std::vector<SeededSide> seededSides;
    std::vector<EditorCommand> commands;
    // Requests named here ("initializeSide", "activateSide", "editorCommand", "flushDocument") fail
    // with the given kind.
    std::map<QString, EditorBridgeError::Kind> refusals;

    // What the next flushes answer; a failure wins over the document.
    FlushedEditorDocument flushReply;
    std::optional<EditorBridgeError::Kind> flushFailure;
    // While set, every flush waits at flushGate and reads its answer once the gate opens.
    bool holdFlushes = false;
    TestGate flushGate;
    int flushesAnswered = 0;

    std::int64_t revision = 0;
    bool pageReady = false;

    // The page's reports.
    void reportReady(double loadMilliseconds = 120)
    {
        pageReady = true;
        if (m_onReady)
            m_onReady(loadMilliseconds);
    }
    void reportDocument(const CardSideDocument &document, std::int64_t documentRevision = 0)
    {
        if (m_onDocumentChanged)
            m_onDocumentChanged(document, documentRevision);
    }
    void reportSelection(const EditorSelection &selection)
    {
        if (m_onSelectionChanged)
            m_onSelectionChanged(selection);
    }
    void reportError(const EditorBridgeError &error)
    {
        if (m_onError)
            m_onError(error);
    }
    void reportPreviewImage(const ImagePreviewRequest &request)
    {
        if (m_onPreviewImage)
            m_onPreviewImage(request);
    }
    void reportSelectionAction(const EditorSelectionActionRequest &request)
    {
        if (m_onSelectionAction)
            m_onSelectionAction(request);
    }
    void reportClipboardImage(const ClipboardImageIngestRequest &request)
    {
        if (m_onIngestClipboardImage)
            m_onIngestClipboardImage(request);
    }
    [[nodiscard]] bool hasPreviewCallback() const { return static_cast<bool>(m_onPreviewImage); }
    [[nodiscard]] bool hasSelectionActionCallback() const { return static_cast<bool>(m_onSelectionAction); }
    [[nodiscard]] int countOf(const QString &request) const { return static_cast<int>(requests.count(request)); }

    std::int64_t documentRevision() const override { return revision; }
    std::optional<EditorSelection> selection() const override { return std::nullopt; }

    void setOnDocumentChanged(DocumentChanged callback) override { m_onDocumentChanged = std::move(callback); }
    void setOnSelectionChanged(SelectionChanged callback) override { m_onSelectionChanged = std::move(callback); }
    void setOnRequestImagePicker(ImagePickerRequested callback) override { m_onImagePicker = std::move(callback); }
    void setOnIngestClipboardImage(ClipboardImageIngested callback) override
    {
        m_onIngestClipboardImage = std::move(callback);
    }
    void setOnPreviewImage(ImagePreviewRequested callback) override { m_onPreviewImage = std::move(callback); }
    void setOnSelectionAction(SelectionActionChosen callback) override { m_onSelectionAction = std::move(callback); }
    void setOnError(ErrorReported callback) override { m_onError = std::move(callback); }
    void setOnReady(Ready callback) override { m_onReady = std::move(callback); }

    void loadDocument(const CardSideDocument &, std::int64_t) override { record(QStringLiteral("loadDocument")); }
    void initializeSide(EditorSide side, const CardSideDocument &document, std::int64_t documentRevision) override
    {
        requests.append(QStringLiteral("initializeSide ") + rawValue(side));
        refuseIfAsked(QStringLiteral("initializeSide"));
        seededSides.push_back({side, document, documentRevision});
    }
    void activateSide(EditorSide side) override
    {
        requests.append(QStringLiteral("activateSide ") + rawValue(side));
        refuseIfAsked(QStringLiteral("activateSide"));
    }
    QCoro::Task<FlushedEditorDocument> flushDocument() override
    {
        record(QStringLiteral("flushDocument"));
        if (!pageReady)
            throw EditorBridgeError(EditorBridgeError::Kind::notReady);
        refuseIfAsked(QStringLiteral("flushDocument"));
        if (holdFlushes) {
            TestGate::Wait opened = flushGate.next();
            co_await opened;
        }
        ++flushesAnswered;
        if (flushFailure)
            throw EditorBridgeError(*flushFailure);
        // A named copy: GCC 12 moves from a member named in co_return, emptying the next reply.
        FlushedEditorDocument reply = flushReply;
        co_return reply;
    }
    void imageIngested(const QUuid &, const std::optional<QString> &, const std::optional<QUuid> &) override
    {
        record(QStringLiteral("imageIngested"));
    }
    void imageIngestFailed(const QUuid &, const std::optional<QString> &) override
    {
        record(QStringLiteral("imageIngestFailed"));
    }
    void sendCommand(const EditorCommand &command) override
    {
        requests.append(QStringLiteral("command ") + rawValue(command.command));
        if (!pageReady)
            throw EditorBridgeError(EditorBridgeError::Kind::notReady);
        refuseIfAsked(QStringLiteral("editorCommand"));
        commands.push_back(command);
    }
    void reset() override { record(QStringLiteral("reset")); }
    // As the page's bridge does, the card given back comes under a newer revision.
    void restoreCapture() override
    {
        record(QStringLiteral("restoreCapture"));
        ++revision;
    }

private:
    void record(const QString &request) { requests.append(request); }
    void refuseIfAsked(const QString &request) const
    {
        const auto refusal = refusals.find(request);
        if (refusal != refusals.end())
            throw EditorBridgeError(refusal->second);
    }

    DocumentChanged m_onDocumentChanged;
    SelectionChanged m_onSelectionChanged;
    ImagePickerRequested m_onImagePicker;
    ClipboardImageIngested m_onIngestClipboardImage;
    ImagePreviewRequested m_onPreviewImage;
    SelectionActionChosen m_onSelectionAction;
    ErrorReported m_onError;
    Ready m_onReady;
};

} // namespace tavrel::testing_support
