// The container's study-note view models: each comes wired to the container's note, deck, origin and
// media stores and clock, and the live form's loaders read off the main thread only when a note
// repository on a background context is given, keeping the notes list read in the selected data scope.

#include "App/AppContainer.h"
#include "App/SyncCredentialBinding.h"
#include "InMemoryAppContainer.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/LegacyLibraryImport.h" // the live constructor's migrator
#include "Notes/NoteCardDraftBuilder.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "Stores/UserDefaults.h"
#include "StudyNoteFixtures.h"
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/NotesListViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace tavrel;
using tavrel::testing::InMemoryAppContainerFixture;

namespace {

// Notes are built as whole documents, written through the container's note repository, and then
// read back through the editor, card, list, related-note and search view models. The in-memory and
// preview forms answer on the calling thread. The live form loads in the background, first from
// its own store and then from a repository factory that a test puts in its place, which lets the
// test count reads by thread. Notes lists in that form also share the last read of a data scope,
// so the order of loads and credential changes decides which lists start out filled.
Deck notesContainerDeck(const QString &title)
{
    return Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                      SchedulerDescriptor::fsrs6(), std::nullopt, {});
}

// A note titled by its first block, in the folder and linked to the decks given.
StudyNoteDocument notesContainerNote(const QString &title, std::optional<QUuid> folderID = std::nullopt,
                                     QList<QUuid> linkedDecks = {})
{
    const QUuid noteID = QUuid::createUuid();
    // The paragraph holds one cloze and the heading none, so drafting cloze cards from this note
    // gives exactly one draft.
    const StudyNoteDocument document = tavrel::testing::studyNoteDocument(
        noteID,
        {tavrel::testing::headingBlock(QUuid::createUuid(), 1, title),
         tavrel::testing::paragraphBlock(QUuid::createUuid(), QStringLiteral("The {{c1::nucleus}} holds DNA."))});
    // A copy is changed and a new document is built from it with the same blocks, so the note id
    // and the blocks' ids stay as they were made.
    StudyNote note = document.note();
    note.title = title;
    note.folderID = folderID;
    note.linkedDeckIDs = std::move(linkedDecks);
    return StudyNoteDocument(note, document.blocks());
}

// Stored through the container's note repository, as the notes list stores a new note.
void storeContainerNote(const AppContainer &app, const StudyNoteDocument &document)
{
    StudyNoteRepository &notes = *app.studyNoteRepository();
    // The note goes in before its blocks, because the block operations below name it by id.
    notes.createNote(document.note());
    QList<StudyNoteBlockOperation> inserts;
    // Inserts are gathered in document order and applied in one call, so the note is stored with
    // its blocks in the order they were built.
    for (const StudyNoteBlock &block : document.blocks())
        inserts.append(StudyNoteBlockOperation::insert(block));
    notes.applyBlockOperations(inserts, document.note().id);
}

} // namespace

class AppContainerNotesTest : public ::testing::Test, public InMemoryAppContainerFixture {};

TEST_F(AppContainerNotesTest, AnOpenNoteEditsThroughTheContainersStoresAndClock)
{
    AppContainer &app = start();
    const Deck cells = notesContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeck(cells);
    const StudyNoteDocument note = notesContainerNote(QStringLiteral("Mitosis"));
    storeContainerNote(app, note);

    // Unlike the card editor, this factory returns null when the id is unknown, so callers must
    // check the pointer.
    EXPECT_FALSE(app.makeStudyNoteEditorViewModel(QUuid::createUuid())) << "no stored document";
    const auto editor = app.makeStudyNoteEditorViewModel(note.note().id);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->deckTargets(), (QList<StudyNoteLinkTarget>{{cells.id, QStringLiteral("Cells")}}));

    // The editor's surface is copied, extended and handed back whole: persist() takes the full
    // list of blocks, not just the new one.
    CardSideDocument edited = editor->surface();
    edited.blocks.push_back(tavrel::testing::paragraphBlock(QUuid::createUuid(), QStringLiteral("Prophase first.")));
    ASSERT_TRUE(editor->persist(edited));
    // The note was stored above, so the optional is filled and may be dereferenced.
    const StudyNoteDocument stored = *app.studyNoteRepository()->document(note.note().id);
    // Comparing every block shows that the heading and the first paragraph came through the save
    // unchanged, with the new paragraph last.
    EXPECT_EQ(stored.cardBlocks(), edited.blocks);
    EXPECT_EQ(stored.blocks().back().updatedAt, tavrel::testing::kReferenceNow);

    const std::optional<QUuid> image = editor->importImage(QByteArray());
    EXPECT_FALSE(image) << "the container's media store refuses empty bytes";
}

TEST_F(AppContainerNotesTest, OneLinkDirectoryServesTheNoteViewModelsAndReadsTheLibraryAtEachCall)
{
    AppContainer &app = start();
    // Taken before the library holds any folder or deck. The same object is asked again after each
    // has been stored, so a list cached at this point would fail the later checks.
    const std::shared_ptr<StudyNoteLinkDirectory> directory = app.studyNoteLinkDirectory();
    ASSERT_TRUE(directory);
    EXPECT_EQ(app.studyNoteLinkDirectory(), directory) << "made once";
    EXPECT_TRUE(directory->deckTargets().isEmpty());

    Folder shelf;
    shelf.id = QUuid::createUuid();
    shelf.name = QStringLiteral("Shelf");
    shelf.symbolName = QStringLiteral("folder");
    // Copied from the first folder and given its own id and name, so that being archived is the
    // difference that matters below.
    Folder attic = shelf;
    attic.id = QUuid::createUuid();
    attic.name = QStringLiteral("Attic");
    app.deckRepository()->createFolder(shelf);
    app.deckRepository()->createFolder(attic);
    // An archived folder is no place to link a note to: of the two folders only "Shelf" may be
    // offered.
    app.deckRepository()->archiveFolder(attic.id, tavrel::testing::kReferenceNow);
    const Deck cells = notesContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeck(cells);
    EXPECT_EQ(directory->folderTargets(), (QList<StudyNoteLinkTarget>{{shelf.id, QStringLiteral("Shelf")}}));
    EXPECT_EQ(directory->deckTargets(), (QList<StudyNoteLinkTarget>{{cells.id, QStringLiteral("Cells")}}));

    const StudyNoteDocument note = notesContainerNote(QStringLiteral("Mitosis"));
    storeContainerNote(app, note);
    const auto editor = app.makeStudyNoteEditorViewModel(note.note().id);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->directory(), directory);
    // No reload() is called on this view model; its deck targets are there from the start.
    const auto cards = app.makeNoteCardsViewModel(note.note().id);
    EXPECT_EQ(cards->deckTargets(), (QList<StudyNoteLinkTarget>{{cells.id, QStringLiteral("Cells")}}));
}

TEST_F(AppContainerNotesTest, TheNotesCardsAreMadeInTheContainersDecksWithTheirOrigins)
{
    AppContainer &app = start();
    const Deck cells = notesContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeck(cells);
    // The link to the deck matters: it is what makes "Cells" the target deck once the cards view
    // model has loaded.
    const StudyNoteDocument note = notesContainerNote(QStringLiteral("Mitosis"), std::nullopt, {cells.id});
    storeContainerNote(app, note);

    const auto cards = app.makeNoteCardsViewModel(note.note().id);
    // Comes before the target deck is read and the drafts are made, since the view model works on
    // the note as loaded here.
    cards->reload();
    EXPECT_EQ(cards->targetDeckID(), cells.id);
    cards->draftClozeCards();
    ASSERT_EQ(cards->drafts().size(), 1);
    // Drafting and creating are separate steps: drafts live in the view model, and this call turns
    // them into a stored card with an origin.
    ASSERT_TRUE(cards->createDraftedCards());

    ASSERT_EQ(cards->cards().size(), 1);
    EXPECT_EQ(app.deckRepository()->fetchDeck(cells.id)->cards.size(), 1);
    // Looked up by the id of the card the view model lists, which ties together three places: the
    // list, the deck and the origin store.
    const std::optional<StudyNoteCardOrigin> origin = app.studyNoteCardOriginStore()->origin(cards->cards().first().id);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->noteID, note.note().id);
    EXPECT_EQ(origin->createdAt, tavrel::testing::kReferenceNow);
    EXPECT_TRUE(cards->buildSession(QStringLiteral("Mitosis"), StudySessionSettings{}));
}

TEST_F(AppContainerNotesTest, ListsSearchAndRelatedNotesReadTheContainersNotesAtOnce)
{
    AppContainer &app = start();
    EXPECT_FALSE(app.readsNotesOffMain());
    const Deck cells = notesContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeck(cells);
    // No folder with this id is stored. The note just carries the id, and that is all the list
    // filters by.
    const QUuid folderID = QUuid::createUuid();
    storeContainerNote(app, notesContainerNote(QStringLiteral("Mitosis"), folderID, {cells.id}));
    storeContainerNote(app, notesContainerNote(QStringLiteral("Osmosis")));

    // Asking to load off the main thread reads at once without a store context for notes.
    for (const bool offMain : {false, true}) {
        SCOPED_TRACE(offMain);
        const auto all = app.makeNotesListViewModel(std::nullopt, offMain);
        // Waiting works in both rounds: a load that reads at once gives a task that has nothing
        // left to wait for.
        QCoro::waitFor(all->loadIfNeeded());
        EXPECT_EQ(all->notes().size(), 2);
        const auto inFolder = app.makeNotesListViewModel(folderID, offMain);
        QCoro::waitFor(inFolder->loadIfNeeded());
        ASSERT_EQ(inFolder->notes().size(), 1);
        EXPECT_EQ(inFolder->notes().first().title, QStringLiteral("Mitosis"));

        const auto related = app.makeDeckRelatedNotesViewModel(cells.id, offMain);
        QCoro::waitFor(related->load());
        // Only "Mitosis" is linked to the deck; "Osmosis" was stored without links and must not
        // appear.
        EXPECT_EQ(related->notes().size(), 1);
    }

    const auto search = app.makeUniversalSearchViewModel();
    // Both notes have the same paragraph, so only the title can tell them apart: "osmo" is in
    // "Osmosis" but not in "Mitosis". The lower-case term also shows that case is ignored.
    search->setTerm(QStringLiteral("osmo"));
    // Runs the search on the spot, so the results can be read on the next line without the event
    // loop.
    search->searchNow();
    ASSERT_EQ(search->results().notes.size(), 1);
    EXPECT_EQ(search->results().notes.first().title, QStringLiteral("Osmosis"));
}

TEST(AppContainerNotesLive, LoadersReadOffTheMainThreadAndTheNotesListStartsFromTheScopesLastRead)
{
    QTemporaryDir folder;
    AppContainer::Environment environment;
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] {
        return UserDefaults::open(path);
    };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, environment);
    const Deck cells = notesContainerDeck(QStringLiteral("Cells"));
    app.deckRepository()->createDeck(cells);
    // Over the store, the loaders read a read-only note store of their own on the pinned context.
    ASSERT_TRUE(app.readsNotesOffMain());
    storeContainerNote(app, notesContainerNote(QStringLiteral("Stored")));
    // This first read comes from the container's real store, before the factory below takes its
    // place, and so finds the one note saved above.
    const auto storedList = app.makeNotesListViewModel(std::nullopt, true);
    QCoro::waitFor(storedList->loadIfNeeded());
    ASSERT_EQ(storedList->notes().size(), 1);
    EXPECT_EQ(storedList->notes().first().title, QStringLiteral("Stored"));
    app.credentialBinding()->callbacks().onCredentialsChanged(); // the kept read goes stale

    // Each background read gets a note store of its own, as a fresh store context would.
    const QUuid folderID = QUuid::createUuid();
    const QList<StudyNoteDocument> notes{notesContainerNote(QStringLiteral("Mitosis"), folderID, {cells.id}),
                                         notesContainerNote(QStringLiteral("Osmosis"))};
    // Atomic and shared: the factory below counts from worker threads, and its captured copies
    // must stay valid for as long as the container keeps the function.
    auto readsOnMain = std::make_shared<std::atomic<int>>(0);
    auto readsElsewhere = std::make_shared<std::atomic<int>>(0);
    // From here on the background loaders see the two notes captured here and no longer the note
    // "Stored", which is why the next list counts 2 and not 3.
    app.setStudyNoteRepositoryOnContext([notes, readsOnMain, readsElsewhere](PinnedScope &) {
        (QThread::currentThread() == QCoreApplication::instance()->thread() ? *readsOnMain : *readsElsewhere)++;
        auto repository = std::make_shared<InMemoryStudyNoteRepository>();
        for (const StudyNoteDocument &note : notes)
            repository->putDocument(note);
        return std::shared_ptr<StudyNoteRepository>(repository);
    });
    ASSERT_TRUE(app.readsNotesOffMain());

    const auto first = app.makeNotesListViewModel(std::nullopt, true);
    // Starts empty because the credential change above ended the epoch of the earlier read;
    // otherwise this list would begin with the note "Stored".
    EXPECT_FALSE(first->hasLoadedNotes());
    QCoro::waitFor(first->loadIfNeeded());
    EXPECT_EQ(first->notes().size(), 2);
    EXPECT_EQ(first->availableTags().size(), 0);

    // The next list of the same data scope starts with its folder's part of that read.
    const auto inFolder = app.makeNotesListViewModel(folderID, true);
    // Loaded without any wait: the list is filled from the kept read of all notes, cut down to
    // this folder.
    EXPECT_TRUE(inFolder->hasLoadedNotes());
    ASSERT_EQ(inFolder->notes().size(), 1);
    EXPECT_EQ(inFolder->notes().first().title, QStringLiteral("Mitosis"));
    // The kept read still exists at this point, but a list that is to read on the main thread
    // doesn't start from it.
    EXPECT_FALSE(app.makeNotesListViewModel(folderID, false)->hasLoadedNotes()) << "read on the main thread";

    // Another data-scope epoch makes the kept read stale.
    app.credentialBinding()->callbacks().onCredentialsChanged();
    // Same folder choice and loading mode as the first list, so the changed epoch is what leaves
    // this one empty.
    EXPECT_FALSE(app.makeNotesListViewModel(std::nullopt, true)->hasLoadedNotes());

    const auto related = app.makeDeckRelatedNotesViewModel(cells.id, true);
    QCoro::waitFor(related->load());
    EXPECT_EQ(related->notes().size(), 1);

    const auto search = app.makeUniversalSearchViewModel();
    search->setTerm(QStringLiteral("mito"));
    // The live form's search is awaited as a task, where the in-memory test could call searchNow()
    // and read the results directly.
    QCoro::waitFor(search->runSearch());
    EXPECT_EQ(search->results().notes.size(), 1);

    EXPECT_EQ(*readsOnMain, 0);
    // Three loads ran since the factory was set: the first list, the related notes and the search.
    // The folder list was filled from the kept read, and the two lists made only to check their
    // starting state were never loaded, so they add nothing.
    EXPECT_EQ(*readsElsewhere, 3);
}

TEST(AppContainerNotesLive, StoredNotesAreThereWhenTheLibraryOpensAgain)
{
    QTemporaryDir folder;
    AppContainer::Environment environment;
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] {
        return UserDefaults::open(path);
    };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    // Made outside both containers, so the same value can be stored through the first and compared
    // with what the second reads.
    const StudyNoteDocument note = notesContainerNote(QStringLiteral("Mitosis"));
    {
        // The inner block ends this container's life before the next one opens the same store
        // file, so the note can reach the second only by way of the disk.
        AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                         std::nullopt, std::nullopt, nullptr, environment);
        storeContainerNote(app, note);
    }
    AppContainer again(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                       std::nullopt, std::nullopt, nullptr, environment);
    const std::optional<StudyNoteDocument> stored = again.studyNoteRepository()->document(note.note().id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->note().title, QStringLiteral("Mitosis"));
    // Compares the blocks themselves with the original, so a note that kept its title but lost or
    // reordered its content would fail.
    EXPECT_EQ(stored->cardBlocks(), note.cardBlocks());
}

TEST(AppContainerNotesPreview, BuildsTheNoteViewModelsOverTheTwins)
{
    AppContainer::Environment environment;
    environment.dateProvider = std::make_shared<FixedDateProvider>(tavrel::testing::kReferenceNow);
    const auto preview = AppContainer::preview({}, environment);
    const StudyNoteDocument note = notesContainerNote(QStringLiteral("Mitosis"));
    // Written through the same repository interface as in the other tests; the preview accepts new
    // notes after it has been built.
    storeContainerNote(*preview, note);

    const auto editor = preview->makeStudyNoteEditorViewModel(note.note().id);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->importImage(QByteArray()) == std::nullopt);
    const auto cards = preview->makeNoteCardsViewModel(note.note().id);
    cards->reload();
    // No cards were drafted or created for this note, so a reload finds none, though the note
    // itself has a cloze.
    EXPECT_TRUE(cards->cards().isEmpty());
    EXPECT_FALSE(preview->readsNotesOffMain());
}
