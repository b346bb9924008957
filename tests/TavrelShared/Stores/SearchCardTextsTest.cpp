// The search texts kept in the store give, deck by deck, what the universal search makes of the
// deck repository's loaded cards, through every write of the cards and of their notes, whoever makes it.
#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Stores/SearchCardTexts.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::contract;
using namespace tavrel::persistence;

namespace {

// The part of an indexed card that both sides of the comparison must agree on. Equality covers the
// three fields, so a differing type fails a test even though PrintTo does not show it.
struct SearchTextRow {
    QUuid cardID;
    CardType type;
    std::string searchText;
    friend bool operator==(const SearchTextRow &, const SearchTextRow &) = default;
    friend void PrintTo(const SearchTextRow &row, std::ostream *out)
    {
        *out << row.cardID.toString().toStdString() << " ";
        // GoogleTest calls PrintTo when a comparison fails. Null characters within the text are
        // shown as bars, so that the boundaries they mark stay visible in the failure message.
        for (const char ch : row.searchText)
            *out << (ch == '\0' ? '|' : ch);
    }
};

class SearchCardTextsTest : public ::testing::Test {
protected:
    // Must stay ahead of the two decks: their initializers call addDeck, which writes through this
    // fixture's repository.
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    Deck biology = addDeck(QStringLiteral("Biology"));
    Deck chemistry = addDeck(QStringLiteral("Chemistry"));

    Deck addDeck(const QString &title)
    {
        Deck made = contractDeck(title);
        fx.repository->createDeck(made);
        return made;
    }

    // Keeps the order of the cards, so the vector comparison checks the sequence of the stored
    // rows as well as their contents.
    static std::vector<SearchTextRow> rows(const std::vector<UniversalSearchIndexedCard> &cards)
    {
        std::vector<SearchTextRow> made;
        for (const UniversalSearchIndexedCard &card : cards)
            made.push_back({card.cardID, card.type, card.searchText});
        return made;
    }

    // The texts the search makes of the deck's loaded cards.
    std::vector<SearchTextRow> loadedTexts(const Deck &deck) const
    {
        // Builds the expected side from the previews of each card as the repository loads it,
        // independently of the stored texts. A deck that no longer exists gives no rows, which is
        // what the stored side must give after a deletion.
        std::vector<UniversalSearchIndexedCard> cards;
        const std::optional<Deck> loaded = fx.repository->fetchDeck(deck.id);
        if (!loaded)
            return {};
        for (const Flashcard &card : loaded->cards)
            cards.push_back(UniversalSearchIndexedCard::make(card.id, card.type, card.document.front.previewText(),
                                                             card.document.back.previewText(), card.tags));
        return rows(cards);
    }

    // Run after each write step. A failed ASSERT leaves only this helper, not the calling test, so
    // later steps still run; the trace names the step that failed.
    void expectStoredTextsAsLoaded(const char *step)
    {
        SCOPED_TRACE(step);
        for (const Deck &deck : {biology, chemistry}) {
            const auto stored = readSearchCardTexts(fx.context, fx.scope.selectedScopeId(), deck.id);
            // An absent result is a failed read and differs from a deck without cards, which gives
            // an empty list.
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(rows(*stored), loadedTexts(deck)) << deck.title.toStdString();
        }
        // Compares totals over the whole table. The per-deck reads cannot notice a text row left
        // behind by a deleted card, or one under a deck that is not asked for.
        const auto count = fx.context.select(std::string("SELECT count(*) FROM \"") + CardSearchTextTable::name + "\"",
                                             {}, {store::PropertyType::int64});
        EXPECT_EQ(*count[0][0].getIf<std::int64_t>(), fx.context.count(PersistedFlashcard::entityName.toString()));
    }

    // Looks a note up by its scoped key, made of the selected scope and the note's identifier. The
    // result tests false when there is no such row.
    PersistedNote noteRow(const QUuid &noteID)
    {
        return fetchFirst<PersistedNote>(
            fx.context,
            where<PersistedNote>(PersistedNote::Property::scopedKey, ScopedKeys::scopedKey(fx.scope.selectedScopeId(), noteID)));
    }
};

TEST_F(SearchCardTextsTest, TheStoredTextsFollowEveryWriteOfTheCardsAndTheirNotes)
{
    // A forward card and its reverse share one note: the reverse shows the note's sides exchanged.
    Flashcard forward = contractCard(biology.id, {}, QStringLiteral("What do MITOCHONDRIA make?"));
    // The blanks around the tag and the capitals in the question make the stored text depend on
    // the same normalisation as the search.
    forward.addTag(CardTag::make(QUuid::createUuid(), QStringLiteral(" Pharm ")));
    // Passing the forward card's identifier as the note ties both cards to one note, so one edit
    // of that note must renew two texts.
    const Flashcard reverse =
        Flashcard::make(QUuid::createUuid(), biology.id, forward.id, 1, CardDirection::reverse, {}, std::nullopt,
                        CardType::basic, forward.document.oriented(CardDirection::reverse));
    // Greek letters with an accent check that the text handling is not limited to ASCII.
    const Flashcard cell = contractCard(biology.id, {}, QStringLiteral("Ωμέγα cells"));
    Flashcard acid = contractCard(chemistry.id, {}, QStringLiteral("Acids"));
    fx.repository->createCards({forward, reverse, cell, acid});
    expectStoredTextsAsLoaded("created");

    // Only the forward card is passed to the update, yet the reverse card's text must change too,
    // as its sides come from the same note.
    forward.document = contractDocument(QStringLiteral("ATP synthase"), QStringLiteral("Energy"));
    fx.repository->updateFlashcard(forward);
    expectStoredTextsAsLoaded("the shared note edited through one of its cards");

    acid.addTag(CardTag::make(QUuid::createUuid(), QStringLiteral("Exam")));
    fx.repository->updateFlashcard(acid);
    // Changing the deck alone must take the text out of Biology and put it into Chemistry.
    Flashcard moved = cell;
    moved.deckId = chemistry.id;
    fx.repository->updateFlashcard(moved);
    expectStoredTextsAsLoaded("tagged and moved");

    // Past the repository: the note's document alone, as a sync apply writes it.
    PersistedNote note = noteRow(forward.id);
    ASSERT_TRUE(note);
    note.setDocumentData(encodeNoteDocument(contractDocument(QStringLiteral("Krebs cycle"), QStringLiteral("Citrate")),
                                            CardDirection::forward));
    fx.context.save();
    expectStoredTextsAsLoaded("the note's document written alone");
    // The forward and reverse cards remain in Biology, since the third card moved to Chemistry.
    // This guards against two empty lists comparing equal.
    EXPECT_EQ(loadedTexts(biology).size(), 2u);

    // Afterwards Biology has one card and Chemistry is gone, so the total count must fall to one.
    fx.repository->deleteFlashcard(reverse.id);
    fx.repository->deleteDeck(chemistry.id);
    expectStoredTextsAsLoaded("a card and a deck deleted");
}

} // namespace
