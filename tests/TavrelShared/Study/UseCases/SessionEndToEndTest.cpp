// A classic review session built, rated card by card and finished, in memory,
// with every rating scheduled by the real learning engine through the bridge.

#include "Engine/BridgedLearningEngine.h"
#include "Engine/BridgedReviewScheduler.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/InMemoryDeckRepository.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "TestValues.h"
#include "TwoStepRating.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

Flashcard endToEndCard(const QUuid &deckID, ReviewState state)
{
    CardSide front;
    front.blocks.push_back(CardContentBlock::text(QStringLiteral("Q")));
    CardSide back;
    back.blocks.push_back(CardContentBlock::text(QStringLiteral("A")));
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic, CardContentDocument::fromLegacySides(front, back), {}, std::move(state));
}

ReviewState dueSince(int days)
{
    ReviewState state;
    state.repetitions = 2;
    state.intervalDays = 6;
    state.lastReviewedAt = kReferenceNow.addDays(-6 - days);
    state.dueDate = kReferenceNow.addDays(-days);
    return state;
}

struct ReviewSessionEndToEnd : ::testing::Test {
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([c = clock] { return c->now(); });
    std::shared_ptr<InMemoryLearningHistoryStore> history = std::make_shared<InMemoryLearningHistoryStore>();
    std::shared_ptr<BridgedReviewScheduler> scheduler = std::make_shared<BridgedReviewScheduler>();
    BuildStudySessionUseCase build{repository, clock};
    SubmitReviewRatingUseCase rate = tavrel::testing::twoStepRating(repository, scheduler, clock, history);
    Deck deck;
    QList<Flashcard> dueCards;
    QList<Flashcard> newCards;

    void SetUp() override
    {
        deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Anatomy"), QString(),
                          QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        repository->createDeck(deck);
        for (int i = 0; i < 8; ++i) {
            if (i % 2 == 0)
                dueCards.append(endToEndCard(deck.id, dueSince(4 - i / 2)));
            newCards.append(endToEndCard(deck.id, ReviewState::newState()));
        }
        QList<Flashcard> all;
        for (int i = 0; i < 8; ++i) {
            all.append(newCards[i]);
            if (i % 2 == 0)
                all.append(dueCards[i / 2]);
        }
        repository->createCards(all);
    }

    Flashcard stored(const QUuid &id) const
    {
        const std::optional<Deck> current = repository->fetchDeck(deck.id);
        for (const Flashcard &card : current->cards) {
            if (card.id == id)
                return card;
        }
        return {};
    }
};

TEST_F(ReviewSessionEndToEnd, BuiltRatedAndFinished)
{
    StudySessionSettings settings;
    settings.preset = StudyPreset::study;
    settings.cardOrder = CardOrder::smart;
    settings.maxNewCardsPerSession = 5;
    settings.maxCardsPerSession = 20;

    const auto session = build.execute(deck.id, settings, std::nullopt, {});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->deckTitle, QStringLiteral("Anatomy"));
    ASSERT_EQ(session->cards.size(), 9);
    // The most overdue card first, the new cards after the due ones in deck order.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(session->cards[i].id, dueCards[i].id);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(session->cards[4 + i].id, newCards[i].id);

    const QUuid sessionID = QUuid::createUuid();
    QList<QUuid> wrong;
    for (const Flashcard &card : session->cards) {
        const ReviewRating rating = card.id == newCards[1].id ? ReviewRating::again : ReviewRating::good;
        const QDateTime ratedAt = clock->now();
        const auto next = rate.execute(deck.id, card.id, rating, sessionID);
        ASSERT_TRUE(next) << "card " << card.id.toString().toStdString();
        EXPECT_EQ(next->lastReviewedAt, ratedAt);
        if (rating == ReviewRating::again)
            wrong.append(card.id);
        clock->advance(20);
    }

    // The card answered wrongly comes back once in a session of its own and is then known.
    const auto repeat = build.sessionForCards(deck.id, wrong);
    ASSERT_TRUE(repeat);
    ASSERT_EQ(repeat->cards.size(), 1);
    const auto relearned = rate.execute(deck.id, repeat->cards.front().id, ReviewRating::good, sessionID);
    ASSERT_TRUE(relearned);

    // Every rating is in the history with the session's id, and each card carries the fold's state.
    const std::vector<ReviewEvent> events = history->reviewEvents(std::nullopt);
    ASSERT_EQ(events.size(), 10u);
    for (const ReviewEvent &event : events)
        EXPECT_EQ(event.sessionID, sessionID);
    const std::vector<ReviewEvent> relearnedEvents = history->reviewEvents(newCards[1].memoryUnitID);
    ASSERT_EQ(relearnedEvents.size(), 2u);
    EXPECT_EQ(relearnedEvents[1].previousState, relearnedEvents[0].resultingState);
    for (const Flashcard &card : session->cards) {
        const Flashcard now = stored(card.id);
        ASSERT_TRUE(now.schedulerState);
        EXPECT_EQ(now.schedulerState->scheduler, SchedulerDescriptor::fsrs6());
        EXPECT_TRUE(now.reviewState.lastReviewedAt);
        ASSERT_TRUE(now.reviewState.dueDate);
        EXPECT_GT(*now.reviewState.dueDate, clock->now()) << "a rated card is not due again at once";
    }

    // Finished: the next session at this instant holds only the new cards not yet seen.
    const auto next = build.execute(deck.id, settings, std::nullopt, {});
    ASSERT_TRUE(next);
    QList<QUuid> nextIDs;
    for (const Flashcard &card : next->cards)
        nextIDs.append(card.id);
    EXPECT_EQ(nextIDs, (QList<QUuid>{newCards[5].id, newCards[6].id, newCards[7].id}));

    // Four months later every reviewed card is due again.
    clock->advance(120 * 86400);
    settings.includeNewCards = false;
    const auto later = build.execute(deck.id, settings, std::nullopt, {});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->cards.size(), 9);
}

TEST_F(ReviewSessionEndToEnd, StatusFiltersAskTheApplicationsClassifierOnce)
{
    const ClassifyCardStatusUseCase classifier(std::make_shared<BridgedLearningEngine>(), 0.9);
    int calls = 0;
    const CardStatusClassifier classify = [&](const QList<CardSchedulingState> &states, const QDateTime &at) {
        ++calls;
        return classifier.execute(states, at);
    };
    StudySessionSettings settings;
    settings.cardOrder = CardOrder::deck;
    settings.maxCardsPerSession = 100;

    // Rate two new cards: the engine no longer calls them new.
    const QUuid sessionID = QUuid::createUuid();
    ASSERT_TRUE(rate.execute(deck.id, newCards[0].id, ReviewRating::good, sessionID));
    ASSERT_TRUE(rate.execute(deck.id, newCards[3].id, ReviewRating::easy, sessionID));

    const auto fresh = build.execute(deck.id, settings, std::set{ReviewFilter::new_}, classify);
    ASSERT_TRUE(fresh);
    QList<QUuid> freshIDs;
    for (const Flashcard &card : fresh->cards)
        freshIDs.append(card.id);
    EXPECT_EQ(freshIDs, (QList<QUuid>{newCards[1].id, newCards[2].id, newCards[4].id, newCards[5].id,
                                      newCards[6].id, newCards[7].id}));
    EXPECT_EQ(calls, 1);

    // The statuses of every card of the deck together cover it exactly once.
    qsizetype covered = 0;
    for (ReviewFilter filter : {ReviewFilter::new_, ReviewFilter::failed, ReviewFilter::inProcess,
                                ReviewFilter::mastered}) {
        const auto session = build.execute(deck.id, settings, std::set{filter}, classify);
        ASSERT_TRUE(session);
        covered += session->cards.size();
    }
    EXPECT_EQ(covered, 12);
    EXPECT_EQ(calls, 5);
}

TEST_F(ReviewSessionEndToEnd, RatingsOfTheSameCardFoldTheWholeHistoryThroughTheEngine)
{
    const Flashcard card = newCards.front();
    const QUuid sessionID = QUuid::createUuid();
    ASSERT_TRUE(rate.execute(deck.id, card.id, ReviewRating::good, sessionID));
    const SchedulerState afterFirst = *stored(card.id).schedulerState;

    // The second rating replays the first from the history, then schedules itself.
    clock->advance(3 * 86400);
    const auto second = rate.execute(deck.id, card.id, ReviewRating::good, sessionID);
    ASSERT_TRUE(second);
    const std::vector<ReviewEvent> events = history->reviewEvents(card.memoryUnitID);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].resultingState, afterFirst);
    EXPECT_EQ(events[1].previousState, afterFirst);
    EXPECT_EQ(events[1].occurredAt, kReferenceNow.addDays(3));
    EXPECT_GT(second->intervalDays, 0);
    EXPECT_EQ(stored(card.id).schedulerState, events[1].resultingState);
}

} // namespace
