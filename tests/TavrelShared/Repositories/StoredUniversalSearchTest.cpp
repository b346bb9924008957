// The universal search over the stored deck repository with its index of card texts, filled from the
// loaded cards or from the stored search texts: the same hits as a search that reads every deck, and
// never the texts of a card as it was before a write.
#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

#include "Notes/StudyNoteRepository.h"
#include "Search/UniversalSearch.h"
#include "Stores/SearchCardTexts.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::contract;

namespace {

class StoredUniversalSearchTest : public ::testing::Test {
protected:
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    // The fixture's repository, shared without being owned.
    std::shared_ptr<DeckRepository> repo{std::shared_ptr<DeckRepository>{}, fx.repository.get()};
    std::shared_ptr<UniversalSearchCardIndex> index = std::make_shared<UniversalSearchCardIndex>();
    UniversalSearchUseCase indexed{repo, std::make_shared<InMemoryStudyNoteRepository>(), index,
                                   [this](const QUuid &deckID) { return fx.repository->deckContentRevision(deckID); }};
    UniversalSearchUseCase unindexed{repo, std::make_shared<InMemoryStudyNoteRepository>()};
    std::shared_ptr<UniversalSearchCardIndex> textIndex = std::make_shared<UniversalSearchCardIndex>();
    UniversalSearchUseCase fromStoredTexts{
        repo, std::make_shared<InMemoryStudyNoteRepository>(), textIndex,
        [this](const QUuid &deckID) { return fx.repository->deckContentRevision(deckID); },
        [this](const QUuid &deckID) { return readSearchCardTexts(fx.context, fx.scope.selectedScopeId(), deckID); }};

    Deck addDeck(const QString &title, const QStringList &fronts, const QString &tag = {})
    {
        Deck deck = contractDeck(title);
        fx.repository->createDeck(deck);
        for (const QString &front : fronts) {
            Flashcard card = contractCard(deck.id, {}, front);
            if (!tag.isEmpty())
                card.addTag(CardTag::make(QUuid::createUuid(), tag));
            fx.repository->createFlashcard(card);
            deck.cards.append(card);
        }
        return deck;
    }
    static QStringList questions(const UniversalSearchResults &results)
    {
        QStringList texts;
        for (const UniversalSearchCardHit &hit : results.cards)
            texts.append(hit.questionText);
        return texts;
    }
    // The indexed search, checked against the one that reads every deck.
    QStringList found(const QString &raw, qsizetype limit = UniversalSearchUseCase::groupLimit)
    {
        const UniversalSearchResults results = indexed.execute(raw, limit);
        EXPECT_EQ(results, unindexed.execute(raw, limit)) << raw.toStdString();
        EXPECT_EQ(fromStoredTexts.execute(raw, limit), results) << raw.toStdString();
        return questions(results);
    }
};

TEST_F(StoredUniversalSearchTest, TheIndexFindsWhatEveryDeckReadFinds)
{
    const Deck bio = addDeck(QStringLiteral("Biology"), {"Cells divide", "What is a CELL?", "Osmosis"}, "pharm");
    addDeck(QStringLiteral("Chemistry"), {"Cell voltage", "Acids"});
    // The first search fills the index; the second reads it.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(found(QStringLiteral("cell")), (QStringList{"Cells divide", "What is a CELL?", "Cell voltage"}));
        EXPECT_EQ(found(QStringLiteral("cell"), 2), (QStringList{"Cells divide", "What is a CELL?"}));
        EXPECT_EQ(found(QStringLiteral("deck:chem cell")), QStringList{"Cell voltage"});
        // A free word finds the cards by their tag; a tag filter searches notes only.
        EXPECT_EQ(found(QStringLiteral("PHARM")).size(), 3);
        EXPECT_TRUE(found(QStringLiteral("tag:pharm")).isEmpty());
        // Fields are matched one by one, never across the end of one and the start of the next.
        EXPECT_TRUE(found(QStringLiteral("dividea")).isEmpty());
    }
    EXPECT_EQ(index->deckCount(), 2);
    EXPECT_EQ(textIndex->deckCount(), 2);
    EXPECT_EQ(bio.cards.size(), 3);
}

TEST_F(StoredUniversalSearchTest, AWriteToADeckIsSeenByTheNextSearch)
{
    Deck bio = addDeck(QStringLiteral("Biology"), {"Cells divide", "Osmosis"});
    const Deck chem = addDeck(QStringLiteral("Chemistry"), {"Cell voltage"});
    EXPECT_EQ(found(QStringLiteral("cell")), (QStringList{"Cells divide", "Cell voltage"}));

    // An edited front, a new card, a card moved to another deck and a review: each moves its deck on.
    Flashcard edited = bio.cards[0];
    edited.document = contractDocument(QStringLiteral("Mitochondria"), QStringLiteral("A"));
    fx.repository->updateFlashcard(edited);
    fx.repository->createFlashcard(contractCard(bio.id, {}, QStringLiteral("Cell wall")));
    Flashcard moved = bio.cards[1];
    moved.deckId = chem.id;
    fx.repository->updateFlashcard(moved);
    EXPECT_EQ(found(QStringLiteral("cell")), (QStringList{"Cell wall", "Cell voltage"}));
    EXPECT_EQ(found(QStringLiteral("osmosis")), QStringList{"Osmosis"});
    EXPECT_EQ(indexed.execute(QStringLiteral("osmosis"), 20).cards.front().deckID, chem.id);
    fx.repository->saveReviewState(contractReviewed(3, contractNow()), edited.id, bio.id);
    EXPECT_EQ(found(QStringLiteral("mito")), QStringList{"Mitochondria"});

    // An archived deck leaves the results and the index.
    fx.repository->archiveDeck(chem.id, contractNow());
    EXPECT_EQ(found(QStringLiteral("cell")), QStringList{"Cell wall"});
    EXPECT_EQ(index->deckCount(), 1);
}

} // namespace
