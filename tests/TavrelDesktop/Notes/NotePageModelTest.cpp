/*
 * Checks the note page's status texts as plain functions, then drives the page model over the
 * in-memory library without a window. A test stores a note, opens a model on it through the page
 * services, types or selects in the library's last editor page, and reads the outcome from the
 * model, its signals and the stores. Saves and captures finish as the event loop turns, so a check
 * before notePageSettle() sees the state in between and a check after it sees the result. A second
 * fixture makes the services again with a spare editor page kept, and follows who took which page
 * by counting the pages made.
 */
#include "Deck/RichCardEditorHost.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"

#include "LibraryViewModelFixtures.h"
#include "NotePageFixture.h"
#include "TestValues.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavrel::notepagetest {
namespace {

// The note id is fixed because the text functions are judged by the blocks alone.
StudyNoteDocument notePageDocumentOf(const QList<CardBlock> &blocks)
{
    return testing::studyNoteDocument(testing::idOf(900), blocks);
}

// Without alternative text the block still has words to count: the attachment id takes the place
// of the text.
CardBlock notePageImageBlock(const std::optional<QString> &altText)
{
    return CardBlock{QUuid::createUuid(),
                     BlockKind::image(ImageBlock{testing::idOf(901), std::nullopt, altText, BlockAlignment::center,
                                                 std::nullopt})};
}

// Work run in one turn can queue more for the next, so a single turn is not enough. The turns do
// not wait: anything that needs longer than five of them is still pending on return.
void notePageSettle()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

TEST(NotePageTexts, WordsAreRunsBetweenWhiteSpaceOverEveryBlock)
{
    // `why` is printed when the case fails, as the blocks alone would not tell which row it was.
    struct Case {
        QList<CardBlock> blocks;
        int words;
        const char *why;
    };
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Words are split at white space alone, so punctuation standing by itself counts: "Water —
    // moves" gives Water, the dash and moves. The heading row adds two words to the one unbroken
    // run "E=mc^2" for 3, and an image with "A mitochondrion" adds two words to its marker, also
    // 3.
    const Case cases[] = {
        {{}, 0, "no block"},
        {{testing::paragraphBlock(a, QString())}, 0, "an empty paragraph"},
        {{testing::paragraphBlock(a, QStringLiteral("Osmosis"))}, 1, "one word"},
        {{testing::paragraphBlock(a, QStringLiteral("  Cells \t divide\n\nslowly  "))}, 3, "spaces, tabs, breaks"},
        {{testing::paragraphBlock(a, QStringLiteral("Water — moves"))}, 3, "a dash alone is a word"},
        {{testing::paragraphBlock(a, QStringLiteral("end")), testing::paragraphBlock(b, QStringLiteral("start"))}, 2,
         "blocks are joined with a space"},
        {{testing::headingBlock(a, 2, QStringLiteral("Cell cycle")), testing::formulaBlock(b, QStringLiteral("E=mc^2"))}, 3,
         "a formula block counts its source"},
        {{notePageImageBlock(QStringLiteral("A mitochondrion"))}, 3, "the image marker and its words"},
        {{notePageImageBlock(std::nullopt)}, 2, "the marker and the attachment id"},
    };
    // An expectation that does not stop the test lets the remaining rows run after one fails.
    for (const Case &each : cases)
        EXPECT_EQ(NotePageTexts::wordCount(notePageDocumentOf(each.blocks)), each.words) << each.why;
}

TEST(NotePageTexts, StatusTextCountsWordsAndWritesTheEditTimeInline)
{
    // The current time, the zone and the locale are all passed in, so the expected strings hold on
    // a machine with other settings.
    const QTimeZone zone = QTimeZone::utc();
    const NoteDateContext dates{QDateTime(QDate(2026, 3, 18), QTime(14, 30), zone), zone,
                                QLocale(QLocale::English, QLocale::UnitedStates)};
    // One minute before the current time of 14:30, on the same calendar day, hence "today".
    const QDateTime earlier(QDate(2026, 3, 18), QTime(14, 29), zone);
    EXPECT_EQ(NotePageTexts::statusText(2, earlier, dates), QStringLiteral("2 words · Edited today at 2:29 PM"));
    EXPECT_EQ(NotePageTexts::statusText(1, earlier, dates), QStringLiteral("1 word · Edited today at 2:29 PM"));
    EXPECT_EQ(NotePageTexts::statusText(0, earlier, dates), QStringLiteral("0 words · Edited today at 2:29 PM"));
    // 18:05 on the 17th is only 20 hours and 25 minutes before the current time, yet it reads
    // "yesterday": the calendar day decides, not a span of 24 hours. The count is written without
    // a thousands separator.
    EXPECT_EQ(NotePageTexts::statusText(1250, QDateTime(QDate(2026, 3, 17), QTime(18, 5), zone), dates),
              QStringLiteral("1250 words · Edited yesterday at 6:05 PM"));
    // The creation text carries the date without a time, and names the year even when it is the
    // current one.
    EXPECT_EQ(NotePageTexts::createdText(QDateTime(QDate(2026, 3, 1), QTime(8, 0), zone), dates),
              QStringLiteral("Created Mar 1, 2026"));
}

// The limit lies between 39 and 40 characters, and a second block ends the nearly empty state
// whatever the blocks hold: two empty paragraphs have no characters at all and still do not
// qualify.
TEST(NotePageTexts, NearlyEmptyIsOneShortBlockOrNone)
{
    struct Case {
        QList<CardBlock> blocks;
        bool nearlyEmpty;
        const char *why;
    };
    const QUuid a = QUuid::createUuid();
    // One flag is a single visible character made of two code points, each taking two UTF-16
    // units. Thirty-nine of them have a QString size of 39 × 4 = 156, so counting units would put
    // the row over the limit.
    const QString flag = QStringLiteral("🇩🇪");
    const Case cases[] = {
        {{}, true, "no block"},
        {{testing::paragraphBlock(a, QString(39, QLatin1Char('x')))}, true, "39 characters"},
        {{testing::paragraphBlock(a, QString(40, QLatin1Char('x')))}, false, "40 characters"},
        {{testing::paragraphBlock(a, flag.repeated(39))}, true, "39 flags are 39 characters, not 156 units"},
        {{testing::paragraphBlock(a, QString()), testing::paragraphBlock(QUuid::createUuid(), QString())}, false,
         "a second block"},
    };
    for (const Case &each : cases)
        EXPECT_EQ(NotePageTexts::isNearlyEmpty(notePageDocumentOf(each.blocks)), each.nearlyEmpty) << each.why;
}

// Zero and one have sentences of their own; from there the number is written in digits, again
// without a separator.
TEST(NotePageTexts, RenameReports)
{
    EXPECT_EQ(NotePageTexts::renameReport(0), QStringLiteral("No other note linked to the old name."));
    EXPECT_EQ(NotePageTexts::renameReport(1), QStringLiteral("One other note was updated."));
    EXPECT_EQ(NotePageTexts::renameReport(3), QStringLiteral("3 other notes were updated."));
    EXPECT_EQ(NotePageTexts::renameReport(1250), QStringLiteral("1250 other notes were updated."));
}

// The page model over the library, without a QML page.
struct NotePageModelTest : ::testing::Test {
    NotePageLibrary library;
    QUuid noteID = QUuid::createUuid();
    // Declared after the library, so it is destroyed before it: whatever this object owns goes
    // while the services and stores still exist.
    QObject page;
    // A plain pointer that open() or the test itself fills; a test that deletes the model must not
    // use it afterwards.
    NotePageModel *model = nullptr;

    // The note is stored before the page is opened, so that the model finds it. On return the
    // editor page has announced itself and the model is ready, which is where most of these tests
    // begin.
    void open(const QStringList &paragraphs)
    {
        library.putNote(noteID, paragraphs);
        model = library.services->openPage(uuidUpperText(noteID), 0, &page);
        ASSERT_NE(model, nullptr);
        model->appear();
        notePageSettle();
        ASSERT_TRUE(model->isReady());
    }
    // Turns the loop while the model and the library are still alive, so that work a test left
    // queued does not run into their destruction.
    void TearDown() override { notePageSettle(); }
};

TEST_F(NotePageModelTest, TheEditorGetsOneCreateCardActionAndATransparentView)
{
    // The flag is read when a page is made, so it has to be set before openPage(). This test
    // cannot use open(), which expects the model to become ready by itself.
    library.pagesAnnounceThemselves = false;
    library.putNote(noteID, {QStringLiteral("Osmosis")});
    model = library.services->openPage(uuidUpperText(noteID), 0, &page);
    ASSERT_NE(model, nullptr);
    // The session knows its actions before the editor has announced itself; the page receives them
    // as a command later.
    const QList<EditorSelectionAction> actions = model->session()->selectionActions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0], (EditorSelectionAction{QStringLiteral("createCard"), QStringLiteral("Create card"),
                                                 QStringLiteral("Make a flashcard from the selected text")}));
    EXPECT_EQ(model->host()->webView()->property("backgroundColor").value<QColor>(), QColor(Qt::transparent));
    EXPECT_FALSE(model->isReady());
    EXPECT_FALSE(model->showsHints()) << "no hints before the editor is ready";
    // No loop turn follows: the announcement reaches the model within the call, and the hints show
    // at once.
    library.lastPage->announce();
    EXPECT_TRUE(model->showsHints());
    // The page keeps every command it was sent, so a size of one also rules out a repeated
    // command.
    EXPECT_TRUE(library.lastPage->commands.filter(QStringLiteral("setSelectionActions")).size() == 1);
}

TEST_F(NotePageModelTest, AFailedCaptureComposesNothingAndSaysWhy)
{
    open({QStringLiteral("Osmosis: movement of water")});
    // With a deck to put cards in, a missing composition cannot be blamed on an empty library.
    library.addDeck(QStringLiteral("Biology"));
    QSignalSpy composed(model, &NotePageModel::composeRequested);
    // Set after open(), so that the note is stored and shown before writes begin to fail.
    library.notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    // The new text exists in the editor page alone, so createCard() has something to capture and
    // store before it may compose. That store fails, and the failure must reach the card notice
    // instead of a composition made from older text.
    library.lastPage->typeUnreported(CardSideDocument{{testing::paragraphBlock(QUuid::createUuid(), QStringLiteral("New"))}});
    model->createCard(QStringLiteral("basic"));
    notePageSettle();
    EXPECT_EQ(composed.count(), 0);
    EXPECT_EQ(model->cardNotice(), StudyNoteEditorViewModel::saveFailedMessage());
    EXPECT_FALSE(model->isComposing()) << "the next try is allowed";
}

TEST_F(NotePageModelTest, OneCompositionAtATimeUntilItsEditorCloses)
{
    open({QStringLiteral("Osmosis: movement of water")});
    library.addDeck(QStringLiteral("Biology"));
    QSignalSpy composed(model, &NotePageModel::composeRequested);
    // Both calls come before the loop turns, so the second arrives while the first is still
    // capturing. The guard therefore has to be set when a composition is asked for, not when its
    // request goes out.
    model->createCard(QStringLiteral("basic"));
    model->createCard(QStringLiteral("cloze"));
    notePageSettle();
    ASSERT_EQ(composed.count(), 1);
    EXPECT_TRUE(model->isComposing());
    // The same guard covers the other two ways in: the action chosen inside the editor and the
    // cloze entry. Neither is queued for later, as the count after the composition closes shows.
    library.lastPage->chooseSelectionAction(QStringLiteral("createCard"));
    model->createClozeCards();
    notePageSettle();
    EXPECT_EQ(composed.count(), 1) << "the editor's action and the cloze entry wait too";
    EXPECT_FALSE(model->session()->selectionActionRequest()) << "the request was still taken";

    // The first emission's first argument is a map, and its id is what the card editor hands back
    // when it closes.
    const QString first = composed.at(0).at(0).toMap().value(QStringLiteral("id")).toString();
    // A random id belongs to no composition, so this call must leave the running one alone.
    model->compositionClosed(uuidUpperText(QUuid::createUuid()));
    EXPECT_TRUE(model->isComposing()) << "another composition's end changes nothing";
    model->compositionClosed(first);
    EXPECT_FALSE(model->isComposing());
    model->createCard(QStringLiteral("basic"));
    notePageSettle();
    EXPECT_EQ(composed.count(), 2);
}

TEST_F(NotePageModelTest, RenameStoresWhatWasTypedFirstAndTellsAFailureFromNoLinks)
{
    open({QStringLiteral("Cell biology"), QStringLiteral("Cells divide.")});
    // The ids come from the store because the later comparison covers the whole block: text typed
    // under a new id would not equal the expected block even with the same words.
    const QUuid bodyID = library.notes->document(noteID)->blocks()[1].block.id;
    const QUuid titleID = library.notes->document(noteID)->blocks()[0].block.id;
    library.lastPage->typeUnreported(CardSideDocument{{testing::paragraphBlock(titleID, QStringLiteral("Cell biology")),
                                                       testing::paragraphBlock(bodyID, QStringLiteral("Typed."))}});
    QSignalSpy contentChanged(model, &NotePageModel::contentChanged);
    // The draft is trimmed at both ends, so the stored title is "Cytology". The body typed just
    // before was never reported; it reaches the store because the rename captures the page first.
    model->commitRename(QStringLiteral("  Cytology \n"));
    notePageSettle();
    const StudyNoteDocument stored = *library.notes->document(noteID);
    EXPECT_EQ(stored.title(), QStringLiteral("Cytology"));
    EXPECT_EQ(stored.blocks()[1].block, testing::paragraphBlock(bodyID, QStringLiteral("Typed.")))
        << "the rename did not drop what was typed";
    EXPECT_EQ(model->renameReportTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(model->renameReport(), QStringLiteral("No other note linked to the old name."));
    // At least one signal is asked for, not an exact number, since the capture and the rename may
    // each report a change.
    EXPECT_GE(contentChanged.count(), 1);

    // Without clearing, the report of the first rename would still be there and hide whether the
    // blank draft wrote one.
    model->clearRenameReport();
    model->commitRename(QStringLiteral(" \n\t"));
    notePageSettle();
    EXPECT_EQ(model->renameReport(), QString()) << "a blank draft renames nothing";

    // A failed save must be told apart from a rename that found no linking notes: both change no
    // other note, but this one has its own title and message, and the stored title stays as it
    // was.
    library.notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    model->commitRename(QStringLiteral("Histology"));
    notePageSettle();
    EXPECT_EQ(model->renameReportTitle(), QStringLiteral("Not renamed"));
    EXPECT_EQ(model->renameReport(),
              QStringLiteral("This note could not be saved on this device. Your latest changes are still on screen."));
    EXPECT_EQ(library.notes->document(noteID)->title(), QStringLiteral("Cytology"));
}

TEST_F(NotePageModelTest, AGonePageClosesItsSessionBeforeItsHostGoesAndReportsTheOffset)
{
    open({QStringLiteral("Cell biology"), QStringLiteral("Cells divide.")});
    NoteEditorTestPage *editorPage = library.lastPage;
    // The offset has to travel from the page through the last capture to the host's closed signal,
    // where it is expected back as 240.
    editorPage->scrollTop = 240;
    // Holding the flush keeps the last capture open, so the test can look at the time between the
    // model's end and the host's.
    editorPage->holdsFlushes = true;
    const QUuid bodyID = library.notes->document(noteID)->blocks()[1].block.id;
    const QUuid titleID = library.notes->document(noteID)->blocks()[0].block.id;
    editorPage->typeUnreported(CardSideDocument{{testing::paragraphBlock(titleID, QStringLiteral("Cell biology")),
                                                 testing::paragraphBlock(bodyID, QStringLiteral("Typed last."))}});
    // The host outlives the model for a while, and the guarded pointer turns null when it is
    // destroyed, so both states can be checked without touching a deleted object.
    QPointer<NoteEditorHost> host = model->host();
    std::optional<double> reported;
    // Connected before the model is deleted, since the signal comes during the closing that this
    // starts.
    QObject::connect(host, &NoteEditorHost::closed, [&reported](double offset) { reported = offset; });
    // Stands for the page going away. From here the services hold the host, one closing host is
    // counted, and the registry still reports a live session because the typed text is not stored
    // yet.
    delete model;
    notePageSettle();
    ASSERT_TRUE(host) << "kept while its last capture runs";
    EXPECT_EQ(library.services->closingHostCount(), 1);
    EXPECT_TRUE(library.registry->hasLiveSessions());
    // Lets the capture finish. The text is then stored, the offset reported, the session ended and
    // the host released, which brings the count of closing hosts back to 0.
    editorPage->releaseFlushes();
    notePageSettle();
    EXPECT_EQ(reported, 240.0);
    EXPECT_EQ(library.notes->document(noteID)->blocks()[1].block,
              testing::paragraphBlock(bodyID, QStringLiteral("Typed last.")));
    EXPECT_FALSE(library.registry->hasLiveSessions());
    EXPECT_FALSE(host) << "let go once closed";
    EXPECT_EQ(library.services->closingHostCount(), 0);
}

// Two notes opened one after the other over services that keep a spare editor page.
struct NotePageSpareTest : ::testing::Test {
    NotePageLibrary library;
    QUuid osmosisID = QUuid::createUuid();
    QUuid diffusionID = QUuid::createUuid();
    QObject page;

    // The library built its services while the flag was still off, and makeServices() is where the
    // flag is read, so the flag is set first and the services are then made again.
    void SetUp() override
    {
        library.keepsSparePage = true;
        library.services = library.makeServices();
        library.putNote(osmosisID, {QStringLiteral("Osmosis"), QStringLiteral("Water crosses the membrane.")});
        library.putNote(diffusionID, {QStringLiteral("Diffusion"), QStringLiteral("Solutes spread out.")});
    }
    // Does not turn the loop, unlike open(), so that a test can see whether the page was ready
    // immediately and count pages before another spare starts.
    NotePageModel *openNote(const QUuid &noteID)
    {
        NotePageModel *model = library.services->openPage(uuidUpperText(noteID), 0, &page);
        if (model)
            model->appear();
        return model;
    }
    void TearDown() override { notePageSettle(); }
};

TEST_F(NotePageSpareTest, ASwitchTakesTheStartedSpareSeedsItWithTheNewNoteAndStartsTheNext)
{
    // The count runs 1 for this page, 2 for the spare after it, still 2 across the switch, and 3
    // once the next spare starts.
    NotePageModel *first = openNote(osmosisID);
    ASSERT_NE(first, nullptr);
    notePageSettle();
    ASSERT_TRUE(first->isReady());
    EXPECT_EQ(library.madePageCount, 2) << "a spare starts once the first page is ready";
    EXPECT_TRUE(library.services->hasSparePage());
    EXPECT_TRUE(library.services->isSparePageReady());
    // `lastPage` follows the newest page made, which is now the spare. The pointer is kept because
    // the next spare will replace it.
    NoteEditorTestPage *spare = library.lastPage;
    EXPECT_EQ(spare->documentJSON(), QStringLiteral("null")) << "a spare has shown no note";

    // The first model goes before the second opens, as when one note replaces another in the same
    // place.
    delete first;
    NotePageModel *second = openNote(diffusionID);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(library.madePageCount, 2) << "the switch made no page of its own";
    EXPECT_FALSE(library.services->hasSparePage());
    EXPECT_TRUE(second->isReady()) << "an announced spare does not announce again: the page starts at once";
    // The same web view shows that the spare itself was taken, which the page count alone would
    // not prove.
    EXPECT_EQ(second->host()->webView(), spare->webView());
    EXPECT_TRUE(spare->documentJSON().contains(QStringLiteral("Solutes spread out.")));
    EXPECT_FALSE(spare->documentJSON().contains(QStringLiteral("Water crosses"))) << "no other note's content";
    // Exactly one command: the spare was not given the actions while it waited and then again when
    // taken.
    EXPECT_EQ(spare->commands.filter(QStringLiteral("setSelectionActions")).size(), 1);

    notePageSettle();
    EXPECT_EQ(library.madePageCount, 3) << "the next spare starts after the switch";
    EXPECT_TRUE(library.services->hasSparePage());
    EXPECT_NE(library.lastPage, spare);
    // Turning spares off drops the waiting one at once, without a loop turn.
    library.services->setKeepsSparePage(false);
    EXPECT_FALSE(library.services->hasSparePage());
    delete second;
}

// What the shell asks for once its window shows: the first note page after start takes a page that
// is already running instead of a cold one; asking again, or with the spare turned off, starts none.
TEST_F(NotePageSpareTest, ASpareStartedBeforeTheFirstPageIsTakenByIt)
{
    library.services->prepareSparePage(&page);
    library.services->prepareSparePage(&page);
    EXPECT_EQ(library.madePageCount, 1) << "one spare, however often asked";
    notePageSettle();
    ASSERT_TRUE(library.services->isSparePageReady());
    NoteEditorTestPage *spare = library.lastPage;

    NotePageModel *first = openNote(osmosisID);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(library.madePageCount, 1) << "the first page made no page of its own";
    EXPECT_TRUE(first->isReady()) << "ready at once, on the running page";
    EXPECT_EQ(first->host()->webView(), spare->webView());
    EXPECT_TRUE(spare->documentJSON().contains(QStringLiteral("Water crosses the membrane.")));
    delete first;
    notePageSettle();

    library.services->setKeepsSparePage(false);
    // Taken afresh, not assumed to be 1, because another spare may have started after the first
    // page became ready.
    const int made = library.madePageCount;
    library.services->prepareSparePage(&page);
    EXPECT_EQ(library.madePageCount, made) << "no spare while they are turned off";
}

TEST_F(NotePageSpareTest, ASpareStillStartingIsTakenAndSeededWhenItAnnounces)
{
    // Applies to each page made later, so both the first page and the spare wait for announce().
    library.pagesAnnounceThemselves = false;
    NotePageModel *first = openNote(osmosisID);
    ASSERT_NE(first, nullptr);
    notePageSettle();
    EXPECT_EQ(library.madePageCount, 1) << "no spare competes with a page still starting";
    // Called while `lastPage` is still the first page; the spare made in the following turns takes
    // over that pointer.
    library.lastPage->announce();
    notePageSettle();
    ASSERT_EQ(library.madePageCount, 2);
    EXPECT_FALSE(library.services->isSparePageReady());
    NoteEditorTestPage *spare = library.lastPage;

    delete first;
    NotePageModel *second = openNote(diffusionID);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(library.madePageCount, 2);
    // Taking a page that is still starting must not make the model ready early, as the page cannot
    // show the note yet.
    EXPECT_FALSE(second->isReady());
    // The announcement goes to a page that already belongs to the second model, which seeds it
    // with that model's note and makes it ready within the call.
    spare->announce();
    EXPECT_TRUE(second->isReady());
    EXPECT_TRUE(spare->documentJSON().contains(QStringLiteral("Solutes spread out.")));
    delete second;
}

TEST_F(NotePageModelTest, SavedCardsRecordTheirBlockAndStudyingNeedsCardsOfTheBlocksAsked)
{
    // The empty first paragraph leaves the note without a title, which is why the study session is
    // later called "Untitled note".
    open({QString(), QStringLiteral("Osmosis: movement of water"), QStringLiteral("Diffusion spreads solutes.")});
    const QUuid deck = library.addDeck(QStringLiteral("Biology"));
    const QList<StudyNoteBlock> blocks = library.notes->document(noteID)->blocks();
    QSignalSpy composed(model, &NotePageModel::composeRequested);
    QSignalSpy studied(model, &NotePageModel::studyRequested);
    model->study();
    EXPECT_EQ(studied.count(), 0) << "no cards yet";

    // Selecting the second block gives the proposal a source block, and the card's origin is
    // checked against it further down.
    library.lastPage->selectBlocks({blocks[1].block.id});
    model->createCard(QStringLiteral("basic"));
    notePageSettle();
    ASSERT_EQ(composed.count(), 1);
    const QVariantMap composition = composed.at(0).at(0).toMap();
    // The composition crosses to the page as a map, with the typed value for the card editor held
    // inside it. Its one seed is the proposal.
    const auto editorComposition = composition.value(QStringLiteral("editorComposition")).value<CardEditorComposition>();
    ASSERT_EQ(editorComposition.seeds.size(), 1);
    // The card editor saved the proposal as a card.
    const Flashcard card = Flashcard::make(QUuid::createUuid(), deck, std::nullopt, 0, CardDirection::forward, {},
                                           std::nullopt, CardType::basic,
                                           library_fixtures::textDocument(QStringLiteral("Osmosis"),
                                                                          QStringLiteral("movement of water")),
                                           {});
    // The card must be in the deck store before it is recorded, because the note's card list is
    // loaded from there.
    library.decks->createFlashcard(card);
    // The composition id and the seed id lead back to the proposal and so to its block; the card
    // id and the deck say what became of it.
    model->recordCreatedCards(composition.value(QStringLiteral("id")).toString(), {uuidUpperText(card.id)},
                              uuidUpperText(deck), uuidUpperText(editorComposition.seeds[0].id));
    EXPECT_EQ(library.origins->origin(card.id).value().blockID, blocks[1].block.id);
    EXPECT_EQ(model->cards()->cards().size(), 1);

    // The third block has no card. Falling back to the whole note here would start a session with
    // the card of another section.
    model->study({uuidUpperText(blocks[2].block.id)});
    EXPECT_EQ(studied.count(), 0) << "a section without cards does not fall back to the whole note";
    // Without block ids the whole note is asked for, so the one recorded card is found.
    model->study();
    ASSERT_EQ(studied.count(), 1);
    EXPECT_EQ(studied.at(0).at(0).value<StudySession>().deckTitle, QStringLiteral("Untitled note"));
    EXPECT_EQ(studied.at(0).at(0).value<StudySession>().count(), 1);
}

} // namespace
} // namespace tavrel::notepagetest
