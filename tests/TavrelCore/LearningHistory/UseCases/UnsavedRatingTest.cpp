/*
 * Submits ratings through a use case built by twoStepRating while one of its two stores throws on
 * write, and checks the answer and what was left behind. The failure comes from a write hook, set
 * on the card repository in one test and on the learning history in the other. In both, execute
 * turns the exception into false, and the history holds no review event.
 */
#include "Study/UseCases/SessionTestFixtures.h"

#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/SM2ReviewScheduler.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "TwoStepRating.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>

using namespace tavrel;
using namespace tavrel::testing;

// Written in two steps, the rating goes through the repository first; a store that cannot save makes the
// rating unsaved, and nothing of it is recorded.
TEST(UnsavedRating, AFailedStateSaveReportsTheReviewAsUnsaved)
{
    const QDateTime now = instant("2026-03-01T12:00:00.000Z");
    SessionLibrary library(now);
    const Flashcard card = library.add(CardType::basic);
    // The hook throws for this one operation name and lets other repository writes through, so the
    // failure falls exactly on saving the state.
    library.repository->setWriteHook([](QStringView operation) {
        if (operation == u"updateSchedulerState")
            throw std::runtime_error("disk full");
    });
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    const SubmitReviewRatingUseCase useCase = twoStepRating(
        library.repository, std::make_shared<SM2ReviewScheduler>(QTimeZone::utc()), library.clock, history);
    EXPECT_FALSE(useCase.execute(library.deck.id, card.id, ReviewRating::good, QUuid::createUuid()));
    // Comparing the whole card shows that the failed save changed no field of it.
    EXPECT_EQ(library.stored(card.id), card);
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());
}

TEST(UnsavedRating, AFailedHistoryAppendReportsTheReviewAsUnsaved)
{
    const QDateTime now = instant("2026-03-01T12:00:00.000Z");
    SessionLibrary library(now);
    const Flashcard card = library.add(CardType::basic);
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    // This hook ignores the operation name, so whichever history write reaches it fails.
    history->setWriteHook([](QStringView) { throw std::runtime_error("disk full"); });
    const SubmitReviewRatingUseCase useCase = twoStepRating(
        library.repository, std::make_shared<SM2ReviewScheduler>(QTimeZone::utc()), library.clock, history);
    EXPECT_FALSE(useCase.execute(library.deck.id, card.id, ReviewRating::good, QUuid::createUuid()));
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());

    // Once the history takes writes again, the next rating is recorded.
    history->setWriteHook({});
    // A count of one afterwards shows that the failed attempt left no event behind to be counted
    // with this one.
    EXPECT_TRUE(useCase.execute(library.deck.id, card.id, ReviewRating::good, QUuid::createUuid()));
    EXPECT_EQ(history->reviewEvents(std::nullopt).size(), 1u);
}
