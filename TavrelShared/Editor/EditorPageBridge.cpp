/*
 * Speaks the editor page's message protocol on behalf of the application. A page load waits for
 * one ready message, which opens a session; document requests made earlier are queued and then
 * sent in their order. Outgoing messages get the session ID and the current revision in send(),
 * and receive() uses the same two to refuse messages from another session and to drop outdated
 * reports. A flush is the one request that waits for a reply: beginFlush() registers it, and
 * finishFlush(), reset() or the destructor ends it and resumes the coroutine suspended in
 * awaitFlush().
 */
#include "Editor/EditorPageBridge.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace tavrel {

// One waiting flush: ends exactly once, then resumes its waiter.
struct EditorPageBridge::PendingFlush {
    std::optional<FlushedEditorDocument> result;
    std::exception_ptr error;
    // Empty until the coroutine suspends. A flush may end before anyone waits on it, so whoever
    // ends it must test the handle before resuming.
    std::coroutine_handle<> waiter;
    bool finished = false;
    // The revision the request was sent under; a reply from before it is stale.
    std::int64_t requestRevision = 0;
};

// Named, not file-local: it lives in a coroutine frame of a member function.
namespace editorbridgedetail {
struct EditorFlushAwaiter {
    std::shared_ptr<EditorPageBridge::PendingFlush> flush;

    // True when the flush ended between beginFlush() and the co_await; suspending then would wait
    // for a resume that has already been skipped.
    bool await_ready() const noexcept { return flush->finished; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { flush->waiter = handle; }
    void await_resume() const noexcept {}
};
} // namespace editorbridgedetail

namespace {

JSONValue editorPayloadObject(JSONValue::Object members) { return JSONValue::object(std::move(members)); }

JSONValue editorSideText(EditorSide side) { return JSONValue::string(rawValue(side)); }

// Decodes a request the page sent and hands it to its callback, when one is set (DecodingError
// when the payload is not that record).
template <typename Record>
void deliverEditorPageRecord(const JSONValue &payload, const std::function<void(const Record &)> &callback)
{
    // Decoded before the callback is looked at, so a malformed payload is reported even when no
    // callback is set.
    const auto record = payload.decode<Record>();
    if (callback)
        callback(record);
}

} // namespace

void QtEditorTimer::singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(delay, context, std::move(action));
}

QString EditorPageBridge::missingBundleText()
{
    return QStringLiteral("The offline editor bundle is missing. Run scripts/build-rich-editor.");
}

// A timer passed in is borrowed and stays the caller's; with null the bridge owns a QtEditorTimer.
// m_timer is filled from m_ownedTimer, so m_ownedTimer must be declared before it in the class.
EditorPageBridge::EditorPageBridge(EditorPageTransport &transport, EditorTimer *timer, QObject *parent)
    : QObject(parent), m_transport(transport), m_ownedTimer(timer ? nullptr : std::make_unique<QtEditorTimer>()),
      m_timer(timer ? timer : m_ownedTimer.get())
{
}

EditorPageBridge::~EditorPageBridge()
{
    // A waiter left suspended would never be freed: end it as a reset would.
    for (auto &[requestID, flush] : std::exchange(m_pendingFlushes, {})) {
        // Marked as finished before the resume, because the waiter's code runs at once, inside
        // this destructor.
        flush->finished = true;
        flush->error = std::make_exception_ptr(EditorBridgeError(EditorBridgeError::Kind::staleSession));
        if (flush->waiter)
            flush->waiter.resume();
    }
}

void EditorPageBridge::start() { loadPage(); }

// A load that starts lets one ready message open a session, and acceptReady() takes that
// permission back. A load that fails is reported as a missing bundle, or remembered until
// setOnError() brings a callback.
void EditorPageBridge::loadPage()
{
    if (m_transport.loadEditorPage()) {
        m_awaitingReady = true;
        return;
    }
    if (m_onError)
        m_onError(EditorBridgeError::webError(missingBundleText()));
    else
        m_missingBundleUnreported = true;
}

void EditorPageBridge::setOnError(ErrorReported callback)
{
    m_onError = std::move(callback);
    // The flag is cleared only when there is a callback to hear it, so setting an empty one keeps
    // the report for later.
    if (m_onError && std::exchange(m_missingBundleUnreported, false))
        m_onError(EditorBridgeError::webError(missingBundleText()));
}

void EditorPageBridge::report(const EditorBridgeError &error)
{
    if (m_onError)
        m_onError(error);
}

// Queues a send until acceptReady() runs the queue. The queued actions capture the bridge as a
// plain pointer, so the guard here is what keeps them from running after it is gone.
void EditorPageBridge::holdBack(std::function<void()> action)
{
    QPointer<EditorPageBridge> bridge(this);
    m_pendingActions.push_back([bridge, action = std::move(action)] {
        if (!bridge)
            return;
        // An action that throws is reported and the ones queued behind it still run.
        try {
            action();
        } catch (...) {
            bridge->report(EditorBridgeError::webError(QString::fromStdString(describeError(std::current_exception()))));
        }
    });
}

void EditorPageBridge::loadDocument(const CardSideDocument &document, std::int64_t revision)
{
    // The selection belonged to the document being replaced, so it goes at once, even when the
    // load itself is held back.
    m_selection.reset();
    // A held-back load gets its number when it is sent, not now: asked for with revision 0, and
    // met by a page that announces revision 3, it goes out as max(3, 0) + 1 = 4.
    if (!m_editorSessionID)
        holdBack([this, document, revision] { sendLoadDocument(document, revision); });
    else
        sendLoadDocument(document, revision);
}

void EditorPageBridge::initializeSide(EditorSide side, const CardSideDocument &document, std::int64_t revision)
{
    if (!m_editorSessionID)
        holdBack([this, side, document, revision] { sendInitializeSide(side, document, revision); });
    else
        sendInitializeSide(side, document, revision);
}

void EditorPageBridge::activateSide(EditorSide side)
{
    if (!m_editorSessionID)
        holdBack([this, side] { sendActivateSide(side); });
    else
        sendActivateSide(side);
}

void EditorPageBridge::sendLoadDocument(const CardSideDocument &document, std::int64_t revision)
{
    // Encoded first, so that a failure to encode leaves the revision where it was.
    const JSONValue payload = editorPayloadObject({{QStringLiteral("document"), JSONValue::encoding(document)}});
    // One above both the caller's revision and the bridge's own, so that reports made before the
    // load count as stale: with 5 here and 7 passed in it becomes 8, and a documentChanged at 7 is
    // then dropped.
    m_documentRevision = std::max(m_documentRevision, revision) + 1;
    send(EditorMessageType::loadDocument, std::nullopt, payload);
}

void EditorPageBridge::sendInitializeSide(EditorSide side, const CardSideDocument &document, std::int64_t revision)
{
    const JSONValue payload = editorPayloadObject(
        {{QStringLiteral("side"), editorSideText(side)}, {QStringLiteral("document"), JSONValue::encoding(document)}});
    // Both sides share one revision count, so filling a single side outdates earlier reports about
    // either of them.
    m_documentRevision = std::max(m_documentRevision, revision) + 1;
    send(EditorMessageType::initializeSide, std::nullopt, payload);
}

void EditorPageBridge::sendActivateSide(EditorSide side)
{
    // No document revision comes with this request, so the count just moves on by one; reports the
    // page made before the switch fall below it.
    m_documentRevision += 1;
    send(EditorMessageType::activateSide, std::nullopt, editorPayloadObject({{QStringLiteral("side"), editorSideText(side)}}));
}

// Image results, like commands, leave the revision alone and are not held back: before the page is
// ready, send() throws notReady.
void EditorPageBridge::imageIngested(const QUuid &attachmentID, const std::optional<QString> &altText,
                                     const std::optional<QUuid> &replacingBlockID)
{
    JSONValue::Object payload{{QStringLiteral("attachmentID"), JSONValue::string(uuidUpperText(attachmentID))}};
    // An absent text or block is left out of the payload instead of being sent as null.
    if (altText)
        payload.emplace(QStringLiteral("altText"), JSONValue::string(*altText));
    if (replacingBlockID)
        payload.emplace(QStringLiteral("replacingBlockID"), JSONValue::string(uuidUpperText(*replacingBlockID)));
    send(EditorMessageType::imageIngested, std::nullopt, JSONValue::object(std::move(payload)));
}

void EditorPageBridge::imageIngestFailed(const QUuid &placeholderBlockID, const std::optional<QString> &reason)
{
    JSONValue::Object payload{{QStringLiteral("placeholderBlockID"), JSONValue::string(uuidUpperText(placeholderBlockID))}};
    if (reason)
        payload.emplace(QStringLiteral("reason"), JSONValue::string(*reason));
    send(EditorMessageType::imageIngestFailed, std::nullopt, JSONValue::object(std::move(payload)));
}

void EditorPageBridge::sendCommand(const EditorCommand &command)
{
    send(EditorMessageType::editorCommand, std::nullopt, JSONValue::encoding(command));
}

// The message carries the revision as it stands now, so a caller that changes the page's document
// must raise it before calling. Throws notReady without a session or a living page; a failure to
// deliver arrives through the callback instead.
void EditorPageBridge::send(EditorMessageType type, const std::optional<QUuid> &requestID, JSONValue payload)
{
    if (!m_editorSessionID || !m_transport.isPageAlive())
        throw EditorBridgeError(EditorBridgeError::Kind::notReady);
    const EditorMessage message(*m_editorSessionID, requestID, m_documentRevision, type, std::move(payload));
    const nlohmann::json envelope = message;
    // Strict handling throws on text that is not valid UTF-8 instead of replacing characters, so a
    // document is not altered silently on its way.
    const QByteArray text = QByteArray::fromStdString(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
    QPointer<EditorPageBridge> bridge(this);
    m_transport.postToPage(text, [bridge](const QString &failure) {
        if (bridge)
            bridge->report(EditorBridgeError::webError(failure));
    });
}

std::shared_ptr<EditorPageBridge::PendingFlush> EditorPageBridge::beginFlush(std::optional<EditorSide> thenShow, bool startsNextCard)
{
    if (!m_editorSessionID)
        throw EditorBridgeError(EditorBridgeError::Kind::notReady);
    const QUuid requestID = QUuid::createUuid();
    auto flush = std::make_shared<PendingFlush>();
    // Entered before anything is sent, so that a reply finds its request even if it arrives while
    // send() is still running.
    m_pendingFlushes.emplace(requestID, flush);
    // Keys the user pressed may still be on their way through the web engine, which delivers its
    // messages and its input by separate paths: the fence goes behind them, and the page answers
    // only once it has handled it, so the document holds every key pressed before this request.
    JSONValue::Object payload;
    // The next number is offered first and counted only when the transport accepts the fence:
    // after 2 fences it offers 3, and a refusal leaves the count at 2 and the message without an
    // inputFence member. With startsNextCard set, thenShow is not used.
    const bool fenced = m_transport.isPageAlive()
        && (startsNextCard ? m_transport.postNextCardFence(m_inputFences + 1) : m_transport.postInputFence(m_inputFences + 1, thenShow));
    if (fenced) {
        ++m_inputFences;
        payload.emplace(QStringLiteral("inputFence"), JSONValue::integer(m_inputFences));
    }
    // The revision the message is about to carry; receiveFlushReply() drops a reply that is below
    // it.
    flush->requestRevision = m_documentRevision;
    try {
        send(EditorMessageType::flushDocument, requestID, JSONValue::object(std::move(payload)));
    } catch (...) {
        // The timeout is not armed yet, so nothing else would remove the entry of a request that
        // failed to go out.
        m_pendingFlushes.erase(requestID);
        throw;
    }
    QPointer<EditorPageBridge> bridge(this);
    // A reply does not cancel the timer. When it fires later it finds no entry under this ID and
    // does nothing, and since each flush has its own ID it cannot end a newer one.
    m_timer->singleShot(flushTimeout, this, [bridge, requestID] {
        if (bridge)
            bridge->finishFlush(requestID, std::nullopt,
                                std::make_exception_ptr(EditorBridgeError(EditorBridgeError::Kind::flushTimedOut)));
    });
    return flush;
}

// The request is begun outside the coroutine and the awaiter is a named local: GCC 12 destroys a
// temporary awaiter (and the lambda temporaries of the timer call) twice in a coroutine frame.
// Coroutines themselves, so that a request that cannot be sent fails when awaited, as before.
QCoro::Task<FlushedEditorDocument> EditorPageBridge::flushDocument()
{
    QCoro::Task<FlushedEditorDocument> waiting = awaitFlush(beginFlush(std::nullopt));
    FlushedEditorDocument document = co_await std::move(waiting);
    co_return document;
}

QCoro::Task<FlushedEditorDocument> EditorPageBridge::flushDocumentThenShow(EditorSide side)
{
    // The side travels with the input fence and not with the flush message, so when no fence is
    // accepted this request is a plain flush.
    QCoro::Task<FlushedEditorDocument> waiting = awaitFlush(beginFlush(side));
    FlushedEditorDocument document = co_await std::move(waiting);
    co_return document;
}

QCoro::Task<FlushedEditorDocument> EditorPageBridge::flushDocumentThenStartNextCard()
{
    // A successful flush does not prove that the next card was started; startedNextCard in the
    // result says so, and it is false when the page leaves it out.
    QCoro::Task<FlushedEditorDocument> waiting = awaitFlush(beginFlush(std::nullopt, true));
    FlushedEditorDocument document = co_await std::move(waiting);
    co_return document;
}

void EditorPageBridge::restoreCapture()
{
    // It changes the page's document: reports the page made before it are stale.
    m_documentRevision += 1;
    send(EditorMessageType::restoreCapture, std::nullopt, JSONValue::object({}));
}

void EditorPageBridge::seedStartedCard(const CardSideDocument &front, const CardSideDocument &back, std::int64_t revision)
{
    // A page that has not announced itself started no card: the plain seeds wait for it.
    if (!m_editorSessionID) {
        EditorBridge::seedStartedCard(front, back, revision);
        return;
    }
    // Both sides go in one message under one revision, so no report can fall between the front and
    // the back.
    const JSONValue payload = editorPayloadObject(
        {{QStringLiteral("front"), JSONValue::encoding(front)}, {QStringLiteral("back"), JSONValue::encoding(back)}});
    // Reports the page made of the started card before it are stale: the proposal replaces them.
    m_documentRevision = std::max(m_documentRevision, revision) + 1;
    send(EditorMessageType::seedStartedCard, std::nullopt, payload);
}

QCoro::Task<FlushedEditorDocument> EditorPageBridge::awaitFlush(std::shared_ptr<PendingFlush> flush)
{
    // The pointer held here keeps the flush alive after its map entry has been erased, which
    // happens before the resume.
    editorbridgedetail::EditorFlushAwaiter awaiter{flush};
    co_await awaiter;
    // The result is read without a check, so whoever ends a flush without an error must supply a
    // document.
    if (flush->error)
        std::rethrow_exception(flush->error);
    co_return *flush->result;
}

void EditorPageBridge::finishFlush(const QUuid &requestID, std::optional<FlushedEditorDocument> result, std::exception_ptr error)
{
    const auto entry = m_pendingFlushes.find(requestID);
    if (entry == m_pendingFlushes.end())
        return;
    const std::shared_ptr<PendingFlush> flush = entry->second;
    // Erased before the waiter resumes, since the resumed code runs inside this call and may begin
    // another flush or reset the bridge. The local pointer keeps this flush alive meanwhile.
    m_pendingFlushes.erase(entry);
    flush->finished = true;
    flush->result = std::move(result);
    flush->error = std::move(error);
    if (flush->waiter)
        flush->waiter.resume();
}

void EditorPageBridge::reset()
{
    // Moved out of the member so that the waiters can be resumed last, when all state is cleared:
    // their code runs at once and must find a bridge without a session, not half of the old one.
    const auto flushes = std::exchange(m_pendingFlushes, {});
    m_pendingActions.clear();
    m_selection.reset();
    m_editorSessionID.reset();
    m_documentRevision = 0;
    m_inputFences = 0;
    for (const auto &[requestID, flush] : flushes) {
        flush->finished = true;
        flush->error = std::make_exception_ptr(EditorBridgeError(EditorBridgeError::Kind::staleSession));
        if (flush->waiter)
            flush->waiter.resume();
    }
}

void EditorPageBridge::pageProcessTerminated()
{
    // Ends the old session's flushes with staleSession before the new page loads. Held-back
    // requests are dropped as well, and nothing here sends the document again: that is left to
    // whoever hears onReady.
    reset();
    loadPage();
}

void EditorPageBridge::receiveFromPage(const QJsonValue &body)
{
    if (!body.isObject()) {
        report(EditorBridgeError(EditorBridgeError::Kind::malformedMessage));
        return;
    }
    EditorMessage message;
    try {
        // Goes through text because Qt and nlohmann have separate JSON types; a failure to parse
        // and a message of the wrong shape both end in the handler below.
        const QByteArray text = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        message = nlohmann::json::parse(text.constBegin(), text.constEnd()).get<EditorMessage>();
    } catch (const std::exception &) {
        report(EditorBridgeError(EditorBridgeError::Kind::malformedMessage));
        return;
    }
    receive(message);
}

void EditorPageBridge::receive(const EditorMessage &message)
{
    if (message.protocolVersion != editorProtocolVersion) {
        report(EditorBridgeError::protocolMismatch(message.protocolVersion));
        return;
    }
    // Only the page a load of ours brought up may open a session: a page that reloaded itself, or
    // one still running after a reset, stays outside (its ready falls to the session check).
    if (message.type == EditorMessageType::ready && !m_editorSessionID && m_awaitingReady) {
        acceptReady(message);
        return;
    }
    if (!m_editorSessionID || message.editorSessionID != *m_editorSessionID) {
        report(EditorBridgeError(EditorBridgeError::Kind::staleSession));
        return;
    }
    // A second ready from the open session and message types that are meant for the page are
    // ignored without a report.
    if (!isPageToApplication(message.type) || message.type == EditorMessageType::ready)
        return;
    // A flush reply is matched to its request instead: requests sent after the flush wait behind it
    // in the page, so its revision may be older than the latest one sent.
    const bool revisioned = message.type == EditorMessageType::documentChanged
        || message.type == EditorMessageType::selectionChanged;
    // Equal revisions pass: at 8, a report with 7 is dropped, one with 8 is taken, and one with 9
    // raises the count to 9.
    if (revisioned && message.documentRevision < m_documentRevision)
        return;

    try {
        switch (message.type) {
        case EditorMessageType::documentChanged: {
            const JSONValue *document = message.payload.member(QStringLiteral("document"));
            if (!document)
                throw EditorBridgeError(EditorBridgeError::Kind::malformedMessage);
            // Decoded before the revision is taken over, so a malformed document leaves the count
            // as it was.
            const auto decoded = document->decode<CardSideDocument>();
            m_documentRevision = message.documentRevision;
            if (m_onDocumentChanged)
                m_onDocumentChanged(decoded, message.documentRevision);
            break;
        }
        case EditorMessageType::selectionChanged: {
            auto decoded = message.payload.decode<EditorSelection>();
            m_documentRevision = message.documentRevision;
            // Stored before the callback runs, so that code called from it finds the new selection
            // in place.
            m_selection = decoded;
            if (m_onSelectionChanged)
                m_onSelectionChanged(decoded);
            break;
        }
        case EditorMessageType::documentFlushed:
            receiveFlushReply(message);
            break;
        case EditorMessageType::requestImagePicker:
            deliverEditorPageRecord(message.payload, m_onRequestImagePicker);
            break;
        case EditorMessageType::ingestClipboardImage:
            deliverEditorPageRecord(message.payload, m_onIngestClipboardImage);
            break;
        case EditorMessageType::previewImage:
            deliverEditorPageRecord(message.payload, m_onPreviewImage);
            break;
        case EditorMessageType::selectionAction:
            deliverEditorPageRecord(message.payload, m_onSelectionAction);
            break;
        case EditorMessageType::error: {
            const JSONValue *text = message.payload.member(QStringLiteral("message"));
            const std::optional<QString> words = text ? text->stringValue() : std::nullopt;
            report(EditorBridgeError::webError(words.value_or(QStringLiteral("Unknown web editor error"))));
            break;
        }
        default:
            break;
        }
    } catch (const DecodingError &) {
        report(EditorBridgeError(EditorBridgeError::Kind::malformedMessage));
    } catch (const EditorBridgeError &error) {
        // This covers the callbacks too: one that sends to a page no longer alive gets notReady
        // from send(), and if it lets that through, the error is reported here instead of reaching
        // the caller of receive().
        report(error);
    } catch (const nlohmann::json::exception &) {
        report(EditorBridgeError(EditorBridgeError::Kind::malformedMessage));
    }
}

void EditorPageBridge::acceptReady(const EditorMessage &message)
{
    m_awaitingReady = false;
    // Session and revision are set before onReady is called, so requests made from it are sent
    // instead of being held back.
    m_editorSessionID = message.editorSessionID;
    // A new page counts its fences from the start.
    m_inputFences = 0;
    m_documentRevision = message.documentRevision;
    const JSONValue *load = message.payload.member(QStringLiteral("loadMilliseconds"));
    // onReady is called only when the load time is a number; the session opens and the held-back
    // requests go out either way.
    const bool numeric = load && (load->kind() == JSONValue::Kind::number || load->kind() == JSONValue::Kind::integer);
    if (numeric && m_onReady)
        m_onReady(*load->doubleValue());
    // Requests made inside onReady went out already; the held-back ones follow in their order.
    for (const auto &action : std::exchange(m_pendingActions, {}))
        action();
}

void EditorPageBridge::receiveFlushReply(const EditorMessage &message)
{
    // A reply that comes after its timeout also ends here, because finishFlush() has already
    // removed the entry.
    if (!message.requestID || !m_pendingFlushes.contains(*message.requestID)) {
        report(EditorBridgeError(EditorBridgeError::Kind::malformedMessage));
        return;
    }
    const JSONValue *document = message.payload.member(QStringLiteral("document"));
    std::optional<CardSideDocument> decoded;
    if (document) {
        // Caught here and not left to receive(), because the waiter must be ended with the error
        // now instead of waiting for the timeout.
        try {
            decoded = document->decode<CardSideDocument>();
        } catch (const std::exception &) {
            decoded.reset();
        }
    }
    if (!decoded) {
        finishFlush(*message.requestID, std::nullopt,
                    std::make_exception_ptr(EditorBridgeError(EditorBridgeError::Kind::malformedMessage)));
        report(EditorBridgeError(EditorBridgeError::Kind::malformedMessage));
        return;
    }
    // A reply dropped as stale below leaves its request pending, so a later reply or the timeout
    // still ends it.
    const std::shared_ptr<PendingFlush> &pending = m_pendingFlushes.at(*message.requestID);
    // From before the revision the flush was asked under: not the document it asked for.
    if (message.documentRevision < pending->requestRevision)
        return;
    // The reply may be older than the latest request and must not lower the count: with a flush
    // asked at 5 and a load sent at 6, a reply at 5 is accepted, the count stays 6 and the
    // returned document carries 5.
    m_documentRevision = std::max(m_documentRevision, message.documentRevision);
    const JSONValue *scroll = message.payload.member(QStringLiteral("scrollTop"));
    // A scroll position that is missing or not a number reads as 0.
    const bool numeric = scroll && (scroll->kind() == JSONValue::Kind::number || scroll->kind() == JSONValue::Kind::integer);
    const JSONValue *started = message.payload.member(QStringLiteral("startedNextCard"));
    const bool startedNextCard = started && started->boolValue().value_or(false);
    // Comes last, because the waiter resumes inside this call and must find the revision already
    // updated.
    finishFlush(*message.requestID,
                FlushedEditorDocument{*decoded, message.documentRevision, numeric ? *scroll->doubleValue() : 0.0, startedNextCard},
                nullptr);
}

} // namespace tavrel
