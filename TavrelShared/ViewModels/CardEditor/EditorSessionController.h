#pragma once

// One card editor page and the card being written: seeds the page with both sides once it is ready,
// takes every document the page reports into the card editor view model, tracks the side shown, the
// selection and whether the card differs from its clean state, and captures the page's latest
// document before a save or a side switch. Lives on the main thread for as long as its card screen;
// the view model, the bridge and the media coordinator outlive it.

#include "CardContent/CardContentDocument.h"
#include "Editor/EditorSide.h"
#include "Editor/Sessions/EditorSessionBase.h"

#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace tavrel {

class CardEditorViewModel;

class EditorSessionController final : public EditorSessionBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the card screen for one open editor.")
    // "front" or "back".
    Q_PROPERTY(QString activeSide READ activeSideText NOTIFY activeSideChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)

public:
    static inline const QString switchFailureMessage =
        QStringLiteral("Could not switch sides before the latest edit was captured.");
    static inline const QString captureFailureMessage =
        QStringLiteral("The latest editor changes could not be captured.");
    // A start slower than this is shown in the status line.
    static constexpr double loadTargetMilliseconds = 300;
    // "Editor loaded in 412 ms (target: 300 ms).": the time truncated towards zero.
    [[nodiscard]] static QString slowLoadMessage(double loadMilliseconds);

    // Takes the view model's documents as the clean state and attaches to the bridge's and the media
    // coordinator's callbacks, each holding the session weakly.
    EditorSessionController(CardEditorViewModel &viewModel, EditorBridge &bridge, EditorMediaCoordinator &media,
                            QObject *parent = nullptr);

    [[nodiscard]] EditorSide activeSide() const { return m_activeSide; }
    // The side the page shows once every capture asked for is answered: the last one picked.
    [[nodiscard]] EditorSide pickedSide() const { return m_pageSide; }
    [[nodiscard]] bool isDirty() const { return m_isDirty; }
    [[nodiscard]] const CardSideDocument &cleanFrontDocument() const { return m_cleanFrontDocument; }
    [[nodiscard]] const CardSideDocument &cleanBackDocument() const { return m_cleanBackDocument; }

    // Each capture is asked for at once, behind any still running, and takes what was typed before
    // it (busy while any runs). Captures the shown side, then shows the other; nothing for the side
    // the page shows once the earlier captures are answered.
    QCoro::Task<void> switchSide(EditorSide side);
    // Captures the shown side, then saves the card; true when it was saved. False at once while
    // another save runs, and without saving when the capture fails. With `startsNextCard` (a new
    // card followed by an empty one) the page starts that card at the capture, so keys typed from
    // then on are the next card's; a refused save gives the page its card back, those keys at its
    // caret. Side switches wait for no such save: they are refused while it runs.
    QCoro::Task<bool> flushAndSave(bool startsNextCard = false);
    // Captures the shown side without saving; a failure is ignored.
    QCoro::Task<void> captureLatestChanges();

    // The draft offered under "Unsaved changes from a previous session were found.": restoring makes
    // it the clean state and shows its front side (over a current proposal, announced as
    // seedReplaced); discarding drops it.
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void discardDraft();
    // A queued card proposal: skipped, or the next one after a save.
    Q_INVOKABLE void skipProposal();
    // Skips the proposal behind a capture (refused while a save or another skip runs): with
    // `startsNextCard` the page starts the next card at it, so the keys typed from then on go into
    // the next proposal's front, at its end, and none into the one skipped.
    QCoro::Task<void> flushAndSkip(bool startsNextCard);
    Q_INVOKABLE void startNextProposal();
    // After the sheet closed: at the event loop's next turn the view model lets its draft's images go.
    Q_INVOKABLE void discardDraftMedia();

    // The page announced itself after `loadMilliseconds` (the time its start was waited for): the
    // session is ready, a slow start is shown in the status line, and the page gets both sides. The
    // bridge's ready report comes here; so does the screen's, for a page that was ready before it.
    void handleReady(double loadMilliseconds);

signals:
    // Each emitted only when its value changed.
    void activeSideChanged();
    void isDirtyChanged();
    // A restored draft took the place of the current proposal's content: cards saved from now on do
    // not come from that seed, whose id this is, though the seed stays current.
    void seedReplaced(const QUuid &seedID);

private:
    void handleError(const EditorBridgeError &error);
    // Sends both sides under the bridge's revision and shows the active one; failures are dropped.
    void initializeEditor();
    // A report from the page: the side shown changed.
    void handleReportedDocument(const CardSideDocument &document, std::int64_t revision);
    // Hands a changed document to the view model and recomputes isDirty.
    void applyEditorDocument(const CardSideDocument &document, EditorSide side, bool restoresRefusedCard = false);
    void markClean();
    void resetEditor();
    // Seeds the card the page started at the last capture with the view model's sides.
    void seedStartedCard();
    // Tells the page to show the side; false when that could not be sent.
    bool sendActivation(EditorSide side);
    // After a save that moved on was refused or got no answer; failures are dropped.
    void sendRestoreCapture();
    void beginCapture();
    void endCapture();

    void setActiveSide(EditorSide side);
    void setDirty(bool dirty);

    [[nodiscard]] QString activeSideText() const { return rawValue(m_activeSide); }

    EditorSide m_activeSide = EditorSide::front;
    // The side the page shows once every capture asked for is answered.
    EditorSide m_pageSide = EditorSide::front;
    int m_capturesRunning = 0;
    bool m_isSaving = false;
    bool m_isSavingIntoNextCard = false;
    // The last save's or skip's page already shows the next card, empty, with what was typed since.
    bool m_pageStartedNextCard = false;
    // The revision the page reports the card given back after a refused save under; its first report
    // from there on is that card.
    std::optional<std::int64_t> m_restoreRevision;
    bool m_isDirty = false;
    CardEditorViewModel &m_viewModel;
    CardSideDocument m_cleanFrontDocument;
    CardSideDocument m_cleanBackDocument;
};

} // namespace tavrel
