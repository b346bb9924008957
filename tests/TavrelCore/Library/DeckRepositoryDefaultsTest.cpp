/*
 * Tests the default implementations that DeckRepository supplies for its optional operations. A
 * thin repository forwards the required operations to an in-memory store, and the tests call the
 * optional ones on it, so a default can reach the data only through those forwarders. Reads are
 * compared with the full fetches, and writes are checked by fetching the deck again. Where a test
 * needs something the defaults do not do, such as archiving, it works on the store directly.
 */
#include "LibraryFixtures.h"

#include "Library/InMemoryDeckRepository.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// A fixed time serves as the stores' clock and as the base for review dates, so results do not
// depend on when the tests run.
const QDateTime kDefaultsNow = instant("2026-03-01T12:00:00Z");

// Provides only the operations without a default, by forwarding to the
// in-memory store, so every other operation runs its default.
class RequiredOnlyRepository final : public DeckRepository {
public:
    // Keeps a reference and does not own the store, which must outlive this object. The tests
    // declare the store first, so it is destroyed last.
    explicit RequiredOnlyRepository(InMemoryDeckRepository &store) : m_store(store) {}

    QList<Folder> fetchFolders() const override { return m_store.fetchFolders(); }
    QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &id) const override
    {
        return m_store.fetchFoldersInParent(id);
    }
    QList<Deck> fetchDecks() const override { return m_store.fetchDecks(); }
    QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &id) const override
    {
        return m_store.fetchDecksInFolder(id);
    }
    std::optional<Deck> fetchDeck(const QUuid &id) const override { return m_store.fetchDeck(id); }
    QList<Deck> fetchRecentDecks(qsizetype limit) const override { return m_store.fetchRecentDecks(limit); }
    void saveReviewState(const ReviewState &state, const QUuid &card, const QUuid &deck) override
    {
        m_store.saveReviewState(state, card, deck);
    }
    void createFolder(const Folder &folder) override { m_store.createFolder(folder); }
    void updateFolder(const Folder &folder) override { m_store.updateFolder(folder); }
    void deleteFolder(const QUuid &id) override { m_store.deleteFolder(id); }
    void createDeck(const Deck &deck) override { m_store.createDeck(deck); }
    void updateDeck(const Deck &deck) override { m_store.updateDeck(deck); }
    void deleteDeck(const QUuid &id) override { m_store.deleteDeck(id); }
    void createFlashcard(const Flashcard &card) override { m_store.createFlashcard(card); }
    void updateFlashcard(const Flashcard &card) override { m_store.updateFlashcard(card); }
    void deleteFlashcard(const QUuid &id) override { m_store.deleteFlashcard(id); }

private:
    InMemoryDeckRepository &m_store;
};

} // namespace

TEST(DeckRepositoryDefaults, ReadsFallBackToFullShapes)
{
    InMemoryDeckRepository store([] { return kDefaultsNow; });
    RequiredOnlyRepository repository(store);
    const Folder f = folder("F");
    repository.createFolder(f);
    Deck d = deck("D", f.id);
    repository.createDeck(d);
    const Flashcard a = basicCard(d.id);
    const Flashcard b = basicCard(d.id);
    // There is no forwarder for createCards, so the cards get into the store through the default,
    // and the reads below depend on that.
    repository.createCards({a, b});

    EXPECT_EQ(repository.folderSummaries(), repository.fetchFolders()); // folders keep their decks
    EXPECT_EQ(repository.deckSummaries(), repository.fetchDecks());
    EXPECT_EQ(repository.deckSummary(d.id), repository.fetchDeck(d.id));
    EXPECT_EQ(repository.deckMetadata(d.id), repository.fetchDeck(d.id));
    EXPECT_EQ(repository.allDeckMetadata(), repository.fetchDecks());
    // The limit is an upper bound: zero gives nothing, and three gives the one deck there is.
    EXPECT_EQ(repository.recentDeckSummaries(0).size(), 0);
    EXPECT_EQ(repository.recentDeckSummaries(3).size(), 1);
    EXPECT_EQ(repository.folderLibrarySnapshot(false), repository.folderLibrarySnapshot());
    EXPECT_EQ(repository.folderLibrarySnapshot().folders.size(), 1);
    EXPECT_EQ(repository.cardSchedulingStates(d.id),
              (QList<CardSchedulingState>{CardSchedulingState::fromCard(a), CardSchedulingState::fromCard(b)}));
    // The result follows the request, not the deck: asking for b, a, b and an unknown id gives b,
    // a, b. Duplicates are repeated and the unknown id is skipped without an error.
    EXPECT_EQ(repository.cards({b.id, a.id, b.id, QUuid::createUuid()}), (QList<Flashcard>{b, a, b}));
    EXPECT_TRUE(repository.cards({}).isEmpty());
    // The default offers no edit baseline, even for a card that exists.
    EXPECT_FALSE(repository.editBaseline(a.id));
}

TEST(DeckRepositoryDefaults, CardsMetTwiceKeepTheLastAndArchivedDecksAreNotWalked)
{
    InMemoryDeckRepository store([] { return kDefaultsNow; });
    RequiredOnlyRepository repository(store);
    Deck first = deck("First");
    Deck second = deck("Second");
    repository.createDeck(first);
    repository.createDeck(second);
    Flashcard card = basicCard(first.id);
    repository.createFlashcard(card);
    // The same id in a second deck, as a broken import could leave it.
    Flashcard twin = card;
    // The twin keeps the card's id but differs in deck and lapses, so the comparison below can
    // tell which copy was returned.
    twin.deckId = second.id;
    twin.reviewState.lapses = 4;
    // Index 1 is the second deck, in order of creation. The twin is put straight into the stored
    // list, so no repository operation handles the repeated id.
    const_cast<QList<Deck> &>(store.storedDecks())[1].cards.append(twin);
    // Both decks hold the id, and the copy in the later deck replaces the earlier one.
    EXPECT_EQ(repository.cards({card.id}), QList<Flashcard>{twin});

    // Archiving goes through the store because the repository's default would do nothing. With the
    // second deck archived, the lookup finds the first deck's card again, and the archived deck
    // yields no scheduling states.
    store.archiveDeck(second.id, kDefaultsNow);
    EXPECT_EQ(repository.cards({card.id}), QList<Flashcard>{card});
    EXPECT_TRUE(repository.cardSchedulingStates(second.id).isEmpty());
}

TEST(DeckRepositoryDefaults, WritesFallBack)
{
    InMemoryDeckRepository store([] { return kDefaultsNow; });
    RequiredOnlyRepository repository(store);
    Deck d = deck("D");
    const Flashcard c = basicCard(d.id);
    repository.createDeckWithCards(d, {c});
    // Stops the test here if the card was not created, since the checks below read cards[0].
    ASSERT_EQ(repository.fetchDeck(d.id)->cards.size(), 1);

    // The scheduler state is dropped; the review state is saved.
    SchedulerState scheduler;
    const ReviewState legacy = reviewed(9, kDefaultsNow);
    repository.updateSchedulerState(scheduler, legacy, c.id, d.id);
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0].reviewState, legacy);
    EXPECT_FALSE(repository.fetchDeck(d.id)->cards[0].schedulerState);

    Flashcard edited = c;
    edited.reviewState.lapses = 3;
    // The default accepts a baseline and still writes the card, as the changed lapses show.
    repository.updateCard(edited, SyncEditBaseline{{{"card|x", 1}}});
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0].reviewState.lapses, 3);

    // Archive operations do nothing by default.
    repository.archiveDeck(d.id, kDefaultsNow);
    EXPECT_TRUE(repository.fetchDeck(d.id));
    EXPECT_TRUE(repository.archivedItems().isEmpty());
    // Purging reports that nothing was removed, and the deck is still there at the end of these
    // calls.
    EXPECT_EQ(repository.purgeDeck(d.id), PurgedContent::none());
    EXPECT_EQ(repository.purgeFolder(d.id), PurgedContent::none());
    repository.restoreDeck(d.id);
    repository.restoreFolder(d.id);
    repository.archiveFolder(d.id, kDefaultsNow);
    // Checked again after the purge, restore and archive calls, since any of them could have
    // removed the deck.
    EXPECT_TRUE(repository.fetchDeck(d.id));

    const Folder f = folder("Imported");
    Deck inFolder = deck("Inside", f.id);
    // The deck refers to the new folder and the card to the new deck, all passed in one call;
    // finding the deck by folder id shows that the link was kept.
    repository.createContent({f}, {inFolder}, {basicCard(inFolder.id)});
    EXPECT_EQ(repository.fetchDecksInFolder(f.id).size(), 1);
}
