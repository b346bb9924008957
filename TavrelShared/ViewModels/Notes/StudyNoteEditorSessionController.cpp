/*
 * Joins one note's editor page to its view model and carries documents both ways. A document the
 * page reports goes straight through handleEditorDocument to the view model, while a requested
 * capture goes from flush through enqueueCapture and runCapture to performFlush, waiting on the
 * link of the capture before it. Store changes pass requestStoreSync and runStoreSync, which queue
 * a capture in the same chain when the page is ready. Two view model flags steer this:
 * needsStoreSync asks for a merge, editorNeedsReseed for seeding the page again. Coroutines may
 * outlive the session, so after a wait they test a weak pointer or use only what their own frame
 * holds.
 */
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"

#include "CardContent/JSONValueCoding.h"
#include "Editor/EditorBridge.h"
#include "Editor/EditorMediaCoordinator.h" // the surface names
#include "Foundation/Error.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/Uuid.h"
#include "Notes/StudyNoteEditRebase.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <limits>

namespace tavrel {

namespace notesessiondetail {

// One capture of the chain: ends exactly once, then resumes whoever waits for it.
struct CaptureLink {
    bool finished = false;
    // Meaningful only once finished is true; until then false just means that no result is known
    // yet.
    bool captured = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(bool result)
    {
        // Both results are set before anyone is resumed, because a waiter runs inside this call
        // and may at once read the link or queue a capture behind it. An awaiter that arrives from
        // here on does not suspend, so no handle is added to a list nobody will resume.
        finished = true;
        captured = result;
        // The list is moved out first, so the loop walks its own copy and touches no member of the
        // link while the resumed coroutines run.
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            waiter.resume();
    }
};

// Waits for a capture to end and answers whether it captured; no capture counts as ended.
struct CaptureLinkAwaiter {
    std::shared_ptr<CaptureLink> link;

    // A null link is the normal case for a session's first capture, which has no predecessor and
    // starts without suspending. An old, finished link passes the same way, so the chain's tail
    // need not be reset when the chain runs empty.
    [[nodiscard]] bool await_ready() const noexcept { return !link || link->finished; }
    void await_suspend(std::coroutine_handle<> waiter) { link->waiters.push_back(waiter); }
    // With a null link the answer is false. runCapture ignores the answer for its predecessor, so
    // a failed capture delays the next one but does not cancel it.
    [[nodiscard]] bool await_resume() const noexcept { return link && link->captured; }
};

} // namespace notesessiondetail

using notesessiondetail::CaptureLink;
using notesessiondetail::CaptureLinkAwaiter;

// --- The registry ----------------------------------------------------------------------------

bool StudyNoteEditorSessionRegistry::hasLiveSessions() const
{
    // Entries of destroyed sessions stay as null pointers until removeGone runs, so a list that is
    // not empty proves nothing by itself.
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(), [](const auto &session) { return !session.isNull(); });
}

// Appending keeps the opening order, which flushAll follows.
void StudyNoteEditorSessionRegistry::add(StudyNoteEditorSessionController *session) { m_sessions.emplace_back(session); }

void StudyNoteEditorSessionRegistry::removeGone(const StudyNoteEditorSessionController *leaving)
{
    // With the default null argument both conditions mean the same, and only the gone entries
    // leave.
    std::erase_if(m_sessions, [leaving](const QPointer<StudyNoteEditorSessionController> &session) {
        return session.isNull() || session.data() == leaving;
    });
}

QCoro::Task<bool> StudyNoteEditorSessionRegistry::flushAll()
{
    removeGone();
    // Copied: sessions may open or close while the captures run.
    const std::vector<QPointer<StudyNoteEditorSessionController>> sessions = m_sessions;
    // Stays true when no session was ready, since then no capture failed.
    bool allCaptured = true;
    for (const QPointer<StudyNoteEditorSessionController> &session : sessions) {
        // Tested at each turn rather than once before the loop: a session later in the list may
        // close while an earlier one is being captured.
        if (!session || !session->isReady())
            continue;
        QCoro::Task<bool> capturing = session->flush();
        const bool captured = co_await std::move(capturing);
        // The capture has already run before the results are combined, so a false result does not
        // skip later sessions. Results of true, false, true capture all three and answer false.
        allCaptured = allCaptured && captured;
    }
    co_return allCaptured;
}

// --- Creation --------------------------------------------------------------------------------

StudyNoteEditorSessionController::StudyNoteEditorSessionController(StudyNoteEditorViewModel &viewModel,
                                                                   EditorBridge &bridge, EditorMediaCoordinator &media,
                                                                   StudyNoteEditorSessionRegistry &registry,
                                                                   double viewportOffset, QObject *parent)
    : EditorSessionBase(bridge, media, parent), m_viewModel(viewModel), m_registry(registry),
      m_viewportOffset(viewportOffset)
{
    // The callbacks are kept by objects that outlive the session, so each holds this weak pointer
    // and does nothing once the session is gone.
    QPointer<StudyNoteEditorSessionController> self(this);
    // The reported revision is not needed: the view model merges by content.
    bridge.setOnDocumentChanged([self](const CardSideDocument &document, std::int64_t) {
        if (self)
            self->handleEditorDocument(document);
    });
    // The callback only requests a synchronisation; the reading and merging wait for a later turn
    // of the event loop.
    m_viewModel.setOnStoreChanged([self] {
        if (self)
            self->requestStoreSync();
    });
    bridge.setOnPreviewImage([self](const ImagePreviewRequest &request) {
        if (self)
            self->setImagePreviewRequest(request);
    });
    bridge.setOnSelectionAction([self](const EditorSelectionActionRequest &request) {
        if (self)
            self->setSelectionActionRequest(request);
    });
    bridge.setOnError([self](const EditorBridgeError &error) {
        if (self)
            self->setStatusMessage(editorErrorStatusText(error));
    });
    // The load time is the card editor's concern.
    bridge.setOnReady([self](double) {
        if (self)
            self->handleReady();
    });
    // The title follows the note's first block, which every write may change.
    connect(&m_viewModel, &StudyNoteEditorViewModel::titleChanged, this, &StudyNoteEditorSessionController::changed);
    // Forwarded as its own signal and not as changed, so that typing does not make every reader of
    // the note redraw.
    connect(&m_viewModel, &StudyNoteEditorViewModel::blocksChanged, this,
            &StudyNoteEditorSessionController::blocksChanged);
    m_registry.add(this);
}

// The callbacks stay attached and find their weak pointer null. The registry entry turns null as
// well and is dropped at the next removeGone.
StudyNoteEditorSessionController::~StudyNoteEditorSessionController() = default;

// --- The page's reports ----------------------------------------------------------------------

void StudyNoteEditorSessionController::handleReady()
{
    // Readiness comes first because setSelectionActions, flush and runStoreSync all choose their
    // path by it.
    setReady(true);
    perform(EditorCommand{EditorCommandName::setSurface, JSONValue::string(rawValue(EditorSurface::studyNote))});
    // An empty list is not sent here. Actions set before the page was ready were only stored, and
    // this is where they reach it.
    if (!m_selectionActions.isEmpty())
        sendSelectionActions();
    // Seeds from the view model's current surface, which already includes any merge runStoreSync
    // made while the page was not ready. The scroll offset follows, since it refers to the seeded
    // content.
    initializeEditor();
    restoreViewportIfScrolled();
    if (m_viewModel.needsStoreSync())
        requestStoreSync();
}

void StudyNoteEditorSessionController::handleEditorDocument(const CardSideDocument &document)
{
    // The surface must be replaced before it is persisted, otherwise the previous document would
    // be written. Reports persist with false, captures and store merges with true.
    m_viewModel.setSurface(document);
    m_viewModel.persistSurface(false);
    setStatusMessage(m_viewModel.statusMessage());
    // Persisting may have found that the stored note needs a merge. That is left to the
    // synchronisation, which captures the page again rather than relying on this report.
    if (m_viewModel.needsStoreSync())
        requestStoreSync();
}

void StudyNoteEditorSessionController::initializeEditor()
{
    // A note has only a front side, so no side is activated.
    try {
        bridge().initializeSide(EditorSide::front, m_viewModel.surface(), bridge().documentRevision());
    } catch (const Error &) {
    }
}

void StudyNoteEditorSessionController::reseedIfNeeded()
{
    if (!m_viewModel.editorNeedsReseed())
        return;
    // Cleared before seeding, so that one request seeds the page once.
    m_viewModel.setEditorNeedsReseed(false);
    initializeEditor();
    restoreViewportIfScrolled();
}

void StudyNoteEditorSessionController::restoreViewportIfScrolled()
{
    // An offset of 0, the default for a note without a remembered position, sends no command.
    if (m_viewportOffset > 0)
        perform(EditorCommand{EditorCommandName::restoreViewport, JSONValue::number(m_viewportOffset)});
}

void StudyNoteEditorSessionController::setSelectionActions(QList<EditorSelectionAction> actions)
{
    // Compared before the new list is moved in, as afterwards the old value is gone. Going from
    // two actions to none counts as a change and sends the empty list, which withdraws the offer
    // from a ready page.
    const bool changedActions = actions != m_selectionActions;
    m_selectionActions = std::move(actions);
    if (isReady() && changedActions)
        sendSelectionActions();
}

void StudyNoteEditorSessionController::sendSelectionActions()
{
    std::optional<JSONValue> value;
    try {
        value = JSONValue::encoding(std::vector<EditorSelectionAction>(m_selectionActions.cbegin(), m_selectionActions.cend()));
    } catch (const Error &) {
        return; // nothing to offer that the page could read
    }
    perform(EditorCommand{EditorCommandName::setSelectionActions, std::move(value)});
}

// --- The capture chain -----------------------------------------------------------------------

std::shared_ptr<CaptureLink> StudyNoteEditorSessionController::enqueueCapture()
{
    auto link = std::make_shared<CaptureLink>();
    // The new link becomes the chain's tail before the capture starts, because the coroutine runs
    // at once up to its first wait and anything it triggers must queue behind it. With captures A,
    // B and C asked for in turn, A waits for nothing, B for A's link and C for B's.
    std::shared_ptr<CaptureLink> previous = std::exchange(m_flushChain, link);
    // Runs by itself: the link tells its end to whoever waits, and the session may go meanwhile.
    QCoro::Task<void> running = runCapture(QPointer<StudyNoteEditorSessionController>(this), std::move(previous), link);
    return link;
}

// Static, with its arguments taken by value: the coroutine frame then owns both links and a weak
// session, and can finish after the session is destroyed.
QCoro::Task<void> StudyNoteEditorSessionController::runCapture(QPointer<StudyNoteEditorSessionController> session,
                                                               std::shared_ptr<CaptureLink> previous,
                                                               std::shared_ptr<CaptureLink> link)
{
    // The page never gets a second flush request of this session before the first is answered.
    CaptureLinkAwaiter afterPrevious{std::move(previous)};
    co_await afterPrevious;
    bool captured = false;
    // The session may have gone while earlier captures ran. The capture then counts as failed.
    if (session) {
        QCoro::Task<bool> performing = session->performFlush();
        captured = co_await std::move(performing);
    }
    // Reached with or without a session, so that the captures and callers waiting on this link are
    // released in every case.
    link->finish(captured);
}

QCoro::Task<bool> StudyNoteEditorSessionController::flush()
{
    if (!isReady())
        co_return false;
    // Nothing of the session is touched after the wait: it may be gone by then.
    CaptureLinkAwaiter captured{enqueueCapture()};
    const bool result = co_await captured;
    co_return result;
}

void StudyNoteEditorSessionController::scheduleFlush()
{
    // The task is dropped without ending the capture, which goes on by itself; its outcome shows
    // only in the session's status message.
    QCoro::Task<bool> flushing = flush();
}

QCoro::Task<bool> StudyNoteEditorSessionController::performFlush()
{
    // Asked again although flush asked already: the capture may have waited behind others, and the
    // page's readiness can have changed since.
    if (!isReady())
        co_return false;
    QPointer<StudyNoteEditorSessionController> self(this);
    setBusy(true);
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge());
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    // Checked before any member is used, as the session may be destroyed while the page answers.
    if (!self)
        co_return false;
    if (!flushed) {
        // A merge the store asked for still happens; the page is seeded with it.
        if (m_viewModel.needsStoreSync()) {
            // No new document arrived, so the merge works with the last surface the view model was
            // given.
            m_viewModel.persistSurface(true);
            reseedIfNeeded();
        }
        setStatusMessage(captureFailureMessage);
        setBusy(false);
        co_return false;
    }
    // Stored before the re-seed below, which scrolls the page back to this offset; the older one
    // would make the text jump.
    m_viewportOffset = flushed->viewportOffset;
    m_viewModel.setSurface(flushed->document);
    m_viewModel.persistSurface(true);
    reseedIfNeeded();
    setStatusMessage(m_viewModel.statusMessage());
    setBusy(false);
    // Success means the view model has nothing to report after persisting. A document that was
    // captured but left a status message therefore answers false.
    co_return !m_viewModel.statusMessage().has_value();
}

QCoro::Task<void> StudyNoteEditorSessionController::close()
{
    // Held apart from the session, which may be released while the last capture runs.
    QPointer<StudyNoteEditorSessionController> self(this);
    QPointer<StudyNoteEditorViewModel> viewModel(&m_viewModel);
    StudyNoteEditorSessionRegistry *registry = &m_registry;
    QCoro::Task<bool> capturing = flush();
    // The result is ignored: the session closes whether or not the last capture succeeded.
    co_await std::move(capturing);
    if (viewModel) {
        // Detached only after the capture, so a store change reported meanwhile can still request
        // a merge.
        viewModel->setOnStoreChanged({});
        // Comes after the last capture because that capture may still bring images into the note.
        viewModel->discardDraftMedia();
    }
    // A session released meanwhile left a gone entry, which goes too.
    registry->removeGone(self.data());
}

// --- Changes from the store ------------------------------------------------------------------

bool StudyNoteEditorSessionController::storeMovedUnderEditor() const
{
    const std::optional<StudyNoteDocument> stored = m_viewModel.repository()->document(m_viewModel.noteID());
    // A note the store no longer has counts as not moved, so its absence alone starts no merge.
    return stored && StudyNoteEditRebase::storeDocumentChanged(m_viewModel.storeBase(), *stored);
}

void StudyNoteEditorSessionController::requestStoreSync()
{
    // The two flags fold bursts of changes together. A request during a running synchronisation
    // only marks that another pass is due: three changes during one capture lead to one further
    // pass, not three. The running flag is set when the timer is started, so at most one start is
    // pending.
    m_storeSyncRequested = true;
    if (m_storeSyncRunning)
        return;
    m_storeSyncRunning = true;
    // Started at the event loop's next turn: the store reports a change during another writer's write,
    // which must end before this session reads or writes the note.
    QTimer::singleShot(0, this, [self = QPointer<StudyNoteEditorSessionController>(this)] {
        QCoro::Task<void> syncing = runStoreSync(self);
    });
}

QCoro::Task<void> StudyNoteEditorSessionController::runStoreSync(QPointer<StudyNoteEditorSessionController> session)
{
    while (session && session->m_storeSyncRequested) {
        // Cleared before the work and not after it, so that a request arriving during the capture
        // below survives and causes another pass.
        session->m_storeSyncRequested = false;
        // needsStoreSync is what the view model already knows it has to merge; the second test
        // compares the stored note with the base of the editor's content and reads the store only
        // when the first says no.
        if (!session->m_viewModel.needsStoreSync() && !session->storeMovedUnderEditor()) {
            // Only the note's metadata moved (tags, properties, folder, decks from another device):
            // the page keeps its text and shows the new metadata.
            if (session->m_viewModel.followStoredMetadata())
                emit session->changed();
            continue;
        }
        if (session->isReady()) {
            // The view model merges the captured document with the stored one and asks for a re-seed
            // when the result differs from what the page shows.
            CaptureLinkAwaiter captured{session->enqueueCapture()};
            // The capture's result is not used: performFlush carries out a needed merge even when
            // the page gave no document.
            co_await captured;
            if (!session)
                co_return;
        } else {
            // The page will be seeded from the merged surface when it becomes ready.
            session->m_viewModel.persistSurface(true);
            // handleReady seeds the page in any case, so a flag left standing would only cause a
            // second seeding at the next capture.
            session->m_viewModel.setEditorNeedsReseed(false);
        }
        // A merge that wrote nothing leaves the persisted note as it was, metadata included.
        session->m_viewModel.followStoredMetadata();
        emit session->changed();
    }
    // Only a session that still exists has a flag to reset; without the reset no later request
    // could start a synchronisation.
    if (session)
        session->m_storeSyncRunning = false;
}

// --- Commands --------------------------------------------------------------------------------

void StudyNoteEditorSessionController::revealBlock(const QUuid &blockID)
{
    perform(EditorCommand{EditorCommandName::revealBlock, JSONValue::string(uuidUpperText(blockID))});
}

void StudyNoteEditorSessionController::focusEditor() { perform(EditorCommand{EditorCommandName::focusEditor, std::nullopt}); }

std::optional<ImagePreviewRequest> StudyNoteEditorSessionController::takeImagePreviewRequest()
{
    std::optional<ImagePreviewRequest> request = m_imagePreviewRequest;
    // Cleared through the setter so that observers hear of it. The copy above is needed because
    // the setter overwrites the member.
    setImagePreviewRequest(std::nullopt);
    return request;
}

std::optional<EditorSelectionActionRequest> StudyNoteEditorSessionController::takeSelectionActionRequest()
{
    std::optional<EditorSelectionActionRequest> request = m_selectionActionRequest;
    setSelectionActionRequest(std::nullopt);
    return request;
}

std::optional<QByteArray> StudyNoteEditorSessionController::imageData(const QUuid &attachmentID) const
{
    return m_viewModel.imageData(attachmentID);
}

// --- The selection ---------------------------------------------------------------------------

std::optional<StudyNoteTextRange> StudyNoteEditorSessionController::selectedTextRange() const
{
    const std::optional<EditorSelection> &current = selection();
    if (!current)
        return std::nullopt;
    // Equal anchor and head are a caret, which selects nothing. A selection dragged backwards
    // within one block from offset 12 to 5 answers 12 as its start and 5 as its end.
    if (const auto *text = std::get_if<EditorTextSelection>(&current->value)) {
        if (text->anchor == text->head)
            return std::nullopt;
        return StudyNoteTextRange{text->anchor.blockID, text->anchor.offset, text->head.blockID, text->head.offset};
    }
    // Blocks A, B and C selected give a range from offset 0 of A to the end of C. The empty list
    // is refused first, since front and back need at least one id.
    if (const auto *blocks = std::get_if<EditorBlocksSelection>(&current->value)) {
        if (blocks->ids.empty())
            return std::nullopt;
        // The largest offset stands for the end of the last block.
        return StudyNoteTextRange{blocks->ids.front(), 0, blocks->ids.back(), std::numeric_limits<qint64>::max()};
    }
    return std::nullopt;
}

std::optional<StudyNoteExcerpt> StudyNoteEditorSessionController::selectionExcerpt() const
{
    const std::optional<StudyNoteTextRange> range = selectedTextRange();
    if (!range)
        return std::nullopt;
    return m_viewModel.excerpt(*range);
}

std::optional<StudyNoteExcerpt> StudyNoteEditorSessionController::sectionExcerpt(const QUuid &blockID) const
{
    // The section is looked up in the current outline, and its block ids then select the text,
    // unlike selectionExcerpt, which cuts by offsets.
    const std::optional<StudyNoteSection> section = StudyNoteOutline::section(blockID, m_viewModel.outlineSections());
    if (!section)
        return std::nullopt;
    return m_viewModel.excerpt(section->blockIDs);
}

QSet<QUuid> StudyNoteEditorSessionController::blocksInSection(const QUuid &blockID) const
{
    return m_viewModel.blocksInSection(blockID);
}

// --- The note --------------------------------------------------------------------------------

QString StudyNoteEditorSessionController::title() const { return m_viewModel.title(); }

const StudyNoteDocument &StudyNoteEditorSessionController::persistedDocument() const { return m_viewModel.persisted(); }

StudyNoteProperties StudyNoteEditorSessionController::properties() const { return m_viewModel.properties(); }

void StudyNoteEditorSessionController::setProperties(const StudyNoteProperties &properties)
{
    m_viewModel.setProperties(properties);
    // The constructor forwards only the title and block signals of the view model, so this
    // metadata change has to be announced here. The tag, folder and deck changes below do the
    // same.
    emit changed();
}

QList<StudyNoteTag> StudyNoteEditorSessionController::tags() const { return m_viewModel.tags(); }

QList<StudyNoteTag> StudyNoteEditorSessionController::tagSuggestions() const { return m_viewModel.tagSuggestions(); }

void StudyNoteEditorSessionController::addTag(const QString &text)
{
    m_viewModel.addTag(text);
    emit changed();
}

void StudyNoteEditorSessionController::removeTag(const QString &normalizedName)
{
    m_viewModel.removeTag(normalizedName);
    emit changed();
}

QList<StudyNoteLinkTarget> StudyNoteEditorSessionController::folderTargets() const { return m_viewModel.folderTargets(); }

std::optional<StudyNoteLinkTarget> StudyNoteEditorSessionController::folderTarget() const
{
    return m_viewModel.folderTarget();
}

void StudyNoteEditorSessionController::moveToFolder(const std::optional<QUuid> &folderID)
{
    m_viewModel.moveToFolder(folderID);
    emit changed();
}

QList<StudyNoteLinkTarget> StudyNoteEditorSessionController::deckTargets() const { return m_viewModel.deckTargets(); }

QList<StudyNoteLinkTarget> StudyNoteEditorSessionController::linkedDeckTargets() const
{
    return m_viewModel.linkedDeckTargets();
}

bool StudyNoteEditorSessionController::isDeckLinked(const QUuid &deckID) const { return m_viewModel.isDeckLinked(deckID); }

void StudyNoteEditorSessionController::toggleLinkedDeck(const QUuid &deckID)
{
    m_viewModel.toggleLinkedDeck(deckID);
    emit changed();
}

QList<StudyNoteSection> StudyNoteEditorSessionController::outlineSections() const { return m_viewModel.outlineSections(); }

QList<StudyNoteCardDraft> StudyNoteEditorSessionController::clozeDrafts() const { return m_viewModel.clozeDrafts(); }

StudyNoteLinkGraph StudyNoteEditorSessionController::linkGraph() const { return m_viewModel.linkGraph(); }

QList<StudyNoteSummary> StudyNoteEditorSessionController::linkSuggestions(const QString &query) const
{
    return m_viewModel.linkSuggestions(query);
}

std::optional<QUuid> StudyNoteEditorSessionController::createNoteFromLink(const QString &target)
{
    return m_viewModel.createNoteFromLink(target);
}

std::optional<int> StudyNoteEditorSessionController::rename(const QString &newTitle)
{
    const std::optional<int> rewritten = m_viewModel.rename(newTitle);
    // Tests whether there is a count, not its value: a rename that rewrote no links answers 0 and
    // still goes on to seed the page.
    if (!rewritten) {
        emit changed();
        return std::nullopt;
    }
    // The rename may have rewritten the note's own first block: the page is shown the note as it is.
    m_viewModel.setEditorNeedsReseed(false);
    initializeEditor();
    emit changed();
    return rewritten;
}

// --- Published values ------------------------------------------------------------------------

void StudyNoteEditorSessionController::setImagePreviewRequest(std::optional<ImagePreviewRequest> request)
{
    publishValue(this, m_imagePreviewRequest, std::move(request),
                 &StudyNoteEditorSessionController::imagePreviewRequestChanged);
}

void StudyNoteEditorSessionController::setSelectionActionRequest(std::optional<EditorSelectionActionRequest> request)
{
    publishValue(this, m_selectionActionRequest, std::move(request),
                 &StudyNoteEditorSessionController::selectionActionRequestChanged);
}

} // namespace tavrel
