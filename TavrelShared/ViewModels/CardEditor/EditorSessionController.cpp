#include "ViewModels/CardEditor/EditorSessionController.h"

#include "Editor/EditorBridge.h"
#include "Foundation/Error.h"
#include "Foundation/PublishedValue.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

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
    // The page's document always belongs to the side shown.
    bridge.setOnDocumentChanged([self](const CardSideDocument &document, std::int64_t revision) {
        if (self)
            self->handleReportedDocument(document, revision);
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
    // A page started anew gives nothing back.
    m_restoreRevision.reset();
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

void EditorSessionController::seedStartedCard()
{
    try {
        bridge().seedStartedCard(m_viewModel.editorDocument(EditorSide::front), m_viewModel.editorDocument(EditorSide::back),
                                 bridge().documentRevision());
    } catch (const Error &) {
    }
}

void EditorSessionController::handleReportedDocument(const CardSideDocument &document, std::int64_t revision)
{
    // The card a refused save gave back holds the keys typed while the save ran, before its refusal
    // could be read: they do not clear the message that says why, as the learner's next edit does.
    const bool restoresRefusedCard = m_restoreRevision && revision >= *m_restoreRevision;
    if (restoresRefusedCard)
        m_restoreRevision.reset();
    applyEditorDocument(document, m_activeSide, restoresRefusedCard);
}

void EditorSessionController::applyEditorDocument(const CardSideDocument &document, EditorSide side, bool restoresRefusedCard)
{
    if (document != m_viewModel.editorDocument(side)) {
        if (restoresRefusedCard)
            m_viewModel.editorDidRestoreRefusedDocument(document, side);
        else
            m_viewModel.editorDidChangeDocument(document, side);
    }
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
    // A page that started the next card at the save holds what was typed since, and it reports
    // that; seeding it again would wipe those keys. An empty next card is left unseeded; a proposal
    // is seeded into the started card, which keeps those keys.
    const bool pageStartedNextCard = std::exchange(m_pageStartedNextCard, false);
    m_restoreRevision.reset();
    const bool nextCardIsEmpty = !m_viewModel.editorDocument(EditorSide::front).hasContent()
        && !m_viewModel.editorDocument(EditorSide::back).hasContent();
    m_pageSide = EditorSide::front;
    setActiveSide(EditorSide::front);
    setSelection(std::nullopt);
    markClean();
    if (!pageStartedNextCard)
        initializeEditor();
    else if (!nextCardIsEmpty)
        seedStartedCard();
    setStatusMessage(std::nullopt);
}

// --- Captures --------------------------------------------------------------------------------

// Captures are asked for at once, each behind the ones still running: the page answers them in
// order, each once it has handled the keys pressed before it was asked for, and a switch sent with
// its capture is taken by the page right after its answer. So a switch, a save or a close asked for
// while another capture runs takes exactly what was typed before it, on the side it was typed in.

void EditorSessionController::beginCapture()
{
    ++m_capturesRunning;
    setBusy(true);
}

void EditorSessionController::endCapture()
{
    m_capturesRunning = std::max(0, m_capturesRunning - 1);
    setBusy(m_capturesRunning > 0);
}

QCoro::Task<void> EditorSessionController::switchSide(EditorSide side)
{
    // During a save or a skip that moves on the page already shows the next card, which the
    // answer decides about: the keys stay on the side they are typed into.
    if (side == m_pageSide || m_isSavingIntoNextCard)
        co_return;
    QPointer<EditorSessionController> self(this);
    // The side the page shows once the captures asked for before this one are answered.
    const EditorSide shown = m_pageSide;
    m_pageSide = side;
    beginCapture();
    // A named task, not an awaited temporary, which GCC 12 destroys twice. The request is on its way
    // once the task is made.
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge(), side);
    // The page takes the new side at the point of its input the capture was taken at, so keys pressed
    // once the switch was asked for land there; the switch is sent behind the capture too, for a page
    // that takes no input fences. A capture answered at once (or refused) is followed by the switch.
    bool activated = false;
    bool activationSent = false;
    if (!capturing.isReady()) {
        activationSent = true;
        activated = sendActivation(side);
    }
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self)
        co_return;
    if (!flushed) {
        // The page may still take the new side once it answers: it is sent back to the side shown.
        m_pageSide = m_activeSide;
        if (activationSent)
            sendActivation(m_activeSide);
        setStatusMessage(switchFailureMessage);
        endCapture();
        co_return;
    }
    applyEditorDocument(flushed->document, shown);
    // The page's own side selector may already show the new side, so the session follows the request
    // even when telling the page fails.
    setActiveSide(side);
    setSelection(std::nullopt);
    if (!activationSent)
        activated = sendActivation(side);
    setStatusMessage(activated ? std::nullopt : std::optional(switchFailureMessage));
    endCapture();
}

bool EditorSessionController::sendActivation(EditorSide side)
{
    try {
        bridge().activateSide(side);
        return true;
    } catch (const Error &) {
        return false;
    }
}

QCoro::Task<bool> EditorSessionController::flushAndSave(bool startsNextCard)
{
    // One save at a time: a second one would store the next card's empty sides.
    if (m_isSaving)
        co_return false;
    QPointer<EditorSessionController> self(this);
    const EditorSide side = m_pageSide;
    m_isSaving = true;
    m_isSavingIntoNextCard = startsNextCard;
    m_pageStartedNextCard = false;
    beginCapture();
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge(), std::nullopt, startsNextCard);
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self)
        co_return false;
    m_isSaving = false;
    m_isSavingIntoNextCard = false;
    if (!flushed) {
        // A page that answers late may still start the next card at the fence; it then gets its
        // card back, as after a refusal.
        if (startsNextCard)
            sendRestoreCapture();
        setStatusMessage(captureFailureMessage);
        endCapture();
        co_return false;
    }
    applyEditorDocument(flushed->document, side);
    setStatusMessage(std::nullopt);
    const bool saved = m_viewModel.save();
    if (saved)
        markClean();
    // Everything up to here runs within the page's answer, before any report of what was typed
    // since: a report of the next card never reaches the card saved.
    m_pageStartedNextCard = saved && flushed->startedNextCard;
    if (!saved && flushed->startedNextCard)
        sendRestoreCapture();
    endCapture();
    co_return saved;
}

void EditorSessionController::sendRestoreCapture()
{
    m_restoreRevision.reset();
    try {
        const std::int64_t before = bridge().documentRevision();
        bridge().restoreCapture();
        // A page that takes the card back reports it under a revision of its own.
        if (bridge().documentRevision() > before)
            m_restoreRevision = bridge().documentRevision();
    } catch (const Error &) {
    }
}

QCoro::Task<void> EditorSessionController::captureLatestChanges()
{
    if (!isReady())
        co_return;
    QPointer<EditorSessionController> self(this);
    // Not busy meanwhile: it runs as a sheet closes, and the toolbar stays as it is.
    const EditorSide side = m_pageSide;
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge());
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self || !flushed)
        co_return;
    applyEditorDocument(flushed->document, side);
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

QCoro::Task<void> EditorSessionController::flushAndSkip(bool startsNextCard)
{
    if (m_isSaving)
        co_return;
    if (!startsNextCard || !isReady()) {
        skipProposal();
        co_return;
    }
    QPointer<EditorSessionController> self(this);
    m_isSaving = true;
    m_isSavingIntoNextCard = true;
    m_pageStartedNextCard = false;
    beginCapture();
    // What the capture holds is the skipped proposal's: it is only the point the next card starts at.
    QCoro::Task<std::optional<FlushedEditorDocument>> capturing = captureEditorDocument(bridge(), std::nullopt, true);
    const std::optional<FlushedEditorDocument> flushed = co_await std::move(capturing);
    if (!self)
        co_return;
    m_isSaving = false;
    m_isSavingIntoNextCard = false;
    // Skipped either way: a page that gave no answer is seeded as before.
    m_pageStartedNextCard = flushed && flushed->startedNextCard;
    m_viewModel.skipSeed();
    resetEditor();
    endCapture();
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
