#include "ViewModels/CardEditor/EditorSessionController.h"

#include "Editor/EditorBridge.h"
#include "Foundation/Error.h"
#include "Foundation/PublishedValue.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tavrel {

QString EditorSessionController::slowLoadMessage(double loadMilliseconds)
{
    // Printed, not converted to an integer, so that no reported time can overflow.
    return QStringLiteral("Editor loaded in %1 ms (target: 300 ms).")
        .arg(QString::number(std::trunc(loadMilliseconds), 'f', 0));
}

EditorSessionController::EditorSessionController(CardEditorViewModel &viewModel, EditorBridge &bridge,
                                                 EditorMediaCoordinator &media, QObject *parent)
    : EditorSessionBase(bridge, media, parent), m_viewModel(viewModel),
      m_cleanFrontDocument(viewModel.editorDocument(EditorSide::front)),
      m_cleanBackDocument(viewModel.editorDocument(EditorSide::back))
{
    QPointer<EditorSessionController> self(this);
    // The reported revision is not needed: the page's document always belongs to the side shown.
    bridge.setOnDocumentChanged([self](const CardSideDocument &document, std::int64_t) {
        if (self)
            self->applyEditorDocument(document, self->m_activeSide);
    });
    bridge.setOnError([self](const EditorBridgeError &error) {
        if (self)
            self->handleError(error);
    });
    bridge.setOnReady([self](double loadMilliseconds) {
        if (self)
            self->handleReady(loadMilliseconds);
    });
    // Image previews and selection actions stay unset: a card editor has no use for them.
}

// --- The page's reports ----------------------------------------------------------------------

void EditorSessionController::handleReady(double loadMilliseconds)
{
    setReady(true);
    // The page measures the time; anything but a finite number counts as no measurement.
    const bool slow = std::isfinite(loadMilliseconds) && loadMilliseconds > loadTargetMilliseconds;
    setStatusMessage(slow ? std::optional(slowLoadMessage(loadMilliseconds)) : std::nullopt);
    initializeEditor();
}

void EditorSessionController::handleError(const EditorBridgeError &error)
{
    setStatusMessage(editorErrorStatusText(error));
}

void EditorSessionController::initializeEditor()
{
    const std::int64_t revision = bridge().documentRevision();
    // Each send is tried even when the one before failed; a failed seed leaves the page as it was.
    for (const EditorSide side : allCases<EditorSide>()) {
        try {
            bridge().initializeSide(side, m_viewModel.editorDocument(side), revision);
        } catch (const Error &) {
        }
    }
    try {
        bridge().activateSide(m_activeSide);
    } catch (const Error &) {
    }
}

void EditorSessionController::applyEditorDocument(const CardSideDocument &document, EditorSide side)
{
    if (document != m_viewModel.editorDocument(side))
        m_viewModel.editorDidChangeDocument(document, side);
    setDirty(m_viewModel.editorDocument(EditorSide::front) != m_cleanFrontDocument
             || m_viewModel.editorDocument(EditorSide::back) != m_cleanBackDocument);
}

void EditorSessionController::markClean()
{
    m_cleanFrontDocument = m_viewModel.editorDocument(EditorSide::front);
    m_cleanBackDocument = m_viewModel.editorDocument(EditorSide::back);
    setDirty(false);
}

void EditorSessionController::resetEditor()
{
    setActiveSide(EditorSide::front);
    setSelection(std::nullopt);
    markClean();
    initializeEditor();
    setStatusMessage(std::nullopt);
}

// --- Captures --------------------------------------------------------------------------------

QCoro::Task<void> EditorSessionController::switchSide(EditorSide side)
{
    if (side == m_activeSide || isBusy())
        co_return;
    QPointer<EditorSessionController> self(this);
    setBusy(true);
    // A named task, not an awaited temporary, which GCC 12 destroys twice.
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge());
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self)
        co_return;
    if (!flushed) {
        setStatusMessage(switchFailureMessage);
        setBusy(false);
        co_return;
    }
    applyEditorDocument(flushed->document, m_activeSide);
    // The page's own side selector may already show the new side, so the session follows the request
    // even when telling the page fails.
    setActiveSide(side);
    setSelection(std::nullopt);
    bool activated = true;
    try {
        bridge().activateSide(side);
    } catch (const Error &) {
        activated = false;
    }
    setStatusMessage(activated ? std::nullopt : std::optional(switchFailureMessage));
    setBusy(false);
}

QCoro::Task<bool> EditorSessionController::flushAndSave()
{
    if (isBusy())
        co_return false;
    QPointer<EditorSessionController> self(this);
    setBusy(true);
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge());
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self)
        co_return false;
    if (!flushed) {
        setStatusMessage(captureFailureMessage);
        setBusy(false);
        co_return false;
    }
    applyEditorDocument(flushed->document, m_activeSide);
    setStatusMessage(std::nullopt);
    const bool saved = m_viewModel.save();
    if (saved)
        markClean();
    setBusy(false);
    co_return saved;
}

QCoro::Task<void> EditorSessionController::captureLatestChanges()
{
    if (!isReady() || isBusy())
        co_return;
    QPointer<EditorSessionController> self(this);
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge());
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self || !flushed)
        co_return;
    applyEditorDocument(flushed->document, m_activeSide);
}

// --- Commands and the card's draft -----------------------------------------------------------

void EditorSessionController::restoreDraft()
{
    const std::optional<QUuid> replacedSeed = m_viewModel.recoverableDraft() && m_viewModel.currentSeed()
                                                  ? std::optional(m_viewModel.currentSeed()->id)
                                                  : std::nullopt;
    m_viewModel.restoreDraft();
    resetEditor();
    if (replacedSeed)
        emit seedReplaced(*replacedSeed);
}

void EditorSessionController::discardDraft() { m_viewModel.discardDraft(); }

void EditorSessionController::skipProposal()
{
    m_viewModel.skipSeed();
    resetEditor();
}

void EditorSessionController::startNextProposal()
{
    m_viewModel.resetForNextCard();
    resetEditor();
}

void EditorSessionController::discardDraftMedia()
{
    // After the closing sheet's own work; not at all once the view model is gone.
    QTimer::singleShot(0, &m_viewModel, [viewModel = &m_viewModel] { viewModel->discardDraftMedia(); });
}

// --- Published values ------------------------------------------------------------------------

void EditorSessionController::setActiveSide(EditorSide side)
{
    publishValue(this, m_activeSide, side, &EditorSessionController::activeSideChanged);
}

void EditorSessionController::setDirty(bool dirty)
{
    publishValue(this, m_isDirty, dirty, &EditorSessionController::isDirtyChanged);
}

} // namespace tavrel
