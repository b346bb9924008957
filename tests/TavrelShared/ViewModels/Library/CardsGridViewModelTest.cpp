// The card grid over the in-memory deck repository: the search and tag filter, the tag list, loading
// with held off-main reads, and the bulk actions with their texts.

#include "LibraryViewModelFixtures.h"
#include "SignalCounter.h"
#include "Library/InMemoryDeckRepository.h"
#include "ViewModels/Library/CardsGridViewModel.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::library_fixtures;
using tavrel::signal_testing::SignalCounter;


// Runs the card grid against an in-memory repository, so checks can compare what the grid shows
// with what was stored. The fixture seeds one deck, makeGrid builds a grid over it, and the tests
// drive filtering, loading, selection and bulk edits through the grid's own methods. Without a
// reader the grid reads while it is constructed, so cards must be added before makeGrid or wait
// for a later read. With a HeldReads reader nothing arrives until finishOldest is called, which
// leaves room to change the store in between.
CardTag gridTag(const QString &name)
{
    // The id is random, so two tags made from one name are still different tags. A test that needs
    // the same tag on two cards must reuse the object.
    return CardTag::make(QUuid::createUuid(), name);
}

class CardsGridViewModelTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    // Members are initialized in declaration order, so repository must stay above deck: this
    // lambda already writes through it.
    Deck deck = [this] {
        Deck made = deckTitled(QStringLiteral("Cells"));
        repository->createDeck(made);
        return made;
    }();

    // Writes straight to the repository. A grid that exists already does not show the card until
    // it reads the deck again.
    Flashcard addCard(const QString &front, const QString &back, CardType type = CardType::basic,
                      QList<CardTag> tags = {})
    {
        Flashcard card = textCard(deck.id, front, back, type, std::move(tags));
        repository->createFlashcard(card);
        return card;
    }

    // An empty reader selects the synchronous mode, where construction itself reads the deck; a
    // given reader leaves loading to prepare and appear. The initial deck only supplies what can
    // be shown before the first read, such as the title.
    [[nodiscard]] std::unique_ptr<CardsGridViewModel> makeGrid(CardsGridViewModel::DeckReader reader = {},
                                                               std::optional<Deck> initial = std::nullopt)
    {
        // The use cases share the fixture's repository, so edits made by the grid can be checked
        // with fetchDeck, and a write hook set there reaches the grid's writes.
        return std::make_unique<CardsGridViewModel>(deck.id, std::move(initial), LoadDeckDetailUseCase(repository),
                                                    std::move(reader), UpdateFlashcardUseCase(repository),
                                                    DeleteFlashcardUseCase(repository));
    }

    [[nodiscard]] static QList<QUuid> idsOf(const QList<Flashcard> &cards)
    {
        // Keeps the cards' order, so comparing the result checks the order as well as the
        // membership.
        QList<QUuid> ids;
        for (const Flashcard &card : cards)
            ids.append(card.id);
        return ids;
    }
};


TEST_F(CardsGridViewModelTest, SearchMatchesTheJoinedLowerCasedTextsAsOneSubstring)
{
    const CardTag organelle = gridTag(QStringLiteral("Organelle"));
    const Flashcard basic = addCard(QStringLiteral("The mitochondria"), QStringLiteral("Powerhouse of the cell"),
                                    CardType::basic, {organelle});
    const Flashcard reverse = addCard(QStringLiteral("Ribosome"), QStringLiteral("Protein factory"),
                                      CardType::basicReverse);
    const Flashcard accented = addCard(QStringLiteral("Café"), QStringLiteral("Coffee"), CardType::typedAnswer);
    auto grid = makeGrid();

    // Front and back are joined with a space, so "mitochondria powerhouse" matches across the two
    // sides and the same letters run together do not. The query is trimmed and lower-cased, and
    // "basic" finds two cards that carry the word only through their type. Accents are not folded:
    // "cafe" misses "Café".
    const struct {
        const char *query;
        QList<QUuid> found;
    } cases[] = {
        {"  BASIC ", {basic.id, reverse.id}},
        {"mitochondria powerhouse", {basic.id}},
        {"mitochondriapowerhouse", {}},
        {"oRgAnElLe", {basic.id}},
        {"cafe", {}},
        {"café", {accented.id}},
        {"o", {basic.id, reverse.id, accented.id}}, // every card passes
        {"", {basic.id, reverse.id, accented.id}},
    };
    // One grid serves all the queries, so the cases also show that a search starts again from the
    // whole deck: after "café" leaves one card, "o" gives three.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        grid->setSearchText(QString::fromUtf8(c.query));
        EXPECT_EQ(idsOf(grid->filteredCards()), c.found);
    }
}

TEST_F(CardsGridViewModelTest, TheTagFilterAndTheTagListWorkByTagIdentity)
{
    const CardTag zebra = gridTag(QStringLiteral("Zebra"));
    const CardTag alphaFirst = gridTag(QStringLiteral("Alpha"));
    const CardTag alphaSecond = gridTag(QStringLiteral("ALPHA"));
    const Flashcard first = addCard(QStringLiteral("1"), QStringLiteral("a"), CardType::basic, {zebra, alphaFirst});
    const Flashcard second = addCard(QStringLiteral("2"), QStringLiteral("b"), CardType::basic, {alphaSecond});
    // With no tags, this card drops out as soon as a filter is set, and its absence from the
    // results below is the check.
    const Flashcard untagged = addCard(QStringLiteral("3"), QStringLiteral("c"));
    auto grid = makeGrid();

    // The list merges tags whose names differ only in case and keeps the one met first, so three
    // tags give two entries. It is sorted by name: Zebra comes last although it is the first tag
    // on the first card.
    const QList<CardTag> tags = grid->availableTags();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0], alphaFirst);
    EXPECT_EQ(tags[1], zebra);

    // Filtering goes by id, not by name. Although the list shows a single Alpha, this id finds
    // only the first card, and adding the second id widens the result to cards with either tag.
    grid->toggleTagFilter(alphaFirst.id);
    EXPECT_EQ(idsOf(grid->filteredCards()), QList<QUuid>{first.id});
    grid->toggleTagFilter(alphaSecond.id);
    EXPECT_EQ(idsOf(grid->filteredCards()), (QList<QUuid>{first.id, second.id}));
    grid->toggleTagFilter(alphaFirst.id);
    grid->toggleTagFilter(alphaSecond.id);
    // An id that no card carries still counts as an active filter, so the result is empty rather
    // than the whole deck.
    grid->toggleTagFilter(QUuid::createUuid());
    EXPECT_TRUE(grid->filteredCards().isEmpty());
    (void)untagged;
}

TEST_F(CardsGridViewModelTest, OffMainResultsApplyOnlyWhileCurrentAndEqualOnesPublishNothing)
{
    addCard(QStringLiteral("Q"), QStringLiteral("A"));
    HeldReads<Deck> reads([&] { return repository->fetchDeck(deck.id); });
    // The header gives the grid its title before any read ends, while hasLoadedDeck stays false
    // because no stored deck has arrived.
    Deck header = deck;
    auto grid = makeGrid(reads.reader(), header);
    EXPECT_FALSE(grid->hasLoadedDeck());
    EXPECT_EQ(grid->title(), QStringLiteral("Cells"));

    grid->prepare();
    // A second prepare joins the read in flight. The appear below does the same, so the one
    // finished read both loads the deck and completes appear.
    grid->prepare();
    EXPECT_EQ(reads.started, 1);
    int appeared = 0;
    QCoro::connect(grid->appear(), grid.get(), [&] { ++appeared; });
    reads.finishOldest();
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(reads.started, 1);
    EXPECT_TRUE(grid->hasLoadedDeck());
    EXPECT_TRUE(grid->hasCards());
    // Once the deck is loaded, prepare has nothing left to do and starts no read.
    grid->prepare();
    EXPECT_EQ(reads.started, 1);

    SignalCounter decks(grid.get(), &CardsGridViewModel::deckChanged);
    // A later appearance does read again. The result equals the deck already held, so deckChanged
    // must stay silent.
    QCoro::connect(grid->appear(), grid.get(), [] {});
    reads.finishOldest();
    EXPECT_EQ(decks.count(), 0); // the same deck again

    // A reload while a read is in flight drops that read's result.
    QCoro::connect(grid->appear(), grid.get(), [] {});
    repository->deleteDeck(deck.id);
    grid->reload();
    EXPECT_TRUE(grid->isDeckMissing());
    // The deck is back in the store before the held read ends, so applying that read would make
    // the grid show it again. Staying missing means the result was dropped.
    repository->createDeck(deck);
    reads.finishOldest();
    EXPECT_TRUE(grid->isDeckMissing());
    // A missing deck falls back to the general title, not to the header passed in at the start.
    EXPECT_EQ(grid->title(), QStringLiteral("Cards"));
}

TEST_F(CardsGridViewModelTest, TheSynchronousModeReadsAtConstructionAndAgainFromTheSecondAppearance)
{
    auto grid = makeGrid();
    EXPECT_TRUE(grid->hasLoadedDeck());
    addCard(QStringLiteral("Q"), QStringLiteral("A"));
    // The first appearance relies on the read done at construction, which came before addCard, so
    // the card is still unseen. The second one reads again and finds it.
    QCoro::connect(grid->appear(), grid.get(), [] {});
    EXPECT_FALSE(grid->hasCards());
    QCoro::connect(grid->appear(), grid.get(), [] {});
    EXPECT_TRUE(grid->hasCards());
}

TEST_F(CardsGridViewModelTest, AssigningATagSavesEverySelectedCardAndCountsTheSelection)
{
    const CardTag existing = gridTag(QStringLiteral("biology"));
    const Flashcard a = addCard(QStringLiteral("a"), QStringLiteral("1"), CardType::basic, {existing});
    const Flashcard b = addCard(QStringLiteral("b"), QStringLiteral("2"));
    auto grid = makeGrid();
    grid->setOperationMessage(QStringLiteral("earlier"));
    grid->beginSelection();
    // With nothing selected the call ends before it touches the message, so the earlier text
    // stays.
    grid->assignTag(QStringLiteral("Biology"));
    EXPECT_EQ(grid->operationMessage(), QStringLiteral("earlier")); // nothing selected

    grid->toggleCardSelection(a.id);
    grid->toggleCardSelection(b.id);
    grid->toggleCardSelection(QUuid::createUuid()); // no longer in the deck
    // A blank name and one containing "::" are refused without a message, and the selection
    // survives for the valid name below.
    for (const QString &bad : {QStringLiteral("   "), QStringLiteral("x::y")}) {
        grid->assignTag(bad);
        EXPECT_EQ(grid->operationMessage(), QStringLiteral("earlier"));
    }
    grid->assignTag(QStringLiteral("  Biology "));
    // The count is the size of the selection, not the number of saved cards: two cards exist and
    // the third id is unknown, yet the text says 3.
    EXPECT_EQ(grid->operationMessage(), QStringLiteral("Tag assigned to 3 cards."));
    EXPECT_FALSE(grid->isSelecting());
    EXPECT_TRUE(grid->selectedCardIDs().isEmpty());
    const QList<Flashcard> stored = repository->fetchDeck(deck.id)->cards;
    // The card already had "biology", which equals the new name once normalized, so it keeps its
    // own tag and gains no second one.
    EXPECT_EQ(stored[0].tags, QList<CardTag>{existing});
    ASSERT_EQ(stored[1].tags.size(), 1);
    EXPECT_EQ(stored[1].tags[0].name, QStringLiteral("Biology"));
    EXPECT_EQ(stored[1].tags[0].normalizedName, QStringLiteral("biology"));

    grid->toggleCardSelection(a.id);
    // Neither card has a tag with this id, but the text still counts the one selected card.
    grid->removeTag(QUuid::createUuid());
    EXPECT_EQ(grid->operationMessage(), QStringLiteral("Tag removed from 1 card."));
}

TEST_F(CardsGridViewModelTest, AFailedSaveStopsAndKeepsTheSelection)
{
    const Flashcard a = addCard(QStringLiteral("a"), QStringLiteral("1"));
    const Flashcard b = addCard(QStringLiteral("b"), QStringLiteral("2"));
    const Flashcard c = addCard(QStringLiteral("c"), QStringLiteral("3"));
    auto grid = makeGrid();
    grid->beginSelection();
    for (const Flashcard &card : {a, b, c})
        grid->toggleCardSelection(card.id);
    int writes = 0;
    repository->setWriteHook([&](QStringView operation) {
        // The name is tested first, so only card updates advance the counter. Card a makes it 1
        // and is saved, card b makes it 2 and throws, and card c would make it 3.
        if (operation == u"updateFlashcard" && ++writes == 2)
            throw std::runtime_error("store unavailable");
    });
    grid->assignTag(QStringLiteral("New"));
    EXPECT_EQ(writes, 2); // the third card was not attempted
    EXPECT_EQ(grid->operationMessage(), QStringLiteral("The selected cards could not be updated."));
    EXPECT_TRUE(grid->isSelecting());
    // The selection still holds all three cards, including the one already saved, so repeating the
    // action covers them all.
    EXPECT_EQ(grid->selectedCardIDs().size(), 3);
    // The store holds the new tag on card a, but after a failure the grid keeps the deck it had.
    EXPECT_TRUE(grid->deck()->cards[0].tags.isEmpty()); // not re-read
}

TEST_F(CardsGridViewModelTest, DeletingCountsWithTheSingularOnlyForOne)
{
    auto grid = makeGrid();
    // An empty selection still produces a sentence here, "0 cards deleted.", unlike assignTag,
    // which leaves the message alone.
    const struct {
        int cards;
        const char *text;
    } cases[] = {{1, "1 card deleted."}, {2, "2 cards deleted."}, {0, "0 cards deleted."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cards);
        // These cards are added after the grid has read the deck. Selecting and deleting work by
        // id, so the grid need not have loaded them.
        for (int i = 0; i < c.cards; ++i)
            grid->toggleCardSelection(addCard(QStringLiteral("q"), QStringLiteral("a")).id);
        grid->deleteSelection();
        EXPECT_EQ(grid->operationMessage(), QString::fromUtf8(c.text));
        EXPECT_FALSE(grid->hasCards());
    }

    grid->toggleCardSelection(addCard(QStringLiteral("q"), QStringLiteral("a")).id);
    grid->toggleTagFilter(QUuid::createUuid());
    // The hook refuses every write, the fixture's own included, so it is set only after the card
    // has been added.
    repository->setWriteHook([](QStringView) { throw std::runtime_error("store unavailable"); });
    grid->deleteSelection();
    EXPECT_EQ(grid->operationMessage(), QStringLiteral("The selected cards could not be deleted. Please try again."));
    EXPECT_EQ(grid->selectedCardIDs().size(), 1);
    // Ending the selection clears the cards only; the tag filter belongs to the view and stays.
    grid->endSelection();
    EXPECT_TRUE(grid->selectedCardIDs().isEmpty());
    EXPECT_EQ(grid->selectedTagIDs().size(), 1);
}

TEST_F(CardsGridViewModelTest, ItemsForQmlFollowTheSearchTheTagFilterAndTheSelection)
{
    const CardTag organelle = gridTag(QStringLiteral("Organelle"));
    const Flashcard tagged = addCard(QStringLiteral("Mitochondria"), QStringLiteral("Powerhouse"), CardType::basic,
                                     {organelle});
    const Flashcard other = addCard(QStringLiteral("Ribosome"), QStringLiteral("Factory"));
    auto grid = makeGrid();
    SignalCounter shown(grid.get(), &CardsGridViewModel::filteredCardsChanged);
    SignalCounter tags(grid.get(), &CardsGridViewModel::tagItemsChanged);

    ASSERT_EQ(grid->cardItems().size(), 2);
    const auto first = grid->cardItems().constFirst().value<LibraryCardRecord>();
    EXPECT_EQ(first.id(), libraryRecordID(tagged.id));
    EXPECT_EQ(first.front(), QStringLiteral("Mitochondria"));
    EXPECT_EQ(first.back(), QStringLiteral("Powerhouse"));
    EXPECT_EQ(first.tagNames(), QStringList{QStringLiteral("Organelle")});
    EXPECT_EQ(first.typeTitle(), title(CardType::basic));

    grid->setSearchText(QStringLiteral("ribo"));
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(grid->cardItems().size(), 1);
    EXPECT_EQ(grid->cardItems().constFirst().value<LibraryCardRecord>().id(), libraryRecordID(other.id));
    // Clears the search so that the tag filter alone decides the items below.
    grid->setSearchText(QString());

    const auto tag = grid->tagItems().constFirst().value<LibraryTagRecord>();
    EXPECT_FALSE(tag.isFiltering());
    // An item carries its own filtering state, so toggling has to publish the tag items again for
    // the view to see the change.
    grid->toggleTagFilterWithID(tag.id());
    EXPECT_EQ(tags.count(), 1);
    EXPECT_TRUE(grid->tagItems().constFirst().value<LibraryTagRecord>().isFiltering());
    EXPECT_EQ(grid->cardItems().size(), 1);
    // Text that is not an id is ignored, and no signal is sent.
    grid->toggleTagFilterWithID(QStringLiteral("not an id"));
    EXPECT_EQ(tags.count(), 1);

    // This card is hidden by the tag filter at this point. Selection does not depend on what is
    // shown, so it can still be selected.
    grid->toggleCardSelectionWithID(libraryRecordID(other.id));
    EXPECT_TRUE(grid->selection().contains(libraryRecordID(other.id)));
    EXPECT_EQ(grid->selection().count(), 1);
}
