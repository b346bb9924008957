// A store pack imported into the stored library and into its in-memory twin: the same new cards
// without a scheduler state, read back alike, and the first rating of a new card in the pack's FSRS-6
// deck scheduled by FSRS-6, whether the card holds no scheduler state or the SM-2 state a card row
// derives from its review state (converted by the deck's policy).
#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

#include "Engine/BridgedReviewScheduler.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/InMemoryDeckRepository.h"
#include "StorePacks/StorePackRepository.h"
#include "StorePacks/StorePackUseCases.h"
#include "TwoStepRating.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::contract;

namespace {

StorePack storedImportPack()
{
    const auto card = [](const char *front, const char *back) {
        return StorePackCard{CardType::basic, CardSide::withText(QString::fromUtf8(front)),
                             CardSide::withText(QString::fromUtf8(back)), {}};
    };
    return StorePack{QUuid::fromString(QStringLiteral("C6CC6001-5E2F-4B77-8000-0000000000A1")),
                     QStringLiteral("Cell Biology"),
                     QStringLiteral("Tavrel"),
                     StorePackCategory::physics,
                     QStringLiteral("Beginner"),
                     QStringLiteral("atom"),
                     DeckAccent::green,
                     {},
                     {card("Powerhouse of the cell?", "Mitochondria"), card("Site of photosynthesis?", "Chloroplast")}};
}

TEST(StorePackImportInEitherRepository, CardsComeWithoutSchedulerStateAndFirstRatingsAreFSRS6s)
{
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    struct Side {
        const char *name;
        std::shared_ptr<DeckRepository> repository;
    } const sides[] = {
        {"stored", std::shared_ptr<DeckRepository>(fx.repository.get(), [](DeckRepository *) {})},
        {"in memory", std::make_shared<InMemoryDeckRepository>([] { return contractNow(); })},
    };
    const StorePack pack = storedImportPack();
    std::vector<QList<Flashcard>> imported;
    for (const Side &side : sides) {
        SCOPED_TRACE(side.name);
        ImportStorePackUseCase import{std::make_shared<LocalStorePackRepository>(QList<StorePack>{pack}), side.repository,
                                      std::make_shared<InMemoryStorePackImportStore>()};
        const StorePackImportResult result = import.execute(pack.id);
        ASSERT_EQ(result.kind, StorePackImportResult::Kind::imported);
        const std::optional<Deck> deck = side.repository->fetchDeck(result.deck->id);
        ASSERT_TRUE(deck.has_value());
        EXPECT_EQ(deck->scheduler, SchedulerDescriptor::fsrs6());
        ASSERT_EQ(deck->cards.size(), pack.cards.size());
        for (const Flashcard &card : deck->cards) {
            EXPECT_EQ(card.reviewState, ReviewState::newState());
            EXPECT_FALSE(card.schedulerState.has_value()) << "an imported card holds no scheduler state";
            EXPECT_EQ(side.repository->deckCard(deck->id, card.id), card);
        }
        QList<Flashcard> cards = deck->cards;
        for (Flashcard &card : cards) {
            card.id = QUuid(); // fresh on every import
            card.noteID = card.memoryUnitID = QUuid();
            card.deckId = QUuid();
        }
        imported.push_back(cards);

        // A new card of the same deck holding the SM-2 state a stored card row derives for a card
        // without one.
        Flashcard derived = contractCard(deck->id, ReviewState::newState(), QStringLiteral("Ribosome?"));
        derived.schedulerState = SchedulerState::legacySM2(derived.reviewState);
        side.repository->createFlashcard(derived);

        // The history holds the deck's scheduler policy, as the app stages it when the deck is made.
        const auto history = std::make_shared<InMemoryLearningHistoryStore>();
        history->appendSchedulerPolicyEvent(SchedulerPolicyEvent{
            QUuid::createUuid(), deck->id, contractNow(),
            SchedulerPolicyPayloadV1::defaultPolicy(deck->scheduler.algorithmID, deck->scheduler.algorithmVersion)});
        const auto clock = std::make_shared<FixedDateProvider>(contractNow().addSecs(60));
        SubmitReviewRatingUseCase rate =
            tavrel::testing::twoStepRating(side.repository, std::make_shared<BridgedReviewScheduler>(), clock, history);
        for (const QUuid &id : {deck->cards.front().id, derived.id}) {
            SCOPED_TRACE(id == derived.id ? "holding the derived SM-2 state" : "holding none");
            ASSERT_TRUE(rate.execute(deck->id, id, ReviewRating::good, QUuid::createUuid()).has_value());
            const std::optional<Flashcard> rated = side.repository->deckCard(deck->id, id);
            ASSERT_TRUE(rated && rated->schedulerState);
            EXPECT_EQ(rated->schedulerState->scheduler, SchedulerDescriptor::fsrs6());
            EXPECT_EQ(rated->reviewState.repetitions, 1);
        }
    }
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0], imported[1]) << "both repositories read the imported cards alike";
}

} // namespace
