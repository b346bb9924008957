// The archive, the deck page and the study-pack catalogue view models over in-memory stores.

#include "Library/InMemoryDeckRepository.h"
#include "LibraryViewModelFixtures.h"
#include "SignalCounter.h"
#include "StorePacks/StorePackRepository.h"
#include "Study/DeckStudySettingsStore.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/DeckDetailViewModel.h"
#include "ViewModels/Library/StoreViewModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::library_fixtures;


// The view model's use cases and the test share one repository, so a test can change the store
// behind the view model or make its writes fail.
class ArchiveViewModelTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    // GoogleTest builds a new fixture for each test, so the count starts at zero every time.
    int libraryChanges = 0;

    [[nodiscard]] std::unique_ptr<ArchiveViewModel> makeArchive()
    {
        // The callback captures the fixture, so the returned view model must not outlive it.
        return std::make_unique<ArchiveViewModel>(LoadArchiveUseCase(repository), RestoreArchivedItemUseCase(repository),
                                                  PurgeArchivedItemUseCase(repository), EmptyArchiveUseCase(repository),
                                                  [this] { ++libraryChanges; });
    }

    // The deck has to be stored before it can be archived by its ID. The returned copy was made
    // before archiving and does not reflect it.
    Deck archivedDeck(const QString &title)
    {
        Deck deck = deckTitled(title);
        repository->createDeck(deck);
        const ArchiveDeckUseCase archive(repository);
        archive.execute(deck.id);
        return deck;
    }
};

// Reads always reach the in-memory store. A failing save throws before it gets there, so the
// settings stored earlier stay as they were.
class FailingSettingsStore final : public DeckStudySettingsStore {
public:
    bool fails = false;
    [[nodiscard]] DeckStudySettings settings(const QUuid &deckID) const override { return m_stored.settings(deckID); }
    void save(const DeckStudySettings &settings, const QUuid &deckID) override
    {
        if (fails)
            throw std::runtime_error("settings unavailable");
        m_stored.save(settings, deckID);
    }

private:
    InMemoryDeckStudySettingsStore m_stored;
};


TEST(ArchiveItemDetail, WordsCardsAndDecksWithTheirPlurals)
{
    const auto item = [](ArchivedItem::Kind kind, std::int64_t decks, std::int64_t cards) {
        ArchivedItem made;
        made.kind = kind;
        made.deckCount = decks;
        made.cardCount = cards;
        return made;
    };
    // A deck's text leaves its deck count out: the 7 passed here must not show.
    EXPECT_EQ(ArchiveViewModel::itemDetail(item(ArchivedItem::Kind::deck, 7, 1)), QStringLiteral("1 card"));
    EXPECT_EQ(ArchiveViewModel::itemDetail(item(ArchivedItem::Kind::deck, 1, 0)), QStringLiteral("0 cards"));
    // Each part picks its own plural, and zero takes the plural form: one deck with no cards gives
    // "1 deck" beside "0 cards".
    EXPECT_EQ(ArchiveViewModel::itemDetail(item(ArchivedItem::Kind::folder, 1, 0)),
              QStringLiteral("1 deck \u00B7 0 cards"));
    EXPECT_EQ(ArchiveViewModel::itemDetail(item(ArchivedItem::Kind::folder, 2, 1)),
              QStringLiteral("2 decks \u00B7 1 card"));
}

TEST_F(ArchiveViewModelTest, ListsAtOnceRestoresAndReportsFailures)
{
    // Archived before the view model exists, and no reload() follows, so the single item must come
    // from construction.
    archivedDeck(QStringLiteral("Old"));
    auto archive = makeArchive();
    ASSERT_EQ(archive->items().size(), 1);

    // From here the hook throws, so the restore must leave the item listed, set the message and
    // not run the change callback.
    repository->setWriteHook([](QStringView) { throw std::runtime_error("store unavailable"); });
    archive->restore(archive->items().constFirst());
    EXPECT_EQ(archive->errorMessage(), QStringLiteral("The library change could not be saved. Please try again."));
    EXPECT_EQ(archive->items().size(), 1);
    EXPECT_EQ(libraryChanges, 0);

    // With the hook cleared, the same restore goes through, and its success also has to remove the
    // earlier error message.
    repository->setWriteHook({});
    archive->restore(archive->items().constFirst());
    EXPECT_EQ(archive->errorMessage(), std::nullopt);
    EXPECT_TRUE(archive->isEmpty());
    EXPECT_EQ(libraryChanges, 1);

    archive->emptyArchive(); // an empty archive empties fine
    // Emptying counts as a change even when nothing was left to remove, which takes the count from
    // 1 to 2.
    EXPECT_EQ(libraryChanges, 2);

    archivedDeck(QStringLiteral("Older"));
    // The deck was archived directly in the repository, so the list is still empty until this
    // reload. constFirst() below needs an item to be there.
    archive->reload();
    archive->purge(archive->items().constFirst());
    EXPECT_TRUE(archive->isEmpty());
    EXPECT_EQ(libraryChanges, 3);
}

TEST(DeckDetailViewModel, CountsFiltersAndRestoresSettingsAfterAFailedSave)
{
    // A fixed instant serves as the page's clock, so the due counts do not depend on when the test
    // runs.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
    auto repository = std::make_shared<InMemoryDeckRepository>();
    const Deck deck = deckTitled(QStringLiteral("Cells"));
    repository->createDeck(deck);
    // The cards made here differ in their due date only: exactly at the clock, one second after
    // it, and none at all.
    const auto reviewed = [&](std::optional<QDateTime> due) {
        Flashcard card = textCard(deck.id, QStringLiteral("q"), QStringLiteral("a"));
        card.reviewState.repetitions = 1;
        card.reviewState.intervalDays = 1;
        card.reviewState.lastReviewedAt = now.addDays(-1);
        card.reviewState.dueDate = std::move(due);
        repository->createFlashcard(card);
        return card;
    };
    const Flashcard fresh = textCard(deck.id, QStringLiteral("q"), QStringLiteral("a"));
    repository->createFlashcard(fresh);
    reviewed(now);
    reviewed(now.addSecs(1));
    reviewed(std::nullopt);

    // The page keeps using this very object, as the later switch of its fails flag shows, so it is
    // declared first and outlives the page.
    FailingSettingsStore settings;
    // Both loaders hold the shared repository and query it on each call, so a later reload() sees
    // the deck's deletion.
    const auto summary = [repository](const QUuid &id) { return repository->deckSummary(id); };
    const auto states = [repository](const QUuid &id) { return repository->cardSchedulingStates(id); };
    DeckDetailViewModel page(deck.id, summary, states, settings, [now] { return now; });
    // Due is counted apart from the four statuses: those add up to all four cards, while two of
    // the same cards also count as due.
    EXPECT_EQ(page.count(ReviewFilter::due), 2);
    EXPECT_EQ(page.count(ReviewFilter::new_), 1);
    EXPECT_EQ(page.count(ReviewFilter::new_) + page.count(ReviewFilter::failed) + page.count(ReviewFilter::inProcess) +
                  page.count(ReviewFilter::mastered),
              4);

    // A classifier without an entry for a card counts it as new.
    DeckDetailViewModel classified(deck.id, summary, states, settings, [now] { return now; },
                                   [](const QList<CardSchedulingState> &, const QDateTime &) {
                                       return QHash<QUuid, CardStatus>();
                                   });
    EXPECT_EQ(classified.count(ReviewFilter::new_), 4);
    // Due stays at 2 although the classifier returned nothing, so that count does not rest on the
    // classifier's result.
    EXPECT_EQ(classified.count(ReviewFilter::due), 2);

    page.toggleFilter(ReviewFilter::due);
    page.toggleFilter(ReviewFilter::mastered);
    // The second toggle takes the filter out again, and the due filter selected before it stays.
    page.toggleFilter(ReviewFilter::mastered);
    EXPECT_TRUE(page.isSelected(ReviewFilter::due));
    EXPECT_FALSE(page.isSelected(ReviewFilter::mastered));
    page.clearFilters();
    EXPECT_TRUE(page.selectedFilters().empty());

    DeckStudySettings changed = page.settings();
    changed.cardsPerSession = 40;
    page.setSettings(changed);
    settings.fails = true;
    page.saveSettings();
    // Nothing had been saved before, so the failed save takes the page from 40 cards per session
    // back to the default settings.
    EXPECT_EQ(page.settings(), DeckStudySettings::defaultValue());
    EXPECT_EQ(page.persistenceErrorMessage(), QStringLiteral("The study settings could not be saved. Please try again."));
    settings.fails = false;
    // The failed save discarded the edit, so it has to be set again before the retry. The
    // successful save then clears the message.
    page.setSettings(changed);
    page.saveSettings();
    EXPECT_EQ(page.persistenceErrorMessage(), std::nullopt);

    repository->deleteDeck(deck.id);
    // The page learns of the deletion only through this reload. A missing deck leaves no filter
    // counts at all, rather than a row of zeros.
    page.reload();
    EXPECT_TRUE(page.isDeckMissing());
    EXPECT_TRUE(page.filterCounts().empty());
}

// The catalogue's packs, counting every lookup of one pack.
class CountedStorePackLookups final : public StorePackRepository {
public:
    // The counter belongs to the caller and is held by reference, so it must outlive this object.
    CountedStorePackLookups(std::shared_ptr<StorePackRepository> packs, int &lookups)
        : m_packs(std::move(packs)), m_lookups(lookups)
    {
    }

    [[nodiscard]] QList<StorePack> allPacks() const override { return m_packs->allPacks(); }
    [[nodiscard]] std::optional<StorePack> pack(const QUuid &packID) const override
    {
        // Allowed in a const method because the member is a reference: the int it refers to
        // changes, not the object.
        ++m_lookups;
        return m_packs->pack(packID);
    }

private:
    std::shared_ptr<StorePackRepository> m_packs;
    int &m_lookups;
};

TEST(StoreViewModels, FilterByCategoryAndPublishEveryImportOutcome)
{
    StorePack math{QUuid::createUuid(), QStringLiteral("Algebra"), {}, StorePackCategory::mathematics, {}, {}, {}, {}, {}};
    StorePack physics{QUuid::createUuid(), QStringLiteral("Optics"), {}, StorePackCategory::physics, {}, {}, {}, {}, {}};
    auto packs = std::make_shared<LocalStorePackRepository>(QList<StorePack>{math, physics});
    StoreViewModel store{LoadStorePacksUseCase(packs)};
    // With no category selected, the filter lets the whole catalogue through.
    EXPECT_EQ(store.filteredPacks(), store.packs());
    store.setSelectedCategory(StorePackCategory::physics);
    EXPECT_EQ(store.filteredPacks(), QList<StorePack>{physics});
    store.setSelectedCategory(StorePackCategory::languages);
    // A category without packs gives an empty list and does not fall back to showing everything.
    EXPECT_TRUE(store.filteredPacks().isEmpty());

    int imports = 0;
    // Only the import goes through the counting wrapper. The detail view model loads its pack from
    // the plain repository, so that lookup does not add to the count.
    const ImportStorePackUseCase importPack(std::make_shared<CountedStorePackLookups>(packs, imports),
                                            std::make_shared<InMemoryDeckRepository>(),
                                            std::make_shared<InMemoryStorePackImportStore>());
    // A fresh random ID matches neither pack, so the page has no pack and its import has nothing
    // to bring in.
    StorePackDetailViewModel unknown(QUuid::createUuid(), LoadStorePackDetailUseCase(packs), importPack);
    EXPECT_EQ(unknown.pack(), std::nullopt);
    signal_testing::SignalCounter results(&unknown, &StorePackDetailViewModel::importResultChanged);
    unknown.importIntoLibrary();
    unknown.importIntoLibrary();
    EXPECT_EQ(unknown.importResult(), StorePackImportResult::unavailable());
    // The second import ends in the same result as the first, and the signal must still fire: it
    // reports each outcome, not only a changed value.
    EXPECT_EQ(results.count(), 2);
    // Each import looks the pack up again, so an earlier unavailable result is not reused.
    EXPECT_EQ(imports, 2);
}
