/*
 * Drives a real EditorSessionController and card view model through a recording bridge, and checks
 * the requests sent to the page, the status line, the active side and the dirty state. The tests
 * play the page: they report readiness, documents, selections and errors through the bridge, and
 * shape what it answers with flushReply, flushFailure, refusals and the holdFlushes gate. Tests
 * that need a live page call becomeReady first, since captures and commands fail before it. A
 * session keeps using the objects it was built on, so tests that rebuild them release the session
 * first. The last two tests use no session.
 */
#include "ViewModels/CardEditor/EditorSessionController.h"

#include "Editor/EditorDocumentOwner.h"
#include "Editor/EditorMediaCoordinator.h"
#include "Editor/Sessions/EditorFlushBoundary.h"

#include "CardEditorFixture.h"
#include "MediaTestImages.h"
#include "RecordingEditorBridge.h"
#include "SignalCounter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace tavrel {
namespace {

using cardeditortest::CardEditorHarness;
using cardeditortest::paragraphBlock;
using testing_support::RecordingEditorBridge;

// The caller passes no block ID, so this suits tests that look only at the text and not at the
// identity of the block.
CardSideDocument cardSessionSide(const QString &text) { return CardSideDocument{{paragraphBlock(text)}}; }

// A card editor on the real view model over in-memory parts, its media coordinator and a session.
struct EditorSessionControllerTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The session therefore goes first,
    // before the coordinator, bridge and view model it was given by reference.
    CardEditorHarness harness;
    std::unique_ptr<CardEditorViewModel> viewModel = harness.newCardEditor();
    RecordingEditorBridge bridge;
    // The weak pointer is empty from the start, so the coordinator never finds a picker to use.
    EditorMediaCoordinator media{bridge, *viewModel, std::weak_ptr<EditorMediaPicking>()};
    // Held by pointer so that a test can release the session early or build another one on a
    // different view model.
    std::unique_ptr<EditorSessionController> session =
        std::make_unique<EditorSessionController>(*viewModel, bridge, media);

    // The page reports ready and the seeding it triggers is forgotten.
    void becomeReady()
    {
        // Readiness makes the session send its seeding requests at once, so the records are
        // cleared only afterwards. Tests can then compare whole request lists that hold nothing
        // but their own steps.
        bridge.reportReady();
        bridge.requests.clear();
        bridge.seededSides.clear();
    }
    // The user edits the shown side on the page.
    void typeOnPage(const QString &text, const QUuid &blockID)
    {
        // The given block ID is kept, so the report reads as an edit of the existing block and can
        // be compared with the view model's document, IDs included.
        bridge.reportDocument(CardSideDocument{{paragraphBlock(text, blockID)}});
    }
    // Takes the first block, so the side must hold at least one.
    [[nodiscard]] QUuid blockOf(EditorSide side) const { return viewModel->editorDocument(side).blocks.at(0).id; }
    // Returns whatever result has arrived by the time the call returns, so an expected false also
    // shows that the save ended without a turn of the event loop. Use it only for saves that
    // finish at once, as the callback writes to a local of this function.
    [[nodiscard]] std::optional<bool> save()
    {
        std::optional<bool> saved;
        QCoro::connect(session->flushAndSave(), session.get(), [&saved](bool result) { saved = result; });
        return saved;
    }
    // Runs pending events, which lets captures resume after the gate opens and deferred work take
    // its turn.
    static void settle() { QCoreApplication::processEvents(); }
};

// One session receives all the reports in turn, so the cases also show that a status is replaced
// or cleared by the next one: the NaN case must remove the message left by 1e12.
TEST_F(EditorSessionControllerTest, ReadySeedsBothSidesUnderTheBridgesRevisionAndReportsASlowStart)
{
    EXPECT_TRUE(bridge.requests.isEmpty()) << "nothing is sent before the page is ready";
    struct Case {
        double milliseconds;
        std::optional<QString> status;
    };
    // The limit itself still counts as fast: 300.0 gives no message and 300.5 does. The fraction
    // is cut and not rounded, so 300.5 reads 300 and 1234.99 reads 1234. NaN and infinity have no
    // whole number to print and give no message.
    const Case cases[] = {
        {300.0, std::nullopt},
        {300.5, QStringLiteral("Editor loaded in 300 ms (target: 300 ms).")},
        {1234.99, QStringLiteral("Editor loaded in 1234 ms (target: 300 ms).")},
        // Beyond any 32-bit integer.
        {1e12, QStringLiteral("Editor loaded in 1000000000000 ms (target: 300 ms).")},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    // Set before the reports, so that the seeds can be seen to carry the bridge's own number and
    // not one counted by the session.
    bridge.revision = 7;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.milliseconds);
        bridge.requests.clear();
        bridge.seededSides.clear();
        bridge.reportReady(testCase.milliseconds);
        EXPECT_TRUE(session->isReady());
        EXPECT_EQ(session->statusMessage(), testCase.status);
        // A reloaded page reports ready again and is seeded again.
        EXPECT_EQ(bridge.requests, (QStringList{"initializeSide front", "initializeSide back", "activateSide front"}));
        // Stops the test here on a wrong count, as the lines below index both entries.
        ASSERT_EQ(bridge.seededSides.size(), 2U);
        EXPECT_EQ(bridge.seededSides[0].document, viewModel->editorDocument(EditorSide::front));
        EXPECT_EQ(bridge.seededSides[1].document, viewModel->editorDocument(EditorSide::back));
        EXPECT_EQ(bridge.seededSides[0].revision, 7);
        EXPECT_EQ(bridge.seededSides[1].revision, 7);
    }

    // A failed seed is dropped and the next request still goes out.
    bridge.requests.clear();
    // Both initializeSide requests are refused, yet the bridge still records them. The 10 ms start
    // is under the limit, so the empty status below can only mean that a refused seed is not
    // reported.
    bridge.refusals = {{QStringLiteral("initializeSide"), EditorBridgeError::Kind::malformedMessage}};
    bridge.reportReady(10);
    EXPECT_EQ(bridge.requests, (QStringList{"initializeSide front", "initializeSide back", "activateSide front"}));
    EXPECT_EQ(session->statusMessage(), std::nullopt);
}

// The signal count shows whether a report was handed to the view model. The dirty state is a
// comparison with the clean documents, so going back to the clean content ends it without a save.
TEST_F(EditorSessionControllerTest, DocumentChangesReachTheViewModelOnlyWhenNewAndKeepDirtyCurrent)
{
    becomeReady();
    // Both IDs are read before any edit, so the expected documents can be built with the same
    // blocks.
    const QUuid front = blockOf(EditorSide::front);
    const QUuid back = blockOf(EditorSide::back);
    signal_testing::SignalCounter frontChanges(viewModel.get(), &CardEditorViewModel::frontBlocksChanged);

    // The page repeats what the view model already holds: not handed on, still not dirty.
    bridge.reportDocument(viewModel->editorDocument(EditorSide::front));
    EXPECT_EQ(frontChanges.count(), 0);
    EXPECT_FALSE(harness.journal->draft(viewModel->journalKey())) << "no draft autosaved for a repeat";
    EXPECT_FALSE(session->isDirty());

    typeOnPage(QStringLiteral("Question"), front);
    EXPECT_EQ(frontChanges.count(), 1);
    EXPECT_EQ(viewModel->editorDocument(EditorSide::front), (CardSideDocument{{paragraphBlock("Question", front)}}));
    EXPECT_TRUE(session->isDirty());

    // A document equal to the view model's is not handed on, yet isDirty is recomputed.
    bridge.reportDocument(viewModel->editorDocument(EditorSide::front));
    EXPECT_EQ(frontChanges.count(), 1);
    EXPECT_TRUE(session->isDirty());

    // Reports go to the side shown: edit the back, then both sides back to their clean content.
    bridge.flushReply.document = viewModel->editorDocument(EditorSide::front);
    // A switch captures the shown side first, and the reply set above repeats what the front
    // holds. Any other reply would overwrite "Question" and upset the checks that follow.
    QCoro::waitFor(session->switchSide(EditorSide::back));
    ASSERT_EQ(session->activeSide(), EditorSide::back);
    typeOnPage(QStringLiteral("Answer"), back);
    EXPECT_EQ(viewModel->editorDocument(EditorSide::back), (CardSideDocument{{paragraphBlock("Answer", back)}}));
    EXPECT_EQ(viewModel->editorDocument(EditorSide::front), (CardSideDocument{{paragraphBlock("Question", front)}}));
    bridge.reportDocument(session->cleanBackDocument());
    EXPECT_TRUE(session->isDirty()) << "the front still differs";
    // Leaving the back captures it once more, so the reply has to be the clean back. The front's
    // old reply would put "Question" there and keep the session dirty.
    bridge.flushReply.document = session->cleanBackDocument();
    QCoro::waitFor(session->switchSide(EditorSide::front));
    bridge.reportDocument(session->cleanFrontDocument());
    EXPECT_FALSE(session->isDirty());
}

// A switch needs two things from the page, and they fail differently: without a capture the old
// side stays, while a refused activateSide still moves the session. Both set the same message.
TEST_F(EditorSessionControllerTest, SwitchingSidesCapturesTheShownSideFirst)
{
    // Before ready the capture fails at the bridge and the side stays.
    QCoro::waitFor(session->switchSide(EditorSide::back));
    EXPECT_EQ(session->activeSide(), EditorSide::front);
    EXPECT_EQ(session->statusMessage(), EditorSessionController::switchFailureMessage);
    // The busy state has to end on the failing path as well as on the successful one.
    EXPECT_FALSE(session->isBusy());

    becomeReady();
    // The side already shown: nothing is sent and nothing gets busy.
    signal_testing::SignalCounter busyChanges(session.get(), &EditorSessionController::isBusyChanged);
    QCoro::waitFor(session->switchSide(EditorSide::front));
    // An empty list also rules out a capture, so asking for the shown side costs no round trip to
    // the page.
    EXPECT_TRUE(bridge.requests.isEmpty());
    EXPECT_EQ(busyChanges.count(), 0);

    // A capture that times out: the side and the selection stay.
    const EditorSelection selection{EditorTextSelection{{blockOf(EditorSide::front), 0}, {blockOf(EditorSide::front), 2},
                                                        {QStringLiteral("bold")}, {}, {QStringLiteral("paragraph")}}};
    // Reported so that its fate can be followed: a failed switch keeps it, and a successful one
    // drops it, since it points into a block of the front.
    bridge.reportSelection(selection);
    bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
    QCoro::waitFor(session->switchSide(EditorSide::back));
    EXPECT_EQ(session->activeSide(), EditorSide::front);
    EXPECT_EQ(session->selection(), selection);
    EXPECT_EQ(session->statusMessage(), EditorSessionController::switchFailureMessage);
    EXPECT_FALSE(session->isBusy());

    // A capture that succeeds: the flushed document belongs to the side that was shown.
    bridge.flushFailure.reset();
    // This text was never reported as an edit, so finding it in the view model proves that it came
    // from the capture. It is also what makes the session dirty at the end of this step.
    bridge.flushReply.document = CardSideDocument{{paragraphBlock("Captured", blockOf(EditorSide::front))}};
    bridge.requests.clear();
    QCoro::waitFor(session->switchSide(EditorSide::back));
    // The order matters: the capture has to be asked for while the page still shows the front, or
    // it would concern the wrong side.
    EXPECT_EQ(bridge.requests, (QStringList{"flushDocument", "activateSide back"}));
    EXPECT_EQ(viewModel->editorDocument(EditorSide::front), bridge.flushReply.document);
    EXPECT_EQ(session->activeSide(), EditorSide::back);
    EXPECT_EQ(session->selection(), std::nullopt);
    // Success also clears the message left by the failed attempt before it.
    EXPECT_EQ(session->statusMessage(), std::nullopt);
    EXPECT_TRUE(session->isDirty());

    // The page is not told: the session still moves to the requested side and says so.
    bridge.refusals = {{QStringLiteral("activateSide"), EditorBridgeError::Kind::notReady}};
    // This time the back is captured, so the reply is set anew. The previous one would write
    // "Captured" over the back.
    bridge.flushReply.document = viewModel->editorDocument(EditorSide::back);
    QCoro::waitFor(session->switchSide(EditorSide::front));
    EXPECT_EQ(session->activeSide(), EditorSide::front);
    EXPECT_EQ(session->statusMessage(), EditorSessionController::switchFailureMessage);
}

// Three saves fail before one succeeds: without a ready page, with a failed capture, and when the
// view model refuses the card. The first two set the session's message, while the refusal leaves
// the explanation to validationMessage.
TEST_F(EditorSessionControllerTest, SavingCapturesThenSavesAndMovesTheCleanState)
{
    // Before ready: the capture fails, nothing is saved.
    EXPECT_EQ(save(), false);
    EXPECT_EQ(session->statusMessage(), EditorSessionController::captureFailureMessage);
    EXPECT_TRUE(harness.storedCards().isEmpty());

    becomeReady();
    typeOnPage(QStringLiteral("Question"), blockOf(EditorSide::front));
    ASSERT_TRUE(session->isDirty());

    // A failed capture leaves isDirty as it was and saves nothing.
    bridge.flushFailure = EditorBridgeError::Kind::staleSession;
    EXPECT_EQ(save(), false);
    EXPECT_EQ(session->statusMessage(), EditorSessionController::captureFailureMessage);
    EXPECT_TRUE(session->isDirty());
    EXPECT_FALSE(session->isBusy());
    EXPECT_TRUE(harness.storedCards().isEmpty());

    // The view model refuses a card without an answer: its own text, the clean state stays.
    bridge.flushFailure.reset();
    // The reply repeats the front as it stands, so the missing answer is the only thing in the way
    // of this save.
    bridge.flushReply.document = viewModel->editorDocument(EditorSide::front);
    EXPECT_EQ(save(), false);
    // Null here also means that the capture failure shown by the previous save has been cleared.
    EXPECT_EQ(session->statusMessage(), std::nullopt);
    EXPECT_TRUE(viewModel->validationMessage());
    EXPECT_TRUE(session->isDirty());

    // The captured document is what gets saved, and it becomes the clean state.
    QCoro::waitFor(session->switchSide(EditorSide::back));
    // Set only after the switch, whose own capture still needs the front as its reply. "Answer" is
    // never reported as an edit, so the stored card can have it only from the save's capture.
    bridge.flushReply.document = CardSideDocument{{paragraphBlock("Answer", blockOf(EditorSide::back))}};
    EXPECT_EQ(save(), true);
    ASSERT_EQ(harness.storedCards().size(), 1);
    EXPECT_EQ(harness.storedCards()[0].document.back.previewText(), "Answer");
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(session->cleanBackDocument(), viewModel->editorDocument(EditorSide::back));
    EXPECT_FALSE(session->isBusy());
}

TEST_F(EditorSessionControllerTest, ASwitchGoesRightBehindACaptureThePageHasNotAnsweredYet)
{
    // The page takes the new side as it answers, so keys pressed after the click land there.
    becomeReady();
    // With the gate shut a capture stays unanswered, which lets the test look at the state between
    // a request and its answer.
    bridge.holdFlushes = true;
    bridge.requests.clear();
    bridge.flushReply.document = CardSideDocument{{paragraphBlock("Pulmonary congestion", blockOf(EditorSide::front))}};
    bool switched = false;
    // Connected and not waited for: the gate opens further down in this function, so waiting here
    // would never end.
    QCoro::connect(session->switchSide(EditorSide::back), session.get(), [&switched] { switched = true; });
    // Both requests are out although the capture has no answer yet. The page handles them in
    // order, so it captures the front before it shows the back.
    EXPECT_EQ(bridge.requests, (QStringList{"flushDocument", "activateSide back"}));
    EXPECT_EQ(session->activeSide(), EditorSide::front) << "not before the page answered";
    bridge.flushGate.open();
    settle();
    ASSERT_TRUE(switched);
    EXPECT_EQ(session->activeSide(), EditorSide::back);
    EXPECT_EQ(viewModel->editorDocument(EditorSide::front), bridge.flushReply.document);
    EXPECT_EQ(bridge.requests, (QStringList{"flushDocument", "activateSide back"})) << "the side is not sent twice";

    // A capture that fails after the switch went out: the page is sent back to the side shown.
    bridge.requests.clear();
    bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
    QCoro::connect(session->switchSide(EditorSide::front), session.get(), [] {});
    // holdFlushes is still set, so this second capture waits too and needs the gate opened again.
    bridge.flushGate.open();
    settle();
    EXPECT_EQ(bridge.requests, (QStringList{"flushDocument", "activateSide front", "activateSide back"}));
    EXPECT_EQ(session->activeSide(), EditorSide::back);
    EXPECT_EQ(session->statusMessage(), EditorSessionController::switchFailureMessage);
    EXPECT_FALSE(session->isBusy());
}

// The session judges new requests by the side the page will show once the queued switches are
// done, not by activeSide, which stays at the front until the answers come. Two switches and one
// save queue up here behind a single gate.
TEST_F(EditorSessionControllerTest, CapturesAskedForWhileOneRunsGoBehindItInOrderAndOneSaveAtATime)
{
    becomeReady();
    bridge.holdFlushes = true;
    // The same reply answers all the captures, so the test is about their order and number and not
    // about their content.
    bridge.flushReply.document = viewModel->editorDocument(EditorSide::front);
    bridge.requests.clear();
    int switches = 0;
    QCoro::connect(session->switchSide(EditorSide::back), session.get(), [&switches] { ++switches; });
    ASSERT_TRUE(session->isBusy());
    // Puts a known text on the status line while the first capture waits, so the refused save
    // further down can be seen to leave it alone.
    bridge.reportError(EditorBridgeError(EditorBridgeError::Kind::staleRevision));
    const std::optional<QString> statusBefore = session->statusMessage();

    // The side the page will show is asked for again: nothing. Back to the front: a capture and its
    // switch go out at once, behind the first.
    QCoro::waitFor(session->switchSide(EditorSide::back));
    // activeSide is still the front here, yet this is not a repeat, because the page has already
    // been told to show the back.
    QCoro::connect(session->switchSide(EditorSide::front), session.get(), [&switches] { ++switches; });
    EXPECT_EQ(bridge.requests, (QStringList{"flushDocument", "activateSide back", "flushDocument", "activateSide front"}));
    // A save behind them; a second save while it runs is refused at once, nothing sent.
    bool firstSaveDone = false;
    QCoro::connect(session->flushAndSave(), session.get(), [&firstSaveDone](bool) { firstSaveDone = true; });
    // The result comes at once although the gate is shut, which shows that the second save is
    // turned away without waiting for the first.
    EXPECT_EQ(save(), false);
    // Two switches and the first save make three captures; the refused save adds none.
    EXPECT_EQ(bridge.countOf(QStringLiteral("flushDocument")), 3);
    EXPECT_EQ(session->statusMessage(), statusBefore);
    EXPECT_EQ(session->activeSide(), EditorSide::front) << "nothing answered yet";

    bridge.flushGate.open();
    settle();
    // A second pass runs steps that were queued only while the first pass was resuming the
    // captures.
    settle();
    EXPECT_EQ(switches, 2);
    EXPECT_TRUE(firstSaveDone);
    EXPECT_EQ(session->activeSide(), EditorSide::front);
    EXPECT_FALSE(session->isBusy());
    // The empty card's save was refused by the view model, not dropped.
    EXPECT_TRUE(viewModel->validationMessage());
}

// A save that moved on and was refused gets its card back from the page, with the keys typed while
// the save ran: that report keeps the refusal's message up (those keys were typed before it could be
// read) and goes into the draft; the learner's next edit clears it, as any edit does.
TEST_F(EditorSessionControllerTest, ACardGivenBackAfterARefusedSaveKeepsItsMessageUntilTheNextEdit)
{
    becomeReady();
    const QUuid front = blockOf(EditorSide::front);
    typeOnPage(QStringLiteral("Preload"), front);
    // The reply repeats the text already typed, so the refusal comes from the empty back alone.
    bridge.flushReply = FlushedEditorDocument{CardSideDocument{{paragraphBlock(QStringLiteral("Preload"), front)}}, bridge.revision, 0, true};
    std::optional<bool> saved;
    // With true this is the save that moves on before its outcome is known, so a refusal has to be
    // followed by the restoreCapture counted below.
    QCoro::connect(session->flushAndSave(true), session.get(), [&saved](bool result) { saved = result; });
    settle();
    ASSERT_EQ(saved, false);
    // A copy taken before the page reports again, to show later that the message is unchanged and
    // not merely present.
    const std::optional<QString> refusal = viewModel->validationMessage();
    ASSERT_EQ(refusal, QStringLiteral("Add content to the back of the card."));
    EXPECT_EQ(bridge.countOf(QStringLiteral("restoreCapture")), 1);

    // Plays the page's answer to restoreCapture, with " (EDV)" typed while the save ran. It has
    // the same form and revision as the next report, so the session has to treat the first report
    // after the restore differently from the one that follows.
    bridge.reportDocument(CardSideDocument{{paragraphBlock(QStringLiteral("Preload (EDV)"), front)}}, bridge.revision);
    EXPECT_EQ(viewModel->editorDocument(EditorSide::front).plainText(), QStringLiteral("Preload (EDV)"));
    EXPECT_EQ(viewModel->validationMessage(), refusal);
    const auto draft = harness.journal->draft(viewModel->journalKey());
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->document.front.plainText(), QStringLiteral("Preload (EDV)"));

    bridge.reportDocument(CardSideDocument{{paragraphBlock(QStringLiteral("Preload (EDV) x"), front)}}, bridge.revision);
    EXPECT_FALSE(viewModel->validationMessage()) << "the next edit answers the message";
}

// This capture takes its answer from flushReply as a switch or a save does, but works quietly: no
// busy signal, no status and no stored card. Before readiness it sends nothing, where the other
// two would show a failure.
TEST_F(EditorSessionControllerTest, CapturingLatestChangesNeitherSavesNorReportsFailures)
{
    QCoro::waitFor(session->captureLatestChanges());
    EXPECT_TRUE(bridge.requests.isEmpty()) << "not before ready";

    becomeReady();
    bridge.flushReply.document = CardSideDocument{{paragraphBlock("Later", blockOf(EditorSide::front))}};
    signal_testing::SignalCounter busyChanges(session.get(), &EditorSessionController::isBusyChanged);
    QCoro::waitFor(session->captureLatestChanges());
    EXPECT_EQ(viewModel->editorDocument(EditorSide::front), bridge.flushReply.document);
    EXPECT_TRUE(session->isDirty());
    EXPECT_EQ(busyChanges.count(), 0);
    EXPECT_TRUE(harness.storedCards().isEmpty());

    bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
    QCoro::waitFor(session->captureLatestChanges());
    // The same timeout makes a switch show its failure message; here the status line stays empty.
    EXPECT_EQ(session->statusMessage(), std::nullopt);
}

// Commands and bridge errors share one status line, where the latest outcome replaces the one
// before and a command that goes through clears it.
TEST_F(EditorSessionControllerTest, CommandsAndBridgeErrorsSetTheStatusLine)
{
    session->setTheme(QStringLiteral("dark"));
    EXPECT_EQ(session->statusMessage(), QStringLiteral("The editor is still loading."));

    becomeReady();
    session->setTheme(QStringLiteral("light"));
    EXPECT_EQ(session->statusMessage(), std::nullopt);
    // A single command means that the dark theme asked for before readiness was not kept and sent
    // later.
    ASSERT_EQ(bridge.commands.size(), 1U);
    EXPECT_EQ(bridge.commands[0], (EditorCommand{EditorCommandName::setTheme, JSONValue::string("light")}));

    bridge.refusals = {{QStringLiteral("editorCommand"), EditorBridgeError::Kind::malformedMessage}};
    session->perform({EditorCommandName::undo, std::nullopt});
    // A refused command gets its own text. The same kind of error reported by the page itself
    // reads "The editor returned an invalid message." in the table below.
    EXPECT_EQ(session->statusMessage(), QStringLiteral("The editor command could not be sent."));

    struct Case {
        EditorBridgeError error;
        const char *status;
    };
    // The two stale kinds share one sentence, and a web error passes the page's own words through
    // unchanged.
    const Case cases[] = {
        {EditorBridgeError::protocolMismatch(3), "The editor bundle and app use different protocol versions."},
        {EditorBridgeError::webError(QStringLiteral("Script failed.")), "Script failed."},
        {EditorBridgeError(EditorBridgeError::Kind::notReady), "The editor is still loading."},
        {EditorBridgeError(EditorBridgeError::Kind::malformedMessage), "The editor returned an invalid message."},
        {EditorBridgeError(EditorBridgeError::Kind::staleSession), "A stale editor update was ignored."},
        {EditorBridgeError(EditorBridgeError::Kind::staleRevision), "A stale editor update was ignored."},
        {EditorBridgeError(EditorBridgeError::Kind::flushTimedOut),
         "The editor took too long to capture the latest changes."},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.status);
        bridge.reportError(testCase.error);
        EXPECT_EQ(session->statusMessage(), QString::fromUtf8(testCase.status));
    }
}

TEST_F(EditorSessionControllerTest, SelectionGivesTheActiveMarksOfTextSelectionsOnly)
{
    EXPECT_TRUE(session->activeMarks().isEmpty());
    const QUuid block = blockOf(EditorSide::front);
    // Only the first set of marks counts as active: "code" in the second one is left out.
    bridge.reportSelection({EditorTextSelection{{block, 0}, {block, 3}, {"italic", "bold"}, {"code"}, {"paragraph"}}});
    EXPECT_EQ(session->activeMarks(), (QSet<QString>{"bold", "italic"}));
    // A QSet has no fixed order, so the property gives a sorted list. "italic" is named first in
    // the report and comes out second.
    EXPECT_EQ(session->property("activeMarks").toStringList(), (QStringList{"bold", "italic"}));
    bridge.reportSelection({EditorBlocksSelection{{block}, {"paragraph"}}});
    EXPECT_TRUE(session->activeMarks().isEmpty());
    bridge.reportSelection({EditorNodeSelection{block, std::nullopt, "image"}});
    EXPECT_TRUE(session->activeMarks().isEmpty());
}

TEST_F(EditorSessionControllerTest, MediaReportsAndTheCardEditorIgnoresPreviewsAndSelectionActions)
{
    EXPECT_FALSE(bridge.hasPreviewCallback());
    EXPECT_FALSE(bridge.hasSelectionActionCallback());
    becomeReady();

    // A pasted image lands in the view model's draft media and clears the status line.
    session->perform({EditorCommandName::undo, std::nullopt});
    // Leaves a message on the status line, so that the paste has something to clear.
    bridge.reportError(EditorBridgeError(EditorBridgeError::Kind::staleRevision));
    // A real encoded image is needed, because the paste is decoded before it is stored.
    const QByteArray png = mediatest::pngImage(3, 2);
    bridge.reportClipboardImage({QUuid::createUuid(), QStringLiteral("image/png"), QString::fromLatin1(png.toBase64()),
                                 std::nullopt});
    // The paste is decoded on a worker thread and stored once the UI thread hears back.
    const QDeadlineTimer deadline(10'000);
    // Events have to keep running while the test waits, since the worker's result is delivered
    // through this thread. After ten seconds the loop gives up and the checks below fail, so a
    // lost result does not hang the run.
    while (bridge.countOf(QStringLiteral("imageIngested")) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(session->statusMessage(), std::nullopt);
    EXPECT_EQ(viewModel->draftMediaIDs().size(), 1);
    EXPECT_EQ(bridge.countOf(QStringLiteral("imageIngested")), 1);

    // The refusal is there at once, with no worker to wait for, and it goes to the separate media
    // message that clearMediaError empties.
    bridge.reportClipboardImage({QUuid::createUuid(), QStringLiteral("text/plain"), QStringLiteral("aGk="), std::nullopt});
    EXPECT_EQ(session->mediaErrorMessage(), EditorMediaCoordinator::notAnImageText());
    session->clearMediaError();
    EXPECT_EQ(session->mediaErrorMessage(), std::nullopt);
}

TEST_F(EditorSessionControllerTest, RestoringADraftMakesItTheCleanStateAndShowsItsFront)
{
    const QUuid draftFront = QUuid::createUuid();
    {
        // An earlier editor of the same new card that was closed without saving.
        auto earlier = harness.newCardEditor();
        // The change is autosaved to the harness's journal, which outlives this editor, so the
        // next editor of the same card finds it as a draft.
        earlier->editorDidChangeDocument(CardSideDocument{{paragraphBlock("Draft question", draftFront)}}, EditorSide::front);
    }
    // The session refers to the view model, so it has to go before the next line replaces that.
    session.reset();
    viewModel = harness.newCardEditor();
    // The fixture's coordinator was built on the view model just replaced, so the new session gets
    // one of its own.
    EditorMediaCoordinator draftMedia{bridge, *viewModel, std::weak_ptr<EditorMediaPicking>()};
    session = std::make_unique<EditorSessionController>(*viewModel, bridge, draftMedia);
    ASSERT_TRUE(viewModel->recoverableDraft());
    becomeReady();
    // Restoring is meant to show the front, which can only be seen if the back is shown
    // beforehand.
    QCoro::waitFor(session->switchSide(EditorSide::back));
    ASSERT_EQ(session->activeSide(), EditorSide::back);
    bridge.reportError(EditorBridgeError(EditorBridgeError::Kind::staleRevision));
    bridge.requests.clear();

    session->restoreDraft();
    EXPECT_FALSE(viewModel->recoverableDraft());
    // The restored text differs from an empty new card, yet nothing counts as unsaved, because the
    // draft itself is now the state compared with.
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(session->activeSide(), EditorSide::front);
    EXPECT_EQ(session->statusMessage(), std::nullopt);
    EXPECT_EQ(session->cleanFrontDocument(), viewModel->editorDocument(EditorSide::front));
    // A restore seeds the page with the same three requests as a ready report.
    EXPECT_EQ(bridge.requests, (QStringList{"initializeSide front", "initializeSide back", "activateSide front"}));
    ASSERT_FALSE(bridge.seededSides.empty());
    EXPECT_EQ(bridge.seededSides[0].document.previewText(), "Draft question");

    // Discarding drops the journal's entry and the offer, touching nothing on the page.
    ASSERT_TRUE(harness.journal->draft(viewModel->journalKey()));
    bridge.requests.clear();
    session->discardDraft();
    // The entry was still there after the restore, so it is discardDraft that removes it.
    EXPECT_FALSE(harness.journal->draft(viewModel->journalKey()));
    EXPECT_TRUE(bridge.requests.isEmpty());
    session.reset(); // before draftMedia, which it points at
}

TEST_F(EditorSessionControllerTest, ADraftRestoredOverAProposalAnnouncesTheReplacedSeedOnly)
{
    const CardEditorSeed proposal{QUuid::createUuid(), CardType::basic,
                                  cardeditortest::sides({paragraphBlock("Proposed")}, {}), {}};
    struct Case {
        const char *name;
        bool withProposal;
        bool withDraft;
        bool announced;
    };
    const Case cases[] = {
        {"draft over a proposal", true, true, true},
        {"draft without a proposal", false, true, false},
        {"proposal without a draft", true, false, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        session.reset();
        // Each case gets its own journal, or the draft of one case would turn up as recoverable in
        // the case without one.
        CardEditorHarness fresh;
        if (testCase.withDraft) {
            // An earlier editor of a new card in the same deck, closed without saving.
            fresh.newCardEditor()->editorDidChangeDocument(cardSessionSide(QStringLiteral("Draft")), EditorSide::front);
        }
        viewModel = testCase.withProposal ? fresh.newCardEditor({proposal}) : fresh.newCardEditor();
        EditorMediaCoordinator caseMedia{bridge, *viewModel, std::weak_ptr<EditorMediaPicking>()};
        session = std::make_unique<EditorSessionController>(*viewModel, bridge, caseMedia);
        std::vector<QUuid> replaced;
        QObject::connect(session.get(), &EditorSessionController::seedReplaced,
                         [&replaced](const QUuid &seedID) { replaced.push_back(seedID); });
        becomeReady();
        // These two checks confirm that the case was set up as its row says before the result is
        // judged.
        ASSERT_EQ(viewModel->recoverableDraft().has_value(), testCase.withDraft);
        ASSERT_EQ(viewModel->currentSeed().has_value(), testCase.withProposal);

        // Also called in the case without a draft, where there is nothing to restore and so
        // nothing may be announced.
        session->restoreDraft();
        EXPECT_EQ(replaced, testCase.announced ? std::vector<QUuid>{proposal.id} : std::vector<QUuid>{});
        if (testCase.withProposal) {
            // The proposal stays current: it is its source block that no longer holds.
            ASSERT_TRUE(viewModel->currentSeed());
            EXPECT_EQ(viewModel->currentSeed()->id, proposal.id);
        }
        session.reset(); // before caseMedia, which it points at
        // The fixture's pointer outlives the loop body but this case's harness does not, so the
        // view model is released while the harness still exists.
        viewModel.reset();
    }
}

TEST_F(EditorSessionControllerTest, ProposalsResetTheEditorToTheNextSeed)
{
    CardEditorSeed first{QUuid::createUuid(), CardType::basic, cardeditortest::sides({paragraphBlock("One")}, {}), {}};
    CardEditorSeed second{QUuid::createUuid(), CardType::basic, cardeditortest::sides({paragraphBlock("Two")}, {}), {}};
    session.reset();
    viewModel = harness.newCardEditor({first, second});
    EditorMediaCoordinator seedMedia{bridge, *viewModel, std::weak_ptr<EditorMediaPicking>()};
    session = std::make_unique<EditorSessionController>(*viewModel, bridge, seedMedia);
    becomeReady();
    // Makes the session dirty, so that the skip can be seen to drop the edit and start clean from
    // the next seed.
    typeOnPage(QStringLiteral("One, edited"), blockOf(EditorSide::front));
    ASSERT_TRUE(session->isDirty());

    session->skipProposal();
    EXPECT_FALSE(session->isDirty());
    ASSERT_FALSE(bridge.seededSides.empty());
    // The front is seeded first, so entry 0 is the front of the second proposal.
    EXPECT_EQ(bridge.seededSides[0].document.previewText(), "Two");
    EXPECT_EQ(session->cleanFrontDocument().previewText(), "Two");

    bridge.seededSides.clear();
    // The second proposal was the last one, so this step leaves no current seed, yet the page
    // still has to be seeded with the card that follows.
    session->startNextProposal();
    ASSERT_FALSE(bridge.seededSides.empty());
    EXPECT_EQ(bridge.seededSides[0].document, viewModel->editorDocument(EditorSide::front));
    EXPECT_FALSE(viewModel->currentSeed());
    // Released here because seedMedia is a local of this test and would otherwise be destroyed
    // before the session.
    session.reset();
}

TEST_F(EditorSessionControllerTest, DraftMediaGoesAtTheNextTurnAndNotAtAllOnceTheViewModelIsGone)
{
    const QByteArray png = mediatest::pngImage(2, 2);
    const std::optional<QUuid> image = viewModel->importImage(png);
    ASSERT_TRUE(image);
    session->discardDraftMedia();
    // The removal is only queued by the call, so the image is still counted until events run.
    EXPECT_EQ(viewModel->draftMediaIDs().size(), 1) << "not before the closing sheet's own work";
    settle();
    EXPECT_TRUE(viewModel->draftMediaIDs().isEmpty());

    ASSERT_TRUE(viewModel->importImage(png));
    // Leaves a removal queued while the session and then the view model are released, so it has to
    // notice that its target is gone when its turn comes.
    session->discardDraftMedia();
    session.reset();
    viewModel.reset();
    settle(); // nothing runs against the released view model
}

TEST_F(EditorSessionControllerTest, CallbacksOfAReleasedSessionDoNothing)
{
    // The bridge lives on and can still deliver reports, so callbacks registered by the session
    // have to find out that it no longer exists.
    session.reset();
    bridge.reportReady(900);
    bridge.reportDocument(cardSessionSide(QStringLiteral("After")));
    bridge.reportError(EditorBridgeError(EditorBridgeError::Kind::notReady));
    // A ready report seeds a live session's page, so an empty list shows that this one reached
    // nobody.
    EXPECT_TRUE(bridge.requests.isEmpty());
    EXPECT_NE(viewModel->editorDocument(EditorSide::front).previewText(), "After");
}

// The save is suspended at its capture when the session goes away. Once the gate opens it has to
// end with false, without handing the reply to the view model or storing a card.
TEST_F(EditorSessionControllerTest, ASessionReleasedDuringACaptureIsLeftAlone)
{
    becomeReady();
    bridge.holdFlushes = true;
    bridge.flushReply.document = cardSessionSide(QStringLiteral("Too late"));
    std::optional<bool> saved;
    // The task is kept in a local, so the suspended save outlives the session and its result can
    // still be read afterwards.
    QCoro::Task<bool> saving = session->flushAndSave();
    session.reset();
    bridge.flushGate.open();
    settle();
    // The view model serves as the context object, because the session used for this in other
    // tests no longer exists.
    QCoro::connect(std::move(saving), viewModel.get(), [&saved](bool result) { saved = result; });
    settle();
    EXPECT_EQ(saved, false);
    EXPECT_NE(viewModel->editorDocument(EditorSide::front).previewText(), "Too late");
    EXPECT_TRUE(harness.storedCards().isEmpty());
}

// The lookup does not keep its owner alive: the same ID that gives data before the owner is
// released gives nothing after it.
TEST(EditorDocumentOwnerImageData, AnswersWhileTheOwnerLivesAndNothingAfter)
{
    CardEditorHarness harness;
    auto owner = harness.newCardEditor();
    const QByteArray png = mediatest::pngImage(2, 3);
    const std::optional<QUuid> stored = owner->importImage(png);
    ASSERT_TRUE(stored);
    const EditorImageData imageData = weakEditorImageData(*owner);
    EXPECT_TRUE(imageData(*stored).has_value());
    EXPECT_EQ(imageData(QUuid::createUuid()), std::nullopt) << "an attachment the store does not have";
    owner.reset();
    EXPECT_EQ(imageData(*stored), std::nullopt);
}

// Every boundary is turned into its text and back, and the collected list fixes names, number and
// order, so adding, renaming or moving one fails here.
TEST(EditorFlushBoundaryValues, RawValuesRoundTripAndNothingElseIsABoundary)
{
    QStringList names;
    for (const EditorFlushBoundary boundary : allCases<EditorFlushBoundary>()) {
        names.append(rawValue(boundary));
        EXPECT_EQ(editorFlushBoundaryFromRawValue(rawValue(boundary)), boundary);
    }
    EXPECT_EQ(names, (QStringList{"save", "close", "switchDocument"}));
    // Near misses show that the match is exact: a capital letter, a shortened name and a trailing
    // space are all turned down, as is empty text.
    for (const char *other : {"", "Save", "switch", "switchDocument "})
        EXPECT_EQ(editorFlushBoundaryFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace
} // namespace tavrel
