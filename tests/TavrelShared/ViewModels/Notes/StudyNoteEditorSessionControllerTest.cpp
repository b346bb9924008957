/*
 * Runs a StudyNoteEditorSessionController over a real view model, an in-memory store and a bridge
 * that records what would go to the editor page. Tests play the page by reporting ready, documents
 * and selections through the bridge, then check the stored note and the recorded requests. They
 * play another writer by changing the repository directly; the session handles that later, from
 * the event loop, which is why such tests call settle() before looking. A session counts as live
 * in the registry from its construction until it is closed or destroyed. Most tests first call
 * becomeReady(), because an unready page is not asked for its content.
 */
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"

#include "CardContent/ImageStorage.h"
#include "Editor/EditorMediaCoordinator.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"
#include "RecordingEditorBridge.h"
#include "SignalCounter.h"
#include "StudyNoteFixtures.h"
#include "TestValues.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace tavrel {
namespace {

using testing_support::RecordingEditorBridge;

class NoteSessionTestDirectory final : public StudyNoteLinkDirectory {
public:
    // Public and read when asked for, so a test can add decks after the editor has been opened.
    QList<StudyNoteLinkTarget> decks;
    QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    QList<StudyNoteLinkTarget> deckTargets() const override { return decks; }
};

// One open note's editor: the real view model over the in-memory note store and media store, a
// recording bridge, the media coordinator and the session, registered in a registry of the test's own.
struct NoteEditorParts {
    std::unique_ptr<StudyNoteEditorViewModel> viewModel;
    // On the heap: the media coordinator and the session keep referring to it as the parts move.
    std::unique_ptr<RecordingEditorBridge> bridge = std::make_unique<RecordingEditorBridge>();
    std::unique_ptr<EditorMediaCoordinator> media;
    // Declared last and so destroyed first, while the view model, bridge and media coordinator it
    // refers to still exist.
    std::unique_ptr<StudyNoteEditorSessionController> session;
};

// The order of the members matters: parts is filled by open(), which already uses the ids, stores,
// directory and registry, so these must stay above it. It also means that the registry outlives
// the session in parts.
struct StudyNoteEditorSessionControllerTest : ::testing::Test {
    // The clocks handed out read this member through the fixture on each call, so assigning to it
    // moves time for the stores and the view model alike.
    QDateTime now = testing::kReferenceNow;
    std::shared_ptr<InMemoryStudyNoteRepository> repository = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    std::shared_ptr<LocalMediaStore> mediaStore = std::make_shared<LocalMediaStore>(
        images, std::make_unique<mediatest::ControlledIndex>(), [this] { return now; });
    std::shared_ptr<NoteSessionTestDirectory> directory = std::make_shared<NoteSessionTestDirectory>();
    StudyNoteEditorSessionRegistry registry;
    QUuid noteID = testing::idOf(700);
    QUuid titleBlock = testing::idOf(701);
    QUuid bodyBlock = testing::idOf(702);
    NoteEditorParts parts = open(noteID);
    StudyNoteEditorViewModel &viewModel = *parts.viewModel;
    RecordingEditorBridge &bridge = *parts.bridge;
    // These three references point to the objects on the heap, not into parts. After
    // parts.session.reset() this one must no longer be used, and tests that reset it go on with
    // the parts of a newly opened editor.
    StudyNoteEditorSessionController &session = *parts.session;

    // The standard note is stored only if the id is unknown. Opening a note again therefore shows
    // what an earlier session wrote, and a test can store a document of its own first.
    NoteEditorParts open(const QUuid &id, double viewportOffset = 0)
    {
        if (!repository->document(id))
            repository->putDocument(testing::studyNoteDocument(
                id, {testing::headingBlock(titleBlock, 1, "Cell biology"), testing::paragraphBlock(bodyBlock, "Cells divide.")}));
        NoteEditorParts opened;
        opened.viewModel = StudyNoteEditorViewModel::create(id, repository, mediaStore, directory, [this] { return now; });
        // The weak pointer is empty, so there is no media picker; the one image used below is
        // imported through the view model.
        opened.media = std::make_unique<EditorMediaCoordinator>(*opened.bridge, *opened.viewModel,
                                                                std::weak_ptr<EditorMediaPicking>());
        // Must come last, as it takes references to the three other parts.
        opened.session = std::make_unique<StudyNoteEditorSessionController>(*opened.viewModel, *opened.bridge,
                                                                            *opened.media, registry, viewportOffset);
        return opened;
    }
    // Runs before the fixture's members are destroyed, so work still queued finds its objects
    // alive.
    void TearDown() override { settle(); }

    // Handling one event may queue another, for example when a store notice starts a capture that
    // resumes later, so one turn may not be enough. The fixed number of turns keeps a held capture
    // from blocking the test.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    // Throws away what seeding the page recorded, so later counts start from zero: one seeded side
    // after this call means one reseed, not the first seed.
    void becomeReady()
    {
        bridge.reportReady();
        bridge.requests.clear();
        bridge.seededSides.clear();
        bridge.commands.clear();
    }
    // Dereferences without a check, so the fixture's note must still be in the store.
    [[nodiscard]] StudyNoteDocument stored() const { return *repository->document(noteID); }
    // Covers the whole side with its heading, so it has to be compared with the preview of a full
    // document such as editedOnPage(), not with the body text alone.
    [[nodiscard]] QString storedBodyText() const { return CardSideDocument{stored().cardBlocks()}.previewText(); }
    // What the page would show after the user typed into the body.
    [[nodiscard]] CardSideDocument editedOnPage(const QString &body) const
    {
        // The heading keeps its first text and id even when another writer has renamed it, as on a
        // page that has not heard of the change. A merge must see that this side left the heading
        // alone.
        return CardSideDocument{{testing::headingBlock(titleBlock, 1, "Cell biology"), testing::paragraphBlock(bodyBlock, body)}};
    }
    // Another writer changes the title block's text, the notice arriving during the write.
    void otherWriterRetitles(const QString &title)
    {
        // Goes to the repository and not through the view model, so the session sees it as someone
        // else's change.
        repository->applyBlockOperations(
            {StudyNoteBlockOperation::update(titleBlock, testing::headingBlock(titleBlock, 1, title), now)}, noteID);
    }
    // Meant for captures that finish inside the call. A result of nullopt would mean that the
    // capture was still waiting; tests that hold captures connect to flush() themselves.
    [[nodiscard]] std::optional<bool> flushNow()
    {
        std::optional<bool> captured;
        QCoro::connect(session.flush(), &session, [&captured](bool result) { captured = result; });
        return captured;
    }
};

// Covers both sides of the ready report: first that a capture and a command send nothing to the
// page, then the exact order of what is sent once it is ready.
TEST_F(StudyNoteEditorSessionControllerTest, ReadySeedsTheNoteAndBeforeThatNothingReachesThePage)
{
    // Before ready: a capture answers false without asking the page or touching the status line.
    bridge.reportError(EditorBridgeError(EditorBridgeError::Kind::staleRevision));
    // The reported error has put some text here, or none; saving it lets the test prove that the
    // capture left it alone without knowing the wording.
    const std::optional<QString> status = session.statusMessage();
    EXPECT_EQ(flushNow(), false);
    EXPECT_TRUE(bridge.requests.filter("flushDocument").isEmpty());
    EXPECT_EQ(session.statusMessage(), status);
    // A command, unlike a capture, does explain itself to the user when the page is not ready.
    session.perform({EditorCommandName::toggleBold, std::nullopt});
    EXPECT_EQ(session.statusMessage(), QStringLiteral("The editor is still loading."));

    bridge.requests.clear();
    // Set before the ready report, so that finding 4 in the seeded side shows that the revision is
    // taken from the bridge.
    bridge.revision = 4;
    bridge.reportReady(5000);
    EXPECT_TRUE(session.isReady());
    EXPECT_EQ(session.statusMessage(), std::nullopt) << "a note shows no load time";
    // The surface is announced before the content, so the page knows what kind of document it is
    // about to receive.
    EXPECT_EQ(bridge.requests, (QStringList{"command setSurface", "initializeSide front"}));
    ASSERT_EQ(bridge.commands.size(), 1U);
    EXPECT_EQ(bridge.commands[0].value, JSONValue::string("studyNote"));
    ASSERT_EQ(bridge.seededSides.size(), 1U);
    EXPECT_EQ(bridge.seededSides[0].document, CardSideDocument{stored().cardBlocks()});
    EXPECT_EQ(bridge.seededSides[0].revision, 4);
}

// The offset makes a full round: it is given at construction, sent to the page after seeding, and
// replaced by the one that comes back with a capture.
TEST_F(StudyNoteEditorSessionControllerTest, TheScrollOffsetIsRestoredAfterSeedingAndFollowsEveryCapture)
{
    // Offset 0 (the fixture's session) restores nothing.
    bridge.reportReady();
    EXPECT_EQ(bridge.requests.filter("restoreViewport").size(), 0);

    // Ends the first session on this note, so the one opened next is the only one left working on
    // it.
    parts.session.reset();
    NoteEditorParts scrolled = open(noteID, 120.5);
    scrolled.bridge->reportReady();
    // The restore must follow the seeding, because a page without content has nothing to scroll.
    EXPECT_EQ(scrolled.bridge->requests,
              (QStringList{"command setSurface", "initializeSide front", "command restoreViewport"}));
    EXPECT_EQ(scrolled.bridge->commands.back().value, JSONValue::number(120.5));

    scrolled.bridge->flushReply = {editedOnPage("Cells divide by mitosis."), 3, 48.25};
    bool captured = false;
    QCoro::connect(scrolled.session->flush(), scrolled.session.get(), [&captured](bool result) { captured = result; });
    EXPECT_TRUE(captured);
    // The offset in the page's reply replaces the 120.5 the session was opened with.
    EXPECT_EQ(scrolled.session->viewportOffset(), 48.25);
    EXPECT_EQ(CardSideDocument{repository->document(noteID)->cardBlocks()}.previewText(),
              editedOnPage("Cells divide by mitosis.").previewText());
}

// Actions set before ready are kept and sent with the start-up commands; afterwards a new list
// goes out at once, but just if it differs from the last one.
TEST_F(StudyNoteEditorSessionControllerTest, SelectionActionsGoOutOnceAndOnlyWhenChanged)
{
    const QList<EditorSelectionAction> actions{
        {QStringLiteral("createCard"), QStringLiteral("Create card"), QStringLiteral("Make a flashcard from the selected text")}};
    session.setSelectionActions(actions);
    EXPECT_TRUE(bridge.requests.isEmpty()) << "only stored before ready";

    bridge.reportReady();
    EXPECT_EQ(bridge.requests, (QStringList{"command setSurface", "command setSelectionActions", "initializeSide front"}));
    ASSERT_EQ(bridge.commands.size(), 2U);
    // The command's value is optional, so it is turned into a pointer that the next assertion can
    // reject before anything is dereferenced.
    const JSONValue *sent = bridge.commands[1].value ? &*bridge.commands[1].value : nullptr;
    ASSERT_TRUE(sent && sent->arrayValue());
    ASSERT_EQ(sent->arrayValue()->size(), 1U);
    EXPECT_EQ(sent->arrayValue()->front().member("id")->stringValue(), QStringLiteral("createCard"));

    bridge.requests.clear();
    session.setSelectionActions(actions);
    EXPECT_TRUE(bridge.requests.isEmpty()) << "the same actions again";
    // An empty list is a change too and must be sent, or the page would go on offering the old
    // actions.
    session.setSelectionActions({});
    EXPECT_EQ(bridge.requests, QStringList{"command setSelectionActions"});
}

TEST_F(StudyNoteEditorSessionControllerTest, EditorChangesAreWrittenAtOnce)
{
    becomeReady();
    bridge.reportDocument(editedOnPage("Cells divide by mitosis."));
    // No settle() is needed: the write happens inside the report.
    EXPECT_EQ(storedBodyText(), editedOnPage("Cells divide by mitosis.").previewText());
    EXPECT_EQ(session.statusMessage(), std::nullopt);

    // A failed write shows the view model's text and the capture reports it.
    repository->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    bridge.reportDocument(editedOnPage("Lost?"));
    EXPECT_EQ(session.statusMessage(), StudyNoteEditorViewModel::saveFailedMessage());
    // The capture brings back the page's whole document, so the reply has to hold the same text as
    // the report. Otherwise the later successful write would store something else.
    bridge.flushReply.document = editedOnPage("Lost?");
    EXPECT_EQ(flushNow(), false);
    EXPECT_EQ(session.statusMessage(), StudyNoteEditorViewModel::saveFailedMessage());
    repository->setWriteFailure(std::nullopt);
    // Failed text is not given up. The next capture writes it once the store accepts writes again,
    // and success clears the message.
    EXPECT_EQ(flushNow(), true);
    EXPECT_EQ(storedBodyText(), editedOnPage("Lost?").previewText());
    EXPECT_EQ(session.statusMessage(), std::nullopt);

    // A capture the page does not answer.
    bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
    EXPECT_EQ(flushNow(), false);
    // Two failures, two messages: this one says that the page gave no content, while the earlier
    // one says that the content could not be stored.
    EXPECT_EQ(session.statusMessage(), StudyNoteEditorSessionController::captureFailureMessage);
    // A failed capture must end the busy state as well, or the session would look occupied for
    // good.
    EXPECT_FALSE(session.isBusy());
}

// Both captures use the same page, so the second may ask for content only after the first has been
// stored.
TEST_F(StudyNoteEditorSessionControllerTest, CapturesRunOneAtATimeInTheOrderAsked)
{
    becomeReady();
    bridge.holdFlushes = true;
    bridge.flushReply.document = editedOnPage("First");
    // The number tells which capture finished and its sign whether it succeeded, so one comparison
    // checks order and result.
    std::vector<int> finished;
    QCoro::connect(session.flush(), &session, [&finished](bool result) { finished.push_back(result ? 1 : -1); });
    QCoro::connect(session.flush(), &session, [&finished](bool result) { finished.push_back(result ? 2 : -2); });
    EXPECT_EQ(bridge.countOf("flushDocument"), 1) << "the second waits for the first";
    EXPECT_TRUE(session.isBusy());

    // Opening the gate lets one held capture through. The next request is held again, which is why
    // the gate is opened a second time below.
    bridge.flushGate.open();
    settle();
    EXPECT_EQ(finished, std::vector<int>{1});
    EXPECT_EQ(bridge.countOf("flushDocument"), 2) << "asked only once the first had finished";
    EXPECT_EQ(storedBodyText(), editedOnPage("First").previewText());

    // Set while the second capture is already waiting, so finding this text in the store shows
    // that the capture used its own reply and not the first one's.
    bridge.flushReply.document = editedOnPage("Second");
    bridge.flushGate.open();
    settle();
    EXPECT_EQ(finished, (std::vector<int>{1, 2}));
    EXPECT_EQ(storedBodyText(), editedOnPage("Second").previewText());
    EXPECT_FALSE(session.isBusy());
}

// The two sides change different blocks. The other writer turns the heading into "Cell biology
// II", the page's reply has the old heading but a new body, and the merge must keep both changes.
TEST_F(StudyNoteEditorSessionControllerTest, AStoreChangeWhileReadyIsMergedThroughACaptureAndReseeds)
{
    becomeReady();
    // The page has not reported this text, so it can reach the store just through the capture the
    // merge asks for.
    bridge.flushReply.document = editedOnPage("Cells divide by mitosis.");
    signal_testing::SignalCounter changes(&session, &StudyNoteEditorSessionController::changed);
    otherWriterRetitles("Cell biology II");
    // The notice arrives in the middle of the other writer's call, so the session puts its work
    // off to the event loop instead of writing back into a store that is still busy.
    EXPECT_EQ(bridge.countOf("flushDocument"), 0) << "not during the other writer's write";
    settle();
    EXPECT_EQ(bridge.countOf("flushDocument"), 1);
    const CardSideDocument merged{stored().cardBlocks()};
    EXPECT_EQ(merged.blocks.at(0), testing::headingBlock(titleBlock, 1, "Cell biology II"));
    EXPECT_EQ(merged.blocks.at(1), testing::paragraphBlock(bodyBlock, "Cells divide by mitosis."));
    ASSERT_EQ(bridge.seededSides.size(), 1U) << "the page is shown the merge";
    EXPECT_EQ(bridge.seededSides[0].document, merged);
    // Showing the merge settles the pending reseed; left pending, it could replace what the user
    // types next.
    EXPECT_FALSE(viewModel.editorNeedsReseed());
    EXPECT_GE(changes.count(), 1);
}

// A page that is not ready cannot answer a capture, so the merge has to work with what the view
// model already holds, and the page sees the result when it is first seeded.
TEST_F(StudyNoteEditorSessionControllerTest, AStoreChangeBeforeReadyMergesWithoutACaptureAndIsShownAtReady)
{
    bridge.reportDocument(editedOnPage("Typed before the page settled"));
    otherWriterRetitles("Renamed elsewhere");
    settle();
    EXPECT_EQ(bridge.countOf("flushDocument"), 0);
    EXPECT_EQ(stored().cardBlocks().at(0), testing::headingBlock(titleBlock, 1, "Renamed elsewhere"));

    bridge.reportReady();
    ASSERT_EQ(bridge.seededSides.size(), 1U);
    // The seed is taken from the store at the moment of the report, so it includes the new heading
    // and no extra capture is needed to catch up.
    EXPECT_EQ(bridge.seededSides[0].document, CardSideDocument{stored().cardBlocks()});
    EXPECT_EQ(bridge.countOf("flushDocument"), 0);
}

// Tags, deck links and properties are not part of the page's content, so they can be taken over
// without asking the page or replacing what it shows.
TEST_F(StudyNoteEditorSessionControllerTest, AMetadataChangeByAnotherWriterStartsNoCaptureAndIsShownAtOnce)
{
    becomeReady();
    bridge.reportDocument(editedOnPage("Typed just now"));
    signal_testing::SignalCounter changes(&session, &StudyNoteEditorSessionController::changed);
    // Another device's tags, deck link and properties, with the blocks untouched.
    StudyNote note = stored().note();
    note.linkedDeckIDs.append(testing::idOf(900));
    note.tags.append(StudyNoteTag::make(QStringLiteral("exam")));
    note.properties.course = QStringLiteral("Biology 101");
    repository->saveNote(note, std::nullopt);
    settle();
    EXPECT_EQ(bridge.countOf("flushDocument"), 0);
    EXPECT_EQ(bridge.seededSides.size(), 0U) << "the page keeps what it shows";
    // The notice has been dealt with completely; no merge is left for the next edit.
    EXPECT_FALSE(viewModel.needsStoreSync());
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(session.isDeckLinked(testing::idOf(900)));
    ASSERT_EQ(session.tags().size(), 1);
    EXPECT_EQ(session.tags()[0].normalizedName, QStringLiteral("exam"));
    EXPECT_EQ(session.properties().course, QStringLiteral("Biology 101"));
    // The other writer's save touched the note alone, so the text typed just before it must still
    // be there.
    EXPECT_EQ(storedBodyText(), editedOnPage("Typed just now").previewText());

    // The next edit here starts from the other writer's metadata and keeps it.
    session.addTag(QStringLiteral("cells"));
    // Two tags means "exam" from the other writer and "cells" from here. Had the session saved
    // from its older metadata, "exam", the deck link and the course would all have been lost.
    ASSERT_EQ(stored().note().tags.size(), 2);
    EXPECT_TRUE(stored().note().linkedDeckIDs.contains(testing::idOf(900)));
    EXPECT_EQ(stored().note().properties.course, QStringLiteral("Biology 101"));

    // A store notice that changed nothing announces nothing.
    const int announced = changes.count();
    // Saving the note exactly as stored still triggers a notice, but comparing finds no
    // difference, so listeners are not bothered.
    repository->saveNote(stored().note(), std::nullopt);
    settle();
    EXPECT_EQ(changes.count(), announced);
}

// The blocks signal follows successful writes, not reports: a new text counts once, the same text
// again or a failed write not at all.
TEST_F(StudyNoteEditorSessionControllerTest, EveryWrittenEditorChangeAnnouncesTheBlocks)
{
    becomeReady();
    signal_testing::SignalCounter blocks(&session, &StudyNoteEditorSessionController::blocksChanged);
    // The body, not the title: no title change carries the news.
    bridge.reportDocument(editedOnPage("Cells divide by mitosis."));
    EXPECT_EQ(blocks.count(), 1);
    bridge.reportDocument(editedOnPage("Cells divide by mitosis."));
    EXPECT_EQ(blocks.count(), 1) << "an unchanged report writes nothing";
    repository->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    bridge.reportDocument(editedOnPage("Not written"));
    EXPECT_EQ(blocks.count(), 1) << "a failed write changed nothing stored";
}

TEST_F(StudyNoteEditorSessionControllerTest, FlushAllCapturesTheReadySessionsOnly)
{
    // Given its own document before open(), which would otherwise store the standard note under
    // this id and use the same block ids twice.
    QUuid otherNote = testing::idOf(710);
    repository->putDocument(testing::studyNoteDocument(otherNote, {testing::paragraphBlock(testing::idOf(711), "Other")}));
    NoteEditorParts other = open(otherNote);
    EXPECT_TRUE(registry.hasLiveSessions());

    becomeReady();
    bridge.flushReply.document = editedOnPage("Kept at quit");
    std::optional<bool> saved;
    QCoro::connect(registry.flushAll(), &session, [&saved](bool allSaved) { saved = allSaved; });
    settle();
    // A skipped page does not count as a failure, so quitting is not held up by an editor that
    // never finished loading.
    EXPECT_EQ(saved, std::optional<bool>(true));
    EXPECT_EQ(bridge.countOf("flushDocument"), 1);
    EXPECT_EQ(other.bridge->countOf("flushDocument"), 0) << "a page that is not ready is skipped";
    EXPECT_EQ(storedBodyText(), editedOnPage("Kept at quit").previewText());

    // A capture that fails makes the whole flush report failure, after the other sessions had their turn.
    other.bridge->reportReady();
    bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
    // Cleared so that the true from the first run cannot pass for the answer of the second.
    saved.reset();
    QCoro::connect(registry.flushAll(), &session, [&saved](bool allSaved) { saved = allSaved; });
    settle();
    EXPECT_EQ(saved, std::optional<bool>(false));
    EXPECT_EQ(other.bridge->countOf("flushDocument"), 1);
    // The failure would otherwise stay in force for the capture made when the session closes.
    bridge.flushFailure.reset();

    // Closing leaves the registry; with no live session flushAll has nothing to wait for.
    QCoro::waitFor(other.session->close());
    QCoro::waitFor(session.close());
    EXPECT_FALSE(registry.hasLiveSessions());
    StudyNoteEditorSessionRegistry empty;
    std::optional<bool> emptySaved;
    QCoro::connect(empty.flushAll(), &session, [&emptySaved](bool allSaved) { emptySaved = allSaved; });
    // Read without settle(), so the answer has to arrive inside the call.
    EXPECT_EQ(emptySaved, std::optional<bool>(true));
}

TEST_F(StudyNoteEditorSessionControllerTest, ClosingCapturesLastLeavesTheStoreAndLetsDraftImagesGo)
{
    becomeReady();
    // The image is imported but appears in no block of the final document. It is held as a draft
    // for as long as the editor is open.
    const std::optional<QUuid> image = viewModel.importImage(mediatest::pngImage(2, 2));
    ASSERT_TRUE(image);
    bridge.flushReply.document = editedOnPage("Last words");
    // waitFor keeps the event loop running until closing is complete, so the last text is stored
    // before the next line reads it.
    QCoro::waitFor(session.close());
    EXPECT_EQ(storedBodyText(), editedOnPage("Last words").previewText());
    EXPECT_FALSE(viewModel.onStoreChanged());
    EXPECT_TRUE(viewModel.draftMediaIDs().isEmpty());
    EXPECT_FALSE(registry.hasLiveSessions());

    // A capture failure at close does not stop it.
    parts.session.reset();
    NoteEditorParts again = open(noteID);
    // This page was never reported ready, so its capture answers false. Closing must still finish
    // and take the session out of the registry.
    QCoro::waitFor(again.session->close());
    EXPECT_FALSE(registry.hasLiveSessions());
}

TEST_F(StudyNoteEditorSessionControllerTest, ASessionDroppedWithoutClosingLeavesAGoneEntry)
{
    parts.session.reset();
    // The registry does not keep a session alive, and an entry whose session was destroyed no
    // longer counts as live.
    EXPECT_FALSE(registry.hasLiveSessions());
    NoteEditorParts later = open(noteID);
    EXPECT_TRUE(registry.hasLiveSessions());
    // Its callbacks do nothing now.
    parts.bridge->reportReady();
    // The bridge outlives its session here and still reports. The later session has a bridge of
    // its own, so a changed text could come just from callbacks of the dropped one.
    parts.bridge->reportDocument(editedOnPage("Nobody listens"));
    EXPECT_NE(storedBodyText(), editedOnPage("Nobody listens").previewText());
}

TEST_F(StudyNoteEditorSessionControllerTest, SelectedRangesFollowTheSelectionAsReported)
{
    // Before the page has reported a selection, there is no range.
    EXPECT_EQ(session.selectedTextRange(), std::nullopt);
    struct Case {
        const char *name;
        EditorSelection selection;
        std::optional<StudyNoteTextRange> range;
    };
    // Ranges keep the anchor first even when it lies after the head, so {body 5, title 2} is not
    // swapped. Selected blocks run from offset 0 of the first block to the largest qint64 in the
    // last, which reaches its end without knowing its length. A caret, an empty block list and a
    // selected node give no range.
    const Case cases[] = {
        {"caret", {EditorTextSelection{{bodyBlock, 3}, {bodyBlock, 3}, {}, {}, {}}}, std::nullopt},
        {"forwards", {EditorTextSelection{{titleBlock, 2}, {bodyBlock, 5}, {}, {}, {}}},
         StudyNoteTextRange{titleBlock, 2, bodyBlock, 5}},
        {"anchor after head", {EditorTextSelection{{bodyBlock, 5}, {titleBlock, 2}, {}, {}, {}}},
         StudyNoteTextRange{bodyBlock, 5, titleBlock, 2}},
        {"blocks", {EditorBlocksSelection{{titleBlock, bodyBlock}, {}}},
         StudyNoteTextRange{titleBlock, 0, bodyBlock, std::numeric_limits<qint64>::max()}},
        {"no blocks", {EditorBlocksSelection{{}, {}}}, std::nullopt},
        {"node", {EditorNodeSelection{bodyBlock, std::nullopt, "image"}}, std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        bridge.reportSelection(testCase.selection);
        EXPECT_EQ(session.selectedTextRange(), testCase.range);
        if (!testCase.range) {
            EXPECT_EQ(session.selectionExcerpt(), std::nullopt);
        }
    }
    bridge.reportSelection({EditorBlocksSelection{{titleBlock, bodyBlock}, {}}});
    ASSERT_TRUE(session.selectionExcerpt());
    EXPECT_EQ(session.selectionExcerpt()->sourceBlockIDs, (QList<QUuid>{titleBlock, bodyBlock}));
    // The section of a body block includes the heading above it, so asking for the body gives both
    // blocks.
    EXPECT_EQ(session.blocksInSection(bodyBlock), (QSet<QUuid>{titleBlock, bodyBlock}));
    ASSERT_TRUE(session.sectionExcerpt(bodyBlock));
    EXPECT_EQ(session.sectionExcerpt(bodyBlock)->sourceBlockIDs, (QList<QUuid>{titleBlock, bodyBlock}));
    // An id that is not in the note gives no excerpt at all, not an empty one.
    EXPECT_EQ(session.sectionExcerpt(testing::idOf(799)), std::nullopt);
}

// Requests from the page are parked in the session until the screen fetches them. Taking one also
// clears it, so the same request is not handled twice.
TEST_F(StudyNoteEditorSessionControllerTest, PreviewsAndSelectionActionsWaitForTheScreenToTakeThem)
{
    const ImagePreviewRequest preview{testing::idOf(720), QStringLiteral("Mitosis")};
    bridge.reportPreviewImage(preview);
    bridge.reportSelectionAction({QStringLiteral("createCard")});
    EXPECT_EQ(session.takeImagePreviewRequest(), preview);
    EXPECT_EQ(session.imagePreviewRequest(), std::nullopt);
    EXPECT_EQ(session.takeSelectionActionRequest(), EditorSelectionActionRequest{QStringLiteral("createCard")});
    EXPECT_EQ(session.selectionActionRequest(), std::nullopt);
    // An image the store does not know gives nullopt.
    EXPECT_EQ(session.imageData(testing::idOf(721)), std::nullopt);
}

// Compares the saved timestamp as well as the content, because saving an unchanged note would
// alter nothing but that time.
TEST_F(StudyNoteEditorSessionControllerTest, TagsAndLinkedDecksSaveOnlyRealChanges)
{
    signal_testing::SignalCounter changes(&session, &StudyNoteEditorSessionController::changed);
    session.addTag(QStringLiteral("Biology"));
    ASSERT_EQ(stored().note().tags.size(), 1);
    const QDateTime firstSave = stored().note().metadataUpdatedAt;

    // Time moves on by a minute, so that any needless save would show up as a different timestamp.
    now = now.addSecs(60);
    // A leading #, surrounding spaces and upper or lower case do not make a new tag: all three
    // spellings are the existing "Biology".
    for (const char *same : {"#biology", "  BIOLOGY ", "#Biology"}) {
        session.addTag(QString::fromLatin1(same));
        EXPECT_EQ(stored().note().tags.size(), 1) << same;
    }
    EXPECT_EQ(stored().note().metadataUpdatedAt, firstSave) << "nothing saved";
    // One signal for the tag that was added and one for each of the three repeats: a repeat is
    // still announced although nothing is saved.
    EXPECT_EQ(changes.count(), 4);

    const QUuid deck = testing::idOf(901);
    // Filled in after the editor was opened, so the deck's name must be looked up in the directory
    // when the targets are asked for.
    directory->decks = {{deck, QStringLiteral("Biology deck")}};
    session.toggleLinkedDeck(deck);
    EXPECT_TRUE(session.isDeckLinked(deck));
    EXPECT_EQ(session.linkedDeckTargets(), (QList<StudyNoteLinkTarget>{{deck, QStringLiteral("Biology deck")}}));
    now = now.addSecs(60);
    session.toggleLinkedDeck(deck);
    EXPECT_FALSE(session.isDeckLinked(deck));
    EXPECT_TRUE(stored().note().linkedDeckIDs.isEmpty());
    // The clock moved between the two toggles, so equality with the current time shows that
    // unlinking was saved and did not just change memory.
    EXPECT_EQ(stored().note().metadataUpdatedAt, now) << "the second toggle saved too";
}

TEST_F(StudyNoteEditorSessionControllerTest, RenamingReseedsThePageWithTheRenamedNote)
{
    becomeReady();
    const std::optional<int> rewritten = session.rename(QStringLiteral("Cell division"));
    // Zero is a successful answer and must not be read as failure, which is reported as nullopt.
    EXPECT_EQ(rewritten, 0);
    EXPECT_EQ(session.title(), QStringLiteral("Cell division"));
    ASSERT_EQ(bridge.seededSides.size(), 1U);
    // The first block is wrapped in a document of its own so that its text can be read without the
    // body.
    EXPECT_EQ(CardSideDocument{{bridge.seededSides[0].document.blocks.at(0)}}.previewText(), QStringLiteral("Cell division"));
    EXPECT_FALSE(viewModel.editorNeedsReseed());
}

// When the store refuses the write, the old title has to stand and the page must not be reseeded,
// since that could discard what it is showing.
TEST_F(StudyNoteEditorSessionControllerTest, AFailedRenameAnswersNoCountAndLeavesThePageAsItIs)
{
    becomeReady();
    repository->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    signal_testing::SignalCounter changes(&session, &StudyNoteEditorSessionController::changed);
    EXPECT_EQ(session.rename(QStringLiteral("Cell division")), std::nullopt);
    EXPECT_EQ(session.title(), QStringLiteral("Cell biology"));
    EXPECT_TRUE(bridge.seededSides.empty()) << "what the page shows is kept";
    EXPECT_EQ(viewModel.statusMessage(), StudyNoteEditorViewModel::saveFailedMessage());
    // The change is announced even though the rename failed, so that a screen listening to the
    // session can show the message.
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace tavrel
