// The deck page's derivations over the library view model and the in-memory deck repository: the
// header line and tiles of a small deck, the tag chips keyed by name, the filter and search rules,
// the shown card, and the bulk delete limited to what the page shows.

#include "Deck/DeckCardRecord.h"
#include "Deck/DeckPageModel.h"
#include "LibraryViewModelFixtures.h"
#include "Library/InMemoryDeckRepository.h"
#include "ViewModels/Library/FoldersViewModel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::library_fixtures;

namespace {

// Checks what a deck page shows against the library view model over an in-memory repository, with
// the clock pinned to noon UTC on 1 March 2026 so that due dates do not depend on the day of the
// run. Each test starts from a fresh three-card deck. Changes reach the page through its own
// methods, or by a write to the repository followed by a reload of the library, which the page
// follows. Some tests build further pages over the same library to get clean filters, another deck
// or a clock that moves.
QDateTime deckPageTestNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

// Keeps the page's order and any duplicates, so comparing these lists also catches a card in the
// wrong place or shown twice.
QStringList deckPageFronts(const QList<Flashcard> &cards)
{
    QStringList fronts;
    for (const Flashcard &card : cards)
        fronts.append(card.document.front.plainText());
    return fronts;
}

// Deck "Bio": A new without a due date; B learning with 2 lapses, due yesterday, tagged "exam";
// C mastered.
class DeckPageModelTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    // Declared before the cards, because their initialisers take bio.id.
    Deck bio = deckTitled(QStringLiteral("Bio"));
    Flashcard a = textCard(bio.id, QStringLiteral("A"), QStringLiteral("alpha"));
    Flashcard b = textCard(bio.id, QStringLiteral("B"), QStringLiteral("beta"), CardType::cloze,
                           {CardTag::make(QUuid::createUuid(), QStringLiteral("exam"))});
    Flashcard c = textCard(bio.id, QStringLiteral("C"), QStringLiteral("gamma"), CardType::multipleChoice);
    // The page is given a plain pointer to this model, so the model is declared first and
    // destroyed last.
    std::unique_ptr<FoldersViewModel> folders;
    std::unique_ptr<DeckPageModel> page;

    void SetUp() override
    {
        const QDateTime now = deckPageTestNow();
        // The last argument is the due date: yesterday for B, 30 days ahead for C. A keeps the
        // state textCard gave it.
        b.reviewState = ReviewState::make(3, 2, 2.2, 2, now.addDays(-3), now.addDays(-1));
        c.reviewState = ReviewState::make(8, 40, 2.6, 0, now.addDays(-10), now.addDays(30));
        c.options = {AnswerOption{QUuid::createUuid(), QStringLiteral("Chloroplast"), true},
                     AnswerOption{QUuid::createUuid(), QStringLiteral("Nucleus"), false}};
        // States and options are set before this line, since this is the write that puts the cards
        // in the repository.
        repository->createDeckWithCards(bio, {a, b, c});
        // The library and the page get the same pinned clock, so neither judges a due date by the
        // real time.
        folders = std::make_unique<FoldersViewModel>(FoldersViewModel::UseCases::over(repository, deckPageTestNow),
                                                     false);
        page = std::make_unique<DeckPageModel>(folders.get(), bio.id, deckPageTestNow);
    }
};

TEST_F(DeckPageModelTest, HeaderAndTilesCountDueCardsAlike)
{
    // A was never reviewed: it is new, neither in the header's due count nor on the "Due" tile.
    EXPECT_EQ(page->title(), QStringLiteral("Bio"));
    // Only B counts as due: A is new and C is not due for another 30 days.
    EXPECT_EQ(page->statsLine(), QStringLiteral("3 cards · 1 due"));
    EXPECT_EQ(page->cardCount(), 3);
    EXPECT_EQ(page->focusCount(ReviewFilter::due), 1);
    EXPECT_EQ(page->focusCount(ReviewFilter::new_), 1);
    // The tiles overlap. B is both due and failed, so the four tiles that are not zero add up to 4
    // for three cards.
    EXPECT_EQ(page->focusCount(ReviewFilter::failed), 1);
    EXPECT_EQ(page->focusCount(ReviewFilter::mastered), 1);
    EXPECT_EQ(page->focusCount(ReviewFilter::inProcess), 0);
    // The overload taking text finds the filter by its name and must give the same figure as the
    // enum.
    EXPECT_EQ(page->focusCount(QStringLiteral("new")), 1);

    // Typing changes no count.
    page->setSearchText(QStringLiteral("alpha"));
    EXPECT_EQ(page->focusCount(ReviewFilter::due), 1);
    // The search narrows the rows to A, while the due count above still includes the hidden B.
    EXPECT_EQ(deckPageFronts(page->filteredCards()), QStringList{QStringLiteral("A")});
}

// The header, the tiles and the library's tile for the deck give one due figure, whatever the mix:
// new cards (with or without a due date) are "New", never "Due".
TEST_F(DeckPageModelTest, TheHeaderTheTilesAndTheLibraryAgreeOnDue)
{
    const QDateTime now = deckPageTestNow();
    // One deck per row: a card is made for each state, and due and fresh are the figures expected
    // for that deck.
    struct Mix {
        const char *name;
        QList<ReviewState> states;
        int due;
        int fresh;
    };
    // In the last row, of four cards, the one due yesterday and the one reviewed but without a
    // date count as due, the one due tomorrow counts in neither figure, and the unreviewed one is
    // new: 2 due, 1 new. In the second row a due date two days past does not make an unreviewed
    // card due.
    const QList<Mix> mixes = {
        {"five new cards", QList<ReviewState>(5, ReviewState::newState()), 0, 5},
        {"new, one with a past due date", {ReviewState::newState(), ReviewState::make(0, 0, 2.5, 0, std::nullopt, now.addDays(-2))}, 0, 2},
        {"reviewed: due, later, without a date",
         {ReviewState::make(2, 3, 2.5, 0, now.addDays(-4), now.addDays(-1)),
          ReviewState::make(2, 3, 2.5, 0, now.addDays(-4), now.addDays(1)),
          ReviewState::make(2, 3, 2.5, 0, now.addDays(-4), std::nullopt), ReviewState::newState()},
         2, 1},
    };
    for (const Mix &mix : mixes) {
        const Deck deck = deckTitled(QString::fromLatin1(mix.name));
        QList<Flashcard> cards;
        for (const ReviewState &state : mix.states) {
            Flashcard card = textCard(deck.id, QStringLiteral("Q"), QStringLiteral("A"));
            card.reviewState = state;
            cards.append(card);
        }
        repository->createDeckWithCards(deck, cards);
        // The deck was written behind the library's back, so the library reloads before a page is
        // built on it.
        folders->reload();
        const DeckPageModel mixed(folders.get(), deck.id, deckPageTestNow);
        // Every mix has at least two cards, so the plural wording holds for each row.
        EXPECT_EQ(mixed.statsLine(), QStringLiteral("%1 cards · %2 due").arg(cards.size()).arg(mix.due)) << mix.name;
        EXPECT_EQ(mixed.focusCount(ReviewFilter::due), mix.due) << mix.name;
        EXPECT_EQ(mixed.focusCount(ReviewFilter::new_), mix.fresh) << mix.name;
        // What the library's tile shows for the deck (the stored summary is the repository tests').
        const std::optional<Deck> full = repository->fetchDeck(deck.id);
        ASSERT_TRUE(full) << mix.name;
        // This figure is computed from the deck fetched from the repository, not by the page, so
        // the page is not merely compared with itself.
        EXPECT_EQ(full->stats(now).dueCount, mix.due) << mix.name;
    }
}

// Starts with one tag, "exam" on B, and gives A and C a tag that differs only in case.
TEST_F(DeckPageModelTest, OneChipPerNameListsEveryCardCarryingThatName)
{
    ASSERT_EQ(page->availableTags().size(), 1);
    // The selection lives in the library model; the page only applies the tag to whatever is
    // selected there.
    folders->beginSelection();
    folders->toggleCardSelection(a.id);
    folders->toggleCardSelection(c.id);
    page->tagSelectedCards(QStringLiteral("Exam"));
    // Rules out a failed write before the chips are judged.
    ASSERT_FALSE(folders->errorMessage());

    // The new tag has an id of its own; the page followed the library's reload.
    ASSERT_EQ(page->availableTags().size(), 1);
    EXPECT_EQ(page->availableTags().front().normalizedName, QStringLiteral("exam"));
    // A chip can be toggled by the id of one tag, yet it matches by name: B shows as well as A and
    // C, though their tags have different ids.
    page->toggleTag(libraryRecordID(page->availableTags().front().id));
    EXPECT_EQ(deckPageFronts(page->filteredCards()),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    // The chip is the name, so it stays on while the ids behind it change.
    page->toggleTag(QStringLiteral("EXAM"));
    // Three cards would show with the chip on as well, so the next check is what proves that the
    // second toggle switched it off.
    EXPECT_EQ(page->filteredCards().size(), 3);
    EXPECT_TRUE(page->selectedTagNames().isEmpty());
}

// Filters join with "or", while a chip and the search text each narrow the result further.
TEST_F(DeckPageModelTest, FiltersWidenTagsNarrowAndSearchCoversEveryField)
{
    struct Case {
        const char *name;
        std::vector<ReviewFilter> filters;
        QString tag;
        QString search;
        QStringList expected;
    };
    // In the chip case the filters alone would let through A as new and B as failed; "exam" then
    // leaves only B. "cloze" finds B by its type, since no text on the cards holds that word, and
    // "EXAM" shows that case is ignored.
    const std::vector<Case> cases{
        {"nothing selected, blank search", {}, {}, QStringLiteral("   \n"), {"A", "B", "C"}},
        {"due or failed", {ReviewFilter::due, ReviewFilter::failed}, {}, {}, {"B"}},
        {"new or mastered", {ReviewFilter::new_, ReviewFilter::mastered}, {}, {}, {"A", "C"}},
        {"a chip hides untagged cards", {ReviewFilter::new_, ReviewFilter::failed}, QStringLiteral("exam"), {}, {"B"}},
        {"type title in lower case", {}, {}, QStringLiteral("cloze"), {"B"}},
        {"tag name", {}, {}, QStringLiteral("EXAM"), {"B"}},
        {"option text", {}, {}, QStringLiteral("chloro"), {"C"}},
        {"no fold of accents", {}, {}, QStringLiteral("gámma"), {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Filters, chips and search stay on a page once set, so each case gets a new one.
        DeckPageModel fresh(folders.get(), bio.id, deckPageTestNow);
        for (const ReviewFilter filter : testCase.filters)
            fresh.toggleFilter(filter);
        if (!testCase.tag.isEmpty())
            fresh.toggleTag(testCase.tag);
        fresh.setSearchText(testCase.search);
        EXPECT_EQ(deckPageFronts(fresh.filteredCards()), testCase.expected);
    }
}

TEST_F(DeckPageModelTest, ShownCardFollowsTheFiltersWithoutLosingItsId)
{
    // A click on a row opens that card; the same click at the end of the test closes it.
    page->clickCard(libraryRecordID(b.id));
    ASSERT_TRUE(page->selectedCard());
    EXPECT_EQ(page->selectedCard()->id, b.id);

    page->setSearchText(QStringLiteral("alpha"));
    // The search hides B, so there is no card to show, but its id is kept and the card returns
    // without a click once the search is cleared.
    EXPECT_FALSE(page->selectedCard());
    EXPECT_EQ(page->selectedCardId(), std::optional<QUuid>(b.id));
    page->setSearchText({});
    EXPECT_TRUE(page->selectedCard());

    // B has been reviewed, so the "new" filter hides it just as the search did.
    page->toggleFilter(ReviewFilter::new_);
    EXPECT_FALSE(page->selectedCard());
    page->clearFilters();
    EXPECT_TRUE(page->selectedFilters().empty());
    EXPECT_TRUE(page->selectedCard());

    page->clickCard(libraryRecordID(b.id));
    // Unlike hiding, a second click clears the id as well.
    EXPECT_FALSE(page->selectedCardId());
}

TEST_F(DeckPageModelTest, EmptyStatesTellAnEmptyDeckFromFilteredOut)
{
    page->setSearchText(QStringLiteral("nothing like it"));
    // Read by property name, as QML does, so a renamed property fails here too.
    EXPECT_EQ(page->property("emptyTitle").toString(), QStringLiteral("No cards match these filters"));

    const Deck empty = deckTitled(QStringLiteral("Empty"));
    repository->createDeck(empty);
    DeckPageModel emptyPage(folders.get(), empty.id, deckPageTestNow);
    EXPECT_EQ(emptyPage.property("emptyTitle").toString(), QStringLiteral("This deck has no cards yet"));
    EXPECT_EQ(emptyPage.property("emptyMessage").toString(),
              QStringLiteral("Add your first card with the + button above."));

    // A random id matches no deck. The page falls back to the title "Deck" and an empty header
    // line.
    DeckPageModel missing(folders.get(), QUuid::createUuid(), deckPageTestNow);
    EXPECT_FALSE(missing.hasDeck());
    EXPECT_EQ(missing.title(), QStringLiteral("Deck"));
    EXPECT_TRUE(missing.statsLine().isEmpty());
    // The text for an empty deck needs a deck that exists; an unknown one gets the filter wording.
    EXPECT_EQ(missing.property("emptyTitle").toString(), QStringLiteral("No cards match these filters"));
}

TEST_F(DeckPageModelTest, BulkDeleteRemovesOnlySelectedCardsThePageShows)
{
    folders->beginSelection();
    folders->toggleCardSelection(a.id);
    folders->toggleCardSelection(b.id);
    page->setSearchText(QStringLiteral("beta"));
    // A is selected but hidden by the search, so only B is open to deletion.
    EXPECT_EQ(page->visibleSelectedCardIDs(), QList<QUuid>{b.id});

    page->deleteVisibleSelectedCards();
    // The bulk delete also ends selection mode, although A was selected and not deleted.
    EXPECT_FALSE(folders->isSelecting());
    page->setSearchText({});
    EXPECT_EQ(deckPageFronts(page->filteredCards()), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    // B was the only due card, so "3 cards · 1 due" becomes "2 cards · 0 due".
    EXPECT_EQ(page->statsLine(), QStringLiteral("2 cards · 0 due"));
}

TEST_F(DeckPageModelTest, RowsAndSearchUseTheSidesPlainText)
{
    // A front with an empty paragraph before its word; a back with an empty quote after it.
    Flashcard spaced = textCard(bio.id, QStringLiteral("Osmosis"), QStringLiteral("water"));
    // Put before the word, where a plain join of the blocks would make the row start with a
    // separator.
    spaced.document.front.blocks.insert(spaced.document.front.blocks.begin(),
                                        CardBlock{QUuid::createUuid(), BlockKind::paragraph({})});
    spaced.document.back.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::quote({})});
    repository->createFlashcard(spaced);
    folders->reload();

    // The new card comes last in the deck, so back() is the one with the empty blocks.
    const DeckCardRecord row{page->deck()->cards.back()};
    EXPECT_EQ(row.front(), QStringLiteral("Osmosis"));
    EXPECT_EQ(row.back(), QStringLiteral("water"));
    // The joints of empty blocks are not searchable text.
    page->setSearchText(QStringLiteral("·"));
    EXPECT_TRUE(page->filteredCards().isEmpty());
    page->setSearchText(QStringLiteral("osmosis water"));
    // The two words stand on different sides, so one query can match across front and back.
    EXPECT_EQ(deckPageFronts(page->filteredCards()), QStringList{QStringLiteral("Osmosis")});
}

TEST_F(DeckPageModelTest, HeaderTilesAndRowsReadTheSameInstant)
{
    // A reviewed card that falls due an hour after the page read the deck.
    QDateTime clock = deckPageTestNow();
    Flashcard soon = textCard(bio.id, QStringLiteral("D"), QStringLiteral("delta"));
    soon.reviewState = ReviewState::make(4, 3, 2.4, 0, clock.addDays(-3), clock.addSecs(3600));
    repository->createFlashcard(soon);
    folders->reload();
    // The clock is captured by reference: changing the variable moves the page's time, and the
    // variable has to outlive the page.
    DeckPageModel timed(folders.get(), bio.id, [&] { return clock; });
    // At 12:00 only B is due, as D falls due at 13:00.
    EXPECT_EQ(timed.statsLine(), QStringLiteral("4 cards · 1 due"));
    EXPECT_EQ(timed.focusCount(ReviewFilter::due), 1);

    int countSignals = 0;
    QObject::connect(&timed, &DeckPageModel::countsChanged, [&] { ++countSignals; });
    clock = clock.addSecs(2 * 3600);
    // The clock now stands at 14:00. Toggling the filter makes the page read it again, which
    // brings D into the due cards.
    timed.toggleFilter(ReviewFilter::due);
    EXPECT_EQ(deckPageFronts(timed.filteredCards()), (QStringList{QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(timed.focusCount(ReviewFilter::due), 2);
    EXPECT_EQ(timed.focusedCardCount(), 2);
    EXPECT_EQ(timed.statsLine(), QStringLiteral("4 cards · 2 due"));
    // The due tile, the focused count and the header all changed, yet listeners are told once.
    EXPECT_EQ(countSignals, 1);

    // Typing at the same instant moves no count, so nothing bound to them is told.
    timed.setSearchText(QStringLiteral("delta"));
    EXPECT_EQ(countSignals, 1);
}

TEST_F(DeckPageModelTest, OneLibraryReloadDerivesOnceOverTheNewDeck)
{
    repository->createFlashcard(textCard(bio.id, QStringLiteral("D"), QStringLiteral("delta")));
    std::vector<QStringList> derived;
    // The list is read inside the handler, so it records what a listener sees at the moment of the
    // signal, not the state once the reload is over.
    QObject::connect(page.get(), &DeckPageModel::filteredCardsChanged,
                     [&] { derived.push_back(deckPageFronts(page->filteredCards())); });
    folders->reload();
    // One signal means one derivation; a second could expose a half-updated page. The assertion
    // also guards front() below.
    ASSERT_EQ(derived.size(), 1U);
    EXPECT_EQ(derived.front(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(page->statsLine(), QStringLiteral("4 cards · 1 due"));

    // A reload that finds nothing new derives nothing.
    folders->reload();
    EXPECT_EQ(derived.size(), 1U);
}

} // namespace
