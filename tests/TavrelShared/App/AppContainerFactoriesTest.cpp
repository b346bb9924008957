// The container's library view models: each comes wired to the container's stores, and the card grid
// built ahead for a deck is handed out once, only while the data-scope selection it was built under holds.

#include "App/AppContainer.h"
#include "App/SyncCredentialBinding.h"
#include "InMemoryAppContainer.h"
#include "Library/DeckRepository.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/CardsGridViewModel.h"
#include "ViewModels/Library/DeckDetailViewModel.h"
#include "ViewModels/Library/FoldersViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTemporaryDir>

using namespace tavrel;
using tavrel::testing::InMemoryAppContainerFixture;

namespace {

Deck factoriesDeck(const QString &title)
{
    return Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                      SchedulerDescriptor::fsrs6(), std::nullopt, {});
}

Flashcard factoriesCard(const QUuid &deckID, const QString &question)
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(question),
                                                                CardSide::withText(question + QStringLiteral("!"))),
                           {}, ReviewState::newState());
}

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

} // namespace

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
    const auto folders = app.makeFoldersViewModel(false, false);
    addFactoriesDeck(app, QStringLiteral("Later"), 0);
    folders->reload();
    EXPECT_EQ(folders->unfiledDecks().size(), 3);

    // Archiving through the tree shows in the archive; a restore reports the library change.
    folders->archiveDeck(atoms.id);
    int libraryChanges = 0;
    const auto archive = app.makeArchiveViewModel([&] { ++libraryChanges; });
    ASSERT_EQ(archive->items().size(), 1);
    EXPECT_EQ(archive->items().front().archivedAt, tavrel::testing::kReferenceNow) << "archived by the container's clock";
    archive->restore(archive->items().front());
    EXPECT_TRUE(archive->isEmpty());
    EXPECT_EQ(libraryChanges, 1);

    const auto detail = app.makeDeckDetailViewModel(cells.id);
    ASSERT_FALSE(detail->isDeckMissing());
    EXPECT_EQ(detail->count(ReviewFilter::new_), 2);
    EXPECT_TRUE(app.makeDeckDetailViewModel(QUuid::createUuid())->isDeckMissing());

    const auto grid = app.makeCardsGridViewModel(cells.id);
    EXPECT_EQ(grid->filteredCards().size(), 2) << "read at once without a header first";
    grid->setSearchText(QStringLiteral("Cells 1"));
    EXPECT_EQ(grid->filteredCards().size(), 1);
}

TEST_F(AppContainerFactoriesTest, APreparedGridIsHandedOutOnceForItsDeckAndScope)
{
    AppContainer &app = start();
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 2);
    const Deck atoms = addFactoriesDeck(app, QStringLiteral("Atoms"), 1);

    CardsGridViewModel *prepared = app.prepareCardsGrid(cells);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(app.prepareCardsGrid(cells), prepared) << "held, not built again";
    std::unique_ptr<CardsGridViewModel> handed = app.makeCardsGridViewModel(cells.id);
    EXPECT_EQ(handed.get(), prepared);
    EXPECT_EQ(handed->filteredCards().size(), 2);
    EXPECT_NE(app.makeCardsGridViewModel(cells.id).get(), prepared) << "handed out once";

    // Another deck replaces the held grid (the old one goes); asking for another deck drops it too.
    const QPointer<CardsGridViewModel> forAtoms = app.prepareCardsGrid(atoms);
    app.prepareCardsGrid(cells);
    EXPECT_FALSE(forAtoms);
    const QPointer<CardsGridViewModel> forCells = app.prepareCardsGrid(cells);
    const std::unique_ptr<CardsGridViewModel> atomsGrid = app.makeCardsGridViewModel(atoms.id);
    EXPECT_FALSE(forCells) << "dropped by the request for another deck";

    // A new epoch of the selected scope makes the held grid stale.
    const QPointer<CardsGridViewModel> beforeChange = app.prepareCardsGrid(cells);
    app.credentialBinding()->callbacks().onCredentialsChanged();
    CardsGridViewModel *afterChange = app.prepareCardsGrid(cells);
    EXPECT_FALSE(beforeChange);
    EXPECT_EQ(app.makeCardsGridViewModel(cells.id).get(), afterChange);

    const QPointer<CardsGridViewModel> stale = app.prepareCardsGrid(cells);
    app.credentialBinding()->callbacks().onCredentialsChanged();
    EXPECT_EQ(app.makeCardsGridViewModel(cells.id)->filteredCards().size(), 2) << "a fresh grid after the change";
    EXPECT_FALSE(stale);
}

TEST(AppContainerFactoriesPreview, BuildsEveryLibraryViewModelOverTheTwinsAndPreparesNothing)
{
    Deck unfiled = factoriesDeck(QStringLiteral("Unfiled"));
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
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] { return UserDefaults::open(path); };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, environment);
    const Deck cells = addFactoriesDeck(app, QStringLiteral("Cells"), 3);

    const auto folders = app.makeFoldersViewModel(false, true);
    EXPECT_FALSE(folders->hasLoadedSnapshot());
    QCoro::waitFor(folders->loadIfNeeded());
    EXPECT_TRUE(folders->hasLoadedSnapshot());
    EXPECT_EQ(folders->unfiledDecks().size(), 1);
    EXPECT_TRUE(app.makeFoldersViewModel(false, false)->hasLoadedSnapshot()) << "asked to read at once";

    // The grid shows the deck's header until its off-main load brings the cards.
    const auto grid = app.makeCardsGridViewModel(cells.id);
    ASSERT_TRUE(grid->deck());
    EXPECT_TRUE(grid->deck()->cards.isEmpty());
    CardsGridViewModel *prepared = app.prepareCardsGrid(cells);
    ASSERT_TRUE(prepared);
    const std::unique_ptr<CardsGridViewModel> handed = app.makeCardsGridViewModel(cells.id);
    EXPECT_EQ(handed.get(), prepared);
    QDeadlineTimer patience(10000);
    while (!handed->hasLoadedDeck() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(handed->hasLoadedDeck());
    EXPECT_EQ(handed->filteredCards().size(), 3);
}
