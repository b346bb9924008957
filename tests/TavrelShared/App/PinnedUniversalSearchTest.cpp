// The palette's off-main search: the decks its index misses are read from the stored search texts on
// the running thread and helper threads of the pool, each on a context of its own, and then searched
// with the same hits as a search that reads every deck.
#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

#include "App/PinnedUniversalSearch.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Notes/StudyNoteRepository.h"

#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::contract;

namespace {

class PinnedUniversalSearchTest : public ::testing::Test {
protected:
    static constexpr int deckCount = 12;
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    QThreadPool pool;
    const CancellationToken cancellation;
    store::ModelContext context = fx.container->newContext();
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(fx.scope.selectedScopeId())};
    PinnedScope scope{context, provider, cancellation, fx.container, pool};
    const std::shared_ptr<UniversalSearchCardIndex> index = std::make_shared<UniversalSearchCardIndex>();
    const UniversalSearchUseCase search =
        pinnedUniversalSearch(scope, std::make_shared<InMemoryStudyNoteRepository>(), index);
    const std::shared_ptr<DeckRepository> stored{std::shared_ptr<DeckRepository>{}, fx.repository.get()};
    const UniversalSearchUseCase everyDeckRead{stored, std::make_shared<InMemoryStudyNoteRepository>()};

    void SetUp() override
    {
        for (int d = 0; d < deckCount; ++d) {
            Deck deck = contractDeck(QStringLiteral("Deck %1").arg(d));
            fx.repository->createDeck(deck);
            fx.repository->createCards({contractCard(deck.id, {}, QStringLiteral("Cell %1").arg(d)),
                                        contractCard(deck.id, {}, QStringLiteral("Acid %1").arg(d))});
        }
        pool.setMaxThreadCount(4);
    }
};

TEST_F(PinnedUniversalSearchTest, TheMissingDecksAreReadOnSeveralThreadsThenSearched)
{
    fillSearchIndexPinned(scope, search, 3);
    EXPECT_EQ(index->deckCount(), deckCount);
    for (const char *raw : {"cell", "acid 1", "deck:\"deck 3\" acid", "photosynthesis"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(search.execute(QString::fromUtf8(raw), 50), everyDeckRead.execute(QString::fromUtf8(raw), 50));
    }

    // A deck written since is read again by the next fill, and only that one is missing.
    const Deck first = fx.repository->allDeckMetadata().front();
    fx.repository->createFlashcard(contractCard(first.id, {}, QStringLiteral("Cell wall")));
    fillSearchIndexPinned(scope, search, 3);
    EXPECT_EQ(search.execute(QStringLiteral("cell wall"), 50), everyDeckRead.execute(QStringLiteral("cell wall"), 50));
    EXPECT_EQ(search.execute(QStringLiteral("cell wall"), 50).cards.size(), 1);
}

// Only a text that searches cards reads the decks the index misses: one for notes alone reads none.
TEST_F(PinnedUniversalSearchTest, ATextThatSearchesNoCardsReadsNoDeck)
{
    for (const char *raw : {"", "  ", "course:algebra", "tag:exam cell", "status:new deck:\"deck 3\""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(searchFillingIndexPinned(scope, search, QString::fromUtf8(raw), 50, 3),
                  everyDeckRead.execute(QString::fromUtf8(raw), 50));
        EXPECT_EQ(index->deckCount(), 0);
    }
    EXPECT_EQ(searchFillingIndexPinned(scope, search, QStringLiteral("deck:\"deck 3\" acid"), 50, 3).cards.size(), 1);
    EXPECT_EQ(index->deckCount(), deckCount);
}

} // namespace
