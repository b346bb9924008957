// The container's library view models: each comes wired to the container's stores, and the card grid
// built ahead for a deck is handed out once, only while the data-scope selection it was built under holds.

#include "App/AppContainer.h"
#include "App/SyncCredentialBinding.h"
#include "InMemoryAppContainer.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "StorePacks/StorePackRepository.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/CardsGridViewModel.h"
#include "ViewModels/Library/DeckDetailViewModel.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"
#include "ViewModels/Library/StoreViewModels.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace tavrel;
using tavrel::testing::InMemoryAppContainerFixture;

namespace {

// Small builders make decks, cards and note origins with fresh ids, and the tests run them through
// three forms of the container: in memory, preview, and live over files in a temporary folder.
// Most checks write through one view model and read the result through another or through a
// repository, which shows that both sit on the same stores. The in-memory form must have its data
// as soon as a factory or call returns, while the live form may start empty and needs the event
// loop to run before its results arrive. Grid tests also follow ownership, from the container's
// held grid to the caller's unique_ptr.
Deck factoriesDeck(const QString &title)
{
    return Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                      SchedulerDescriptor::fsrs6(), std::nullopt, {});
}

// The back is the question with an exclamation mark, so "Cells 1" is answered by "Cells 1!". The
// card starts in the new state, which is why the tests expect as many new cards as they made.
Flashcard factoriesCard(const QUuid &deckID, const QString &question)
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(question),
                                                                CardSide::withText(question + QStringLiteral("!"))),
                           {}, ReviewState::newState());
}

// The repository gets the deck and its cards as separate arguments; the cards are put into the
// returned copy afterwards, so that callers can take card ids from it. With 0 cards the deck is
// stored empty.
Deck addFactoriesDeck(AppContainer &app, const QString &title, int cards)
{
    Deck deck = factoriesDeck(title);
    QList<Flashcard> made;
    for (int c = 0; c < cards; ++c)
        made.append(factoriesCard(deck.id, QStringLiteral("%1 %2").arg(title).arg(c)));
    app.deckRepository()->createDeckWithCards(deck, made);
    deck.cards = made;
    return deck;
}

// The note id is random and belongs to no stored note, which is enough here because the tests look
// origins up by card id.
StudyNoteCardOrigin factoriesOrigin(const QUuid &cardID)
{
    return StudyNoteCardOrigin{cardID, QUuid::createUuid(), std::nullopt, tavrel::testing::kReferenceNow};
}

// Reads the bytes as the preview's root name; counts where each read ran.
class FactoriesImportFake final : public InterchangeImporting {
public:
    // Mutable so that the const importFile() can count. The tests look at the counters only once
    // the controller has a session, when the read is over.
    mutable int readsOnMain = 0;
    mutable int readsElsewhere = 0;

    [[nodiscard]] ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const override
    {
        (QThread::currentThread() == QCoreApplication::instance()->thread() ? readsOnMain : readsElsewhere)++;
        ImportSession session;
        // An extension that interchangeFormat() doesn't know falls back to native, so the fake
        // refuses no file for its name.
        session.format = interchangeFormat(pathExtension).value_or(InterchangeFormat::native);
        session.preview.rootName = QString::fromUtf8(bytes);
        return session;
    }
    // Stores nothing: the summary only repeats the session's root name beside fixed counts.
    ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver & /*observer*/) const override
    {
        return ImportSummary{session.preview.rootName, 1, 1, {}, {}};
    }
};

// The QFile closes when the function returns, which flushes the bytes, so the path can be read at
// once. The file name is fixed: a second call on the same folder overwrites the first file. The
// folder must outlive the read, as QTemporaryDir removes its contents when destroyed.
QString factoriesImportFile(const QTemporaryDir &folder, const QByteArray &bytes)
{
    const QString path = folder.filePath(QStringLiteral("picked.tvl"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

// GoogleTest makes a new object of this class for each TEST_F, so each test begins with a
// container fixture of its own.
class AppContainerFactoriesTest : public ::testing::Test, public InMemoryAppContainerFixture {};

TEST_F(AppContainerFactoriesTest, LibraryViewModelsReadTheContainersDecksAndWriteThroughIt)
{
    AppContainer &app = start();
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 2);
    const Deck atoms = addFactoriesDeck(app, QStringLiteral("Atoms"), 0);

    // The in-memory form reads at once, even when asked to load off the main thread.
    for (const bool offMain : {false, true}) {
        SCOPED_TRACE(offMain);
        const auto folders = app.makeFoldersViewModel(true, offMain);
        EXPECT_TRUE(folders->hasLoadedSnapshot());
        EXPECT_EQ(folders->unfiledDecks().size(), 2);
    }
    // Built before "Later" is stored, so the count of 3 below shows that reload() goes back to the
    // repository and doesn't reuse the earlier read.
    const auto folders = app.makeFoldersViewModel(false, false);
    addFactoriesDeck(app, QStringLiteral("Later"), 0);
    folders->reload();
    EXPECT_EQ(folders->unfiledDecks().size(), 3);

    // Archiving through the tree shows in the archive; a restore reports the library change.
    folders->archiveDeck(atoms.id);
    int libraryChanges = 0;
    // Made after the deck was archived, so the item is there without a reload. The callback counts
    // library changes and must run once for the one restore.
    const auto archive = app.makeArchiveViewModel([&] { ++libraryChanges; });
    ASSERT_EQ(archive->items().size(), 1);
    EXPECT_EQ(archive->items().front().archivedAt, tavrel::testing::kReferenceNow) << "archived by the container's clock";
    archive->restore(archive->items().front());
    EXPECT_TRUE(archive->isEmpty());
    EXPECT_EQ(libraryChanges, 1);

    const auto detail = app.makeDeckDetailViewModel(cells.id);
    ASSERT_FALSE(detail->isDeckMissing());
    EXPECT_EQ(detail->count(ReviewFilter::new_), 2);
    // An unknown id still gives a view model, one that reports the deck as missing. Callers ask
    // isDeckMissing() and get no null pointer to test for.
    EXPECT_TRUE(app.makeDeckDetailViewModel(QUuid::createUuid())->isDeckMissing());

    const auto grid = app.makeCardsGridViewModel(cells.id);
    EXPECT_EQ(grid->filteredCards().size(), 2) << "read at once without a header first";
    // The deck's questions are "Cells 0" and "Cells 1", so this text leaves one of the two cards.
    grid->setSearchText(QStringLiteral("Cells 1"));
    EXPECT_EQ(grid->filteredCards().size(), 1);
}

TEST_F(AppContainerFactoriesTest, APreparedGridIsHandedOutOnceForItsDeckAndScope)
{
    AppContainer &app = start();
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 2);
    const Deck atoms = addFactoriesDeck(app, QStringLiteral("Atoms"), 1);

    // A plain pointer, because the container keeps ownership of the held grid. Ownership moves to
    // the caller only through makeCardsGridViewModel().
    CardsGridViewModel *prepared = app.prepareCardsGrid(cells);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(app.prepareCardsGrid(cells), prepared) << "held, not built again";
    std::unique_ptr<CardsGridViewModel> handed = app.makeCardsGridViewModel(cells.id);
    EXPECT_EQ(handed.get(), prepared);
    EXPECT_EQ(handed->filteredCards().size(), 2);
    // The prepared grid is still alive in "handed", so a new grid can't be given the same address
    // by chance and the comparison means what it says.
    EXPECT_NE(app.makeCardsGridViewModel(cells.id).get(), prepared) << "handed out once";

    // Another deck replaces the held grid (the old one goes); asking for another deck drops it too.
    const QPointer<CardsGridViewModel> forAtoms = app.prepareCardsGrid(atoms);
    // A QPointer turns null when its object is destroyed, so the next check sees the old grid
    // deleted and not merely replaced.
    app.prepareCardsGrid(cells);
    EXPECT_FALSE(forAtoms);
    // Same deck and same epoch as the call before, so this returns the grid already held and lets
    // a QPointer watch it.
    const QPointer<CardsGridViewModel> forCells = app.prepareCardsGrid(cells);
    const std::unique_ptr<CardsGridViewModel> atomsGrid = app.makeCardsGridViewModel(atoms.id);
    EXPECT_FALSE(forCells) << "dropped by the request for another deck";

    // A new epoch of the selected scope makes the held grid stale.
    const QPointer<CardsGridViewModel> beforeChange = app.prepareCardsGrid(cells);
    // Calling the binding's callback directly starts a new epoch without any credentials being set
    // up.
    app.credentialBinding()->callbacks().onCredentialsChanged();
    // The deck is the same as for the held grid, yet a new grid is built, since the epoch differs.
    // Deck and epoch must both match for a held grid to be kept.
    CardsGridViewModel *afterChange = app.prepareCardsGrid(cells);
    EXPECT_FALSE(beforeChange);
    // Only the address is compared. The temporary unique_ptr destroys the grid at the end of this
    // statement, so afterChange must not be used below.
    EXPECT_EQ(app.makeCardsGridViewModel(cells.id).get(), afterChange);

    // The grid held before was handed out just above, so this builds another. This time the epoch
    // changes between preparing and asking, and makeCardsGridViewModel() itself has to notice the
    // stale grid.
    const QPointer<CardsGridViewModel> stale = app.prepareCardsGrid(cells);
    app.credentialBinding()->callbacks().onCredentialsChanged();
    EXPECT_EQ(app.makeCardsGridViewModel(cells.id)->filteredCards().size(), 2) << "a fresh grid after the change";
    EXPECT_FALSE(stale);
}

TEST(AppContainerFactoriesPreview, BuildsEveryLibraryViewModelOverTheTwinsAndPreparesNothing)
{
    Deck unfiled = factoriesDeck(QStringLiteral("Unfiled"));
    // The preview takes its cards from the deck value it is given, so the card is set on the deck
    // and nothing is written to a repository first.
    unfiled.cards = {factoriesCard(unfiled.id, QStringLiteral("Q"))};
    AppContainer::Environment environment;
    environment.dateProvider = std::make_shared<FixedDateProvider>(tavrel::testing::kReferenceNow);
    const auto preview = AppContainer::preview({{}, {unfiled}}, environment);

    EXPECT_EQ(preview->makeFoldersViewModel(true, true)->unfiledDecks().size(), 1);
    EXPECT_TRUE(preview->makeArchiveViewModel({})->isEmpty());
    EXPECT_EQ(preview->makeDeckDetailViewModel(unfiled.id)->count(ReviewFilter::new_), 1);
    EXPECT_FALSE(preview->prepareCardsGrid(unfiled)) << "no store container, no grid ahead";
    EXPECT_EQ(preview->makeCardsGridViewModel(unfiled.id)->filteredCards().size(), 1);
}

TEST(AppContainerFactoriesLive, OffMainModesStartEmptyAndLoadThroughThePinnedScope)
{
    QTemporaryDir folder;
    AppContainer::Environment environment;
    // The path is captured by value, so the callable stays valid whenever the container calls it,
    // and the settings file stays inside the temporary folder.
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] { return UserDefaults::open(path); };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    // Declared after the folder and therefore destroyed before it: the container is gone by the
    // time QTemporaryDir deletes the store and media files.
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, environment);
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 3);

    const auto folders = app.makeFoldersViewModel(false, true);
    EXPECT_FALSE(folders->hasLoadedSnapshot());
    // Runs the event loop until the load task ends. Before this the tree has no snapshot, unlike
    // the in-memory form, which ignores the request to load off the main thread.
    QCoro::waitFor(folders->loadIfNeeded());
    EXPECT_TRUE(folders->hasLoadedSnapshot());
    EXPECT_EQ(folders->unfiledDecks().size(), 1);
    EXPECT_TRUE(app.makeFoldersViewModel(false, false)->hasLoadedSnapshot()) << "asked to read at once";

    // The grid shows the deck's header until its off-main load brings the cards.
    const auto grid = app.makeCardsGridViewModel(cells.id);
    ASSERT_TRUE(grid->deck());
    // An empty card list here means "not read yet", not "no cards": the stored deck has 3.
    // hasLoadedDeck() tells the two apart.
    EXPECT_TRUE(grid->deck()->cards.isEmpty());
    CardsGridViewModel *prepared = app.prepareCardsGrid(cells);
    ASSERT_TRUE(prepared);
    // Taking the prepared grid doesn't wait for its load; the loop below runs until the cards have
    // arrived in the grid its new owner holds.
    const std::unique_ptr<CardsGridViewModel> handed = app.makeCardsGridViewModel(cells.id);
    EXPECT_EQ(handed.get(), prepared);
    // Generous: the instrumented build on a busy machine runs the off-main reads far slower.
    QDeadlineTimer patience(30000);
    // This thread must keep handling events while it waits, or results queued to it could not
    // arrive. Each turn takes at most about 10 ms, the deadline ends the loop if nothing comes,
    // and the assertion after it then reports the failure.
    while (!handed->hasLoadedDeck() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(handed->hasLoadedDeck());
    EXPECT_EQ(handed->filteredCards().size(), 3);

    // The import controller reads and parses a picked file off the main thread, in the pinned scope.
    const auto fake = std::make_shared<FactoriesImportFake>();
    // The parsing function captures the shared_ptr by value, so the fake stays alive for as long
    // as the controller or a worker holds the function.
    const auto controller = app.makeInterchangeImportController(
        fake, [fake](PinnedScope &, const QString &path) {
            return fake->importFile(readImportFile(path), QFileInfo(path).suffix());
        });
    controller->handleFileSelection({QUrl::fromLocalFile(factoriesImportFile(folder, "Chemistry"))});
    // Set anew, as the grid's load above may have used up part of the first 30 seconds.
    patience.setRemainingTime(30000);
    while (!controller->session() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller->session());
    EXPECT_EQ(controller->session()->preview.rootName, QStringLiteral("Chemistry"));
    EXPECT_EQ(fake->readsElsewhere, 1);
    EXPECT_EQ(fake->readsOnMain, 0);

    // Deleting a card removes its origin from the stored library as well.
    app.studyNoteCardOriginStore()->recordOrigins({factoriesOrigin(cells.cards[0].id)});
    app.makeFoldersViewModel(false, false)->deleteCard(cells.cards[0].id);
    EXPECT_FALSE(app.studyNoteCardOriginStore()->origin(cells.cards[0].id));
}

// Four cards, one for each way to delete: card 0 alone in the tree, card 1 through the tree's
// selection, card 2 through the grid's selection, card 3 in the editor. Another way to delete
// would need a card of its own here.
TEST_F(AppContainerFactoriesTest, EveryCardDeletionForgetsTheCardsNoteOrigin)
{
    AppContainer &app = start();
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 4);
    StudyNoteCardOriginStore &origins = *app.studyNoteCardOriginStore();
    QList<StudyNoteCardOrigin> recorded;
    for (const Flashcard &card : cells.cards)
        recorded.append(factoriesOrigin(card.id));
    // All four origins are recorded before the first deletion, so the empty result at the end can
    // only come from their removal.
    origins.recordOrigins(recorded);

    // The tree's single and bulk deletes, the grid's bulk delete and the card editor's delete.
    const auto folders = app.makeFoldersViewModel(true, false);
    folders->deleteCard(cells.cards[0].id);
    folders->toggleCardSelection(cells.cards[1].id);
    folders->deleteSelectedCards();
    // Made after the tree's two deletions, so the grid reads the two cards that are left and can
    // select card 2.
    const auto grid = app.makeCardsGridViewModel(cells.id);
    grid->toggleCardSelection(cells.cards[2].id);
    grid->deleteSelection();
    const auto editor = app.makeCardEditorViewModel(cells.id, cells.cards[3].id, {});
    ASSERT_TRUE(editor->deleteCard());

    EXPECT_TRUE(app.deckRepository()->fetchDeck(cells.id)->cards.isEmpty());
    EXPECT_TRUE(origins.originsOfCards({cells.cards[0].id, cells.cards[1].id, cells.cards[2].id, cells.cards[3].id})
                    .isEmpty());
    EXPECT_EQ(folders->errorMessage(), std::nullopt);

    // The origins are stored with the library: a later start reads them from the same store.
    const Deck atoms = addFactoriesDeck(app, QStringLiteral("Atoms"), 1);
    app.studyNoteCardOriginStore()->recordOrigins({factoriesOrigin(atoms.cards[0].id)});
    // A second start on the same fixture. From here on only "again" is used, not the earlier
    // reference.
    AppContainer &again = start();
    EXPECT_TRUE(again.studyNoteCardOriginStore()->origin(atoms.cards[0].id));
}

TEST_F(AppContainerFactoriesTest, TheCardEditorFindsOnlyCardsOfItsDeck)
{
    AppContainer &app = start();
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 1);
    const Deck atoms = addFactoriesDeck(app, QStringLiteral("Atoms"), 1);

    const auto editing = app.makeCardEditorViewModel(cells.id, cells.cards[0].id, {});
    ASSERT_TRUE(editing->originalCard());
    EXPECT_EQ(editing->originalCard()->id, cells.cards[0].id);
    // The card exists in the library but in the other deck. The editor still opens, but it isn't
    // editing and carries the message, so callers have to look at its state.
    const auto elsewhere = app.makeCardEditorViewModel(cells.id, atoms.cards[0].id, {});
    EXPECT_FALSE(elsewhere->isEditing());
    EXPECT_EQ(elsewhere->validationMessage(), CardEditorViewModel::cardNotFoundMessage);
    // This time the deck is unknown and the card exists. The message is the same as for a card of
    // another deck.
    const auto noDeck = app.makeCardEditorViewModel(QUuid::createUuid(), cells.cards[0].id, {});
    EXPECT_EQ(noDeck->validationMessage(), CardEditorViewModel::cardNotFoundMessage);

    // A new card from the first of two proposals, saved into the deck through the container's stores.
    const CardEditorSeed first{QUuid::createUuid(), CardType::basic,
                               CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Front")),
                                                                    CardSide::withText(QStringLiteral("Back"))),
                               {}};
    CardEditorSeed second = first;
    // Only the id sets the second proposal apart from the first; the content is equal.
    second.id = QUuid::createUuid();
    const auto proposing = app.makeCardEditorViewModel(atoms.id, std::nullopt, {first, second});
    EXPECT_EQ(proposing->currentSeed(), first);
    // The proposal being shown isn't counted as pending: two seeds, one shown, one left.
    EXPECT_EQ(proposing->pendingSeedCount(), 1);
    ASSERT_TRUE(proposing->save());
    // The deck began with one card and one save adds one, giving 2. The second proposal stays
    // unsaved.
    EXPECT_EQ(app.deckRepository()->fetchDeck(atoms.id)->cards.size(), 2);
}

TEST_F(AppContainerFactoriesTest, MasteryListsAndStorePacksComeOverTheContainersStores)
{
    AppContainer &app = start();
    addFactoriesDeck(app, QStringLiteral("Cells"), 3);
    // The total of 3 is handed in by the caller and is known before any card is read; the cards
    // themselves come only with reload().
    const auto fresh = app.makeMasteryCardListViewModel(MasteryLevel::new_, 3);
    EXPECT_EQ(fresh->pageSize(), 60);
    EXPECT_EQ(fresh->totalCount(), 3);
    EXPECT_TRUE(fresh->cards().isEmpty());
    fresh->reload();
    EXPECT_EQ(fresh->cards().size(), 3);
    EXPECT_FALSE(fresh->hasMore()) << "a short page ends the list";
    // Nothing has been read yet, so hasMore() is true even with a total of 0. It turns false only
    // after a page comes back short, such as 3 cards for a page of 60.
    EXPECT_TRUE(app.makeMasteryCardListViewModel(MasteryLevel::mastered, 0)->hasMore());

    // The stored form and the preview serve the built-in catalogue; a pack it lacks imports nothing.
    const std::unique_ptr<AppContainer> preview = AppContainer::preview();
    for (AppContainer *form : {&app, preview.get()}) {
        EXPECT_EQ(form->storePackRepository()->allPacks(), LocalStorePackRepository::builtInPacks());
        EXPECT_EQ(form->makeStoreViewModel()->packs(), LocalStorePackRepository::builtInPacks());
    }
    const auto detail = app.makeStorePackDetailViewModel(QUuid::createUuid());
    EXPECT_FALSE(detail->pack());
    // Importing without a pack is allowed and sets a result that says so; it doesn't leave the
    // result unset.
    detail->importIntoLibrary();
    EXPECT_EQ(detail->importResult(), StorePackImportResult::unavailable());

    const QUuid algorithms = QUuid::fromString(QStringLiteral("C6CC6001-5E2F-4B77-8000-000000000002"));
    const auto sample = app.makeStorePackDetailViewModel(algorithms);
    ASSERT_TRUE(sample->pack());
    EXPECT_EQ(sample->pack()->title, QStringLiteral("Algorithms Basics"));
    sample->importIntoLibrary();
    ASSERT_TRUE(sample->importResult());
    // Must hold before the next line, which dereferences the result's deck. That deck is then
    // fetched by id, to show that it was stored and not just returned.
    ASSERT_EQ(sample->importResult()->kind, StorePackImportResult::Kind::imported);
    const auto stored = app.deckRepository()->fetchDeck(sample->importResult()->deck->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->subtitle, QStringLiteral("Imported local sample · Computer Science"));
    EXPECT_EQ(stored->cards.size(), 3);
}

TEST_F(AppContainerFactoriesTest, TheConflictListReadsAnEmptyStoreUntilSyncRecordsConflicts)
{
    AppContainer &app = start();
    int refreshes = 0;
    const auto list = app.makeSyncConflictListViewModel([&refreshes] { ++refreshes; });
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
    // An id with no recorded conflict gives a null pointer, so a caller has to check before it
    // opens a detail view.
    EXPECT_FALSE(list->makeDetailViewModel(QUuid::createUuid()));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(AppContainerFactoriesTest, TheImportControllerReadsOnTheMainThreadWithoutABackgroundStore)
{
    AppContainer &app = start();
    QTemporaryDir files;
    const auto fake = std::make_shared<FactoriesImportFake>();
    int parsedPinned = 0;
    // The controller gets two ways to read: the importer itself and a function for a pinned scope.
    // The live form uses the second; here it must stay unused, which parsedPinned shows.
    const auto controller = app.makeInterchangeImportController(
        fake, [&](PinnedScope &, const QString &path) {
            ++parsedPinned;
            return fake->importFile(readImportFile(path), QFileInfo(path).suffix());
        });
    controller->handleFileSelection({QUrl::fromLocalFile(factoriesImportFile(files, "Biology"))});
    // No event loop runs in between: the session is there as soon as handleFileSelection()
    // returns.
    ASSERT_TRUE(controller->session());
    EXPECT_EQ(controller->session()->preview.rootName, QStringLiteral("Biology"));
    EXPECT_EQ(fake->readsOnMain, 1);
    EXPECT_EQ(parsedPinned, 0) << "no pinned preparer in memory";
}
