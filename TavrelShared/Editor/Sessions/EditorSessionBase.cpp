/*
 * Connects a session to its bridge and media coordinator and turns what they report into published
 * state. Commands go out through perform, which writes their outcome to the status line;
 * selection, image and media reports come back through callbacks attached in the constructor.
 * Capturing a document stands apart from that state: the two capture functions work on the bridge
 * alone and turn a failure into an empty result.
 */
#include "Editor/Sessions/EditorSessionBase.h"

#include "Editor/EditorBridge.h"
#include "Editor/EditorMediaCoordinator.h"
#include "Foundation/Error.h"
#include "Foundation/PublishedValue.h"

#include <QPointer>

namespace tavrel {

namespace {

// Begun outside the capturing coroutine: a failure thrown before the bridge's own coroutine starts
// (a bridge whose flush is a plain function) is then caught like any other.
std::optional<QCoro::Task<FlushedEditorDocument>> beginEditorCapture(EditorBridge &bridge, std::optional<EditorSide> thenShow,
                                                                      bool startsNextCard)
{
    try {
        // Moving on to the next card takes precedence: with startsNextCard set, thenShow is
        // ignored. With neither, the page is captured and stays as it is.
        if (startsNextCard)
            return bridge.flushDocumentThenStartNextCard();
        return thenShow ? bridge.flushDocumentThenShow(*thenShow) : bridge.flushDocument();
    } catch (const Error &) {
        // An empty optional means the capture never began, which the caller treats like one that
        // failed later.
        return std::nullopt;
    }
}

} // namespace

QString editorErrorStatusText(const EditorBridgeError &error)
{
    // There is no default label, so a compiler can warn when a new kind lacks a text. The return
    // after the switch covers values outside the enumerators. Only webError shows the error's own
    // message.
    switch (error.kind()) {
    case EditorBridgeError::Kind::protocolMismatch:
        return QStringLiteral("The editor bundle and app use different protocol versions.");
    case EditorBridgeError::Kind::webError:
        return error.message();
    case EditorBridgeError::Kind::notReady:
        return EditorSessionBase::stillLoadingMessage;
    case EditorBridgeError::Kind::malformedMessage:
        return QStringLiteral("The editor returned an invalid message.");
    case EditorBridgeError::Kind::staleSession:
    case EditorBridgeError::Kind::staleRevision:
        return QStringLiteral("A stale editor update was ignored.");
    case EditorBridgeError::Kind::flushTimedOut:
        return QStringLiteral("The editor took too long to capture the latest changes.");
    }
    return QStringLiteral("The editor returned an invalid message.");
}

QCoro::Task<std::optional<FlushedEditorDocument>> captureEditorDocument(EditorBridge &bridge, std::optional<EditorSide> thenShow,
                                                                         bool startsNextCard)
{
    // This is the only use of the bridge here, and it comes before the first co_await. Using the
    // reference after that point would break the promise that the bridge may be gone by the time
    // the capture ends.
    std::optional<QCoro::Task<FlushedEditorDocument>> flushing = beginEditorCapture(bridge, thenShow, startsNextCard);
    if (!flushing)
        co_return std::nullopt;
    std::optional<FlushedEditorDocument> flushed;
    try {
        // A failure that arrives while the capture is suspended is rethrown by this co_await, so
        // it has to stay inside the try. Exceptions not derived from Error pass on to the awaiting
        // caller.
        FlushedEditorDocument document = co_await std::move(*flushing);
        flushed = std::move(document);
    } catch (const Error &) {
        flushed.reset();
    }
    co_return flushed;
}

EditorSessionBase::EditorSessionBase(EditorBridge &bridge, EditorMediaCoordinator &media, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_media(media)
{
    // The bridge and the coordinator keep these callbacks and outlive the session, so capturing a
    // plain this would dangle. The QPointer turns null when the session is destroyed, and each
    // late report is then dropped.
    QPointer<EditorSessionBase> self(this);
    m_bridge.setOnSelectionChanged([self](const EditorSelection &selection) {
        if (self)
            self->setSelection(selection);
    });
    m_bridge.setOnRequestImagePicker([self](const ImagePickerRequest &request) {
        if (self)
            self->m_media.handleImagePickerRequest(request);
    });
    m_bridge.setOnIngestClipboardImage([self](const ClipboardImageIngestRequest &request) {
        if (self)
            self->m_media.ingestClipboardImage(request);
    });
    // Media progress shares the status line with command results, so the next successful perform
    // clears it.
    m_media.onStatus = [self](std::optional<QString> text) {
        if (self)
            self->setStatusMessage(std::move(text));
    };
    // Failures go to a separate value that perform leaves alone, so a later command does not wipe
    // the message before clearMediaError is called.
    m_media.onFailure = [self](const QString &text) {
        if (self)
            self->setMediaErrorMessage(text);
    };
}

QSet<QString> EditorSessionBase::activeMarks() const
{
    QSet<QString> marks;
    if (!m_selection)
        return marks;
    // get_if gives null for the other kinds of selection, which leaves the set empty.
    if (const auto *text = std::get_if<EditorTextSelection>(&m_selection->value)) {
        for (const QString &mark : text->activeMarks)
            marks.insert(mark);
    }
    return marks;
}

QStringList EditorSessionBase::activeMarkList() const
{
    // QSet iterates in no fixed order, so the names are sorted to give views a stable list: a set
    // of "italic" and "bold" always comes out as bold, italic.
    const QSet<QString> marks = activeMarks();
    QStringList names(marks.cbegin(), marks.cend());
    names.sort();
    return names;
}

void EditorSessionBase::perform(const EditorCommand &command)
{
    try {
        m_bridge.sendCommand(command);
        // Runs only when sendCommand did not throw, so an old message disappears only once a
        // command has gone out.
        setStatusMessage(std::nullopt);
    } catch (const EditorBridgeError &error) {
        // Only notReady is told apart, since waiting can cure it; each other kind gets the general
        // text rather than the one from editorErrorStatusText.
        setStatusMessage(error.kind() == EditorBridgeError::Kind::notReady ? stillLoadingMessage : commandNotSentMessage);
    } catch (const Error &) {
        setStatusMessage(commandNotSentMessage);
    }
}

void EditorSessionBase::setTheme(const QString &name)
{
    // Because this goes through perform, a theme change also touches the status line: it clears
    // it, or reports that the editor is still loading.
    perform(EditorCommand{EditorCommandName::setTheme, JSONValue::string(name)});
}

void EditorSessionBase::clearMediaError() { setMediaErrorMessage(std::nullopt); }

void EditorSessionBase::setSelection(std::optional<EditorSelection> selection)
{
    publishValue(this, m_selection, std::move(selection), &EditorSessionBase::selectionChanged);
}

void EditorSessionBase::setStatusMessage(std::optional<QString> message)
{
    publishValue(this, m_statusMessage, std::move(message), &EditorSessionBase::statusMessageChanged);
}

void EditorSessionBase::setBusy(bool busy) { publishValue(this, m_isBusy, busy, &EditorSessionBase::isBusyChanged); }

void EditorSessionBase::setReady(bool ready) { publishValue(this, m_isReady, ready, &EditorSessionBase::isReadyChanged); }

void EditorSessionBase::setMediaErrorMessage(std::optional<QString> message)
{
    publishValue(this, m_mediaErrorMessage, std::move(message), &EditorSessionBase::mediaErrorMessageChanged);
}

} // namespace tavrel
