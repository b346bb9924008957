/*
 * Drives a learning-history store that lives in memory through its appends and reads the results
 * back. Reviews and scheduler policies draw numbers from one shared sequence, while practice
 * attempts are stored without one. Plain listings and summaries order reviews by the time they
 * occurred, but the input for a fold follows the sequence, that is, the order of appending. A hook
 * called ahead of each real write can throw, which shows that a failed append leaves neither an
 * event nor a used number behind.
 */
#include "LearningHistory/LearningHistoryStore.h"
#include "TestValues.h"

#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;

using tavrel::testing::idOf;

namespace {

// Minutes after a fixed moment, in UTC, so results do not depend on the machine's clock or time
// zone.
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000LL + minutes * 60, QTimeZone::utc()); }

// Units take ids from 1000 up and decks, in policy below, from 2000 up, so that they do not
// collide with the small event ids: unit 1 is idOf(1001).
ReviewEvent storedReview(int n, int unit, int minutes)
{
    ReviewEvent event;
    event.id = idOf(n);
    event.memoryUnitID = idOf(1000 + unit);
    event.occurredAt = at(minutes);
    return event;
}

// Policies all share one time, so any order among them has to come from the append sequence.
SchedulerPolicyEvent policy(int n, int deck)
{
    return {idOf(n), idOf(2000 + deck), at(0), SchedulerPolicyPayloadV1::sm2Default()};
}

} // namespace

TEST(InMemoryLearningHistoryStore, SequenceNumbersCountReviewsAndPoliciesTogether)
{
    InMemoryLearningHistoryStore store;
    store.appendReviewEvent(storedReview(1, 1, 10));
    PracticeAttempt attempt;
    attempt.id = idOf(50);
    store.appendPracticeAttempt(attempt);
    store.appendSchedulerPolicyEvent(policy(2, 1));
    ReviewEvent changed = storedReview(1, 1, 99); // same id: ignored, keeps its number
    store.appendReviewEvent(changed);
    store.appendPracticeAttempt(attempt);
    store.appendReviewEvent(storedReview(3, 1, 5));
    // Review 1, policy 2 and review 3 take the numbers 1 to 3. The practice attempt and the
    // repeated review in between take none.
    EXPECT_EQ(store.sequenceNumber(idOf(1)), 1);
    EXPECT_EQ(store.sequenceNumber(idOf(2)), 2);
    EXPECT_EQ(store.sequenceNumber(idOf(3)), 3);
    EXPECT_EQ(store.sequenceNumber(idOf(50)), std::nullopt);
    EXPECT_EQ(store.practiceAttempts(std::nullopt).size(), 1u);
    EXPECT_EQ(store.reviewEvents(std::nullopt).size(), 2u);
    EXPECT_EQ(store.reviewEvents(idOf(1001))[0].occurredAt, at(5)); // listed by occurredAt
    EXPECT_TRUE(store.reviewEvents(idOf(1009)).empty());
}

TEST(InMemoryLearningHistoryStore, FoldInputFollowsAppendOrderPerUnitAndDeck)
{
    InMemoryLearningHistoryStore store;
    store.appendSchedulerPolicyEvent(policy(1, 1));
    store.appendReviewEvent(storedReview(2, 1, 50));
    store.appendReviewEvent(storedReview(3, 2, 0));
    store.appendSchedulerPolicyEvent(policy(4, 2));
    store.appendReviewEvent(storedReview(5, 1, 10)); // earlier occurredAt, yet later in fold order

    // Unit 1 has the reviews 2 and 5, and deck 1 has policy 1. That makes three order keys, one
    // for each event in the input.
    const LearningFoldInput input = store.foldInput(idOf(1001), idOf(2001));
    ASSERT_EQ(input.reviews.size(), 2u);
    ASSERT_EQ(input.policyEvents.size(), 1u);
    EXPECT_EQ(input.orderKeys.size(), 3);
    EXPECT_LT(input.orderKeys.value(idOf(2)), input.orderKeys.value(idOf(5)));
    // The fifth append has sequence number 5, which fills both the leading pair and the later
    // number; the null UUID takes the place between them.
    EXPECT_EQ(input.orderKeys.value(idOf(5)), (LearningEventOrderKey{{5, 0}, QUuid(), 5, idOf(5)}));
    EXPECT_TRUE(input.timezoneIDs.isEmpty());
    EXPECT_FALSE(input.checkpoint);

    // A unit without reviews still gets the policies of its deck.
    const LearningFoldInput noReviews = store.foldInput(idOf(1009), idOf(2002));
    EXPECT_TRUE(noReviews.reviews.empty());
    EXPECT_EQ(noReviews.policyEvents.size(), 1u);
    EXPECT_TRUE(noReviews.orderKeys.contains(idOf(4)));

    // A store held through the general interface offers the fold input as well.
    LearningHistoryStore &general = store;
    EXPECT_NE(dynamic_cast<LearningFoldInputProviding *>(&general), nullptr);
    // This store does not offer the committing interface, so code holding the general type must
    // test the cast for null.
    EXPECT_EQ(dynamic_cast<ReviewEventCommitting *>(&general), nullptr);
}

TEST(InMemoryLearningHistoryStore, SummariesCarryWhatProgressReadsInHistoryOrder)
{
    InMemoryLearningHistoryStore store;
    ReviewEvent later = storedReview(1, 1, 30);
    later.rating = ReviewRating::again;
    later.sessionID = idOf(77);
    // A previous review time makes the last field of the summary false; the other event has none
    // and gets true.
    later.previousState.lastReviewedAt = at(0);
    store.appendReviewEvent(later);
    store.appendReviewEvent(storedReview(2, 2, 10));

    const std::vector<ReviewEventSummary> summaries = store.reviewSummaries();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0], (ReviewEventSummary{idOf(2), idOf(1002), at(10), ReviewRating::good, std::nullopt, true}));
    EXPECT_EQ(summaries[1], (ReviewEventSummary{idOf(1), idOf(1001), at(30), ReviewRating::again, idOf(77), false}));

    // The general form summarises the full read, so both agree.
    const LearningHistoryStore &general = store;
    // The qualified call bypasses virtual dispatch and runs the base class's own version on the
    // same data.
    EXPECT_EQ(general.LearningHistoryStore::reviewSummaries(), summaries);
}

TEST(InMemoryLearningHistoryStore, FailedWriteThrowsAndChangesNothing)
{
    InMemoryLearningHistoryStore store;
    store.appendReviewEvent(storedReview(1, 1, 0));
    QStringList operations;
    store.setWriteHook([&](QStringView operation) {
        // Recorded before the throw, so the list also shows the operations that failed. The view
        // is copied because the text behind it need not outlive the call.
        operations.append(operation.toString());
        throw std::runtime_error("disk full");
    });

    EXPECT_THROW(store.appendReviewEvent(storedReview(2, 1, 5)), std::runtime_error);
    PracticeAttempt attempt;
    attempt.id = idOf(50);
    EXPECT_THROW(store.appendPracticeAttempt(attempt), std::runtime_error);
    EXPECT_THROW(store.appendSchedulerPolicyEvent(policy(3, 1)), std::runtime_error);
    // An event already held is no write, so it cannot fail.
    EXPECT_NO_THROW(store.appendReviewEvent(storedReview(1, 1, 0)));

    // Three names for four appends: the event already held never reached the hook.
    EXPECT_EQ(operations, (QStringList{"appendReviewEvent", "appendPracticeAttempt", "appendSchedulerPolicyEvent"}));
    EXPECT_EQ(store.reviewEvents(std::nullopt).size(), 1u);
    EXPECT_TRUE(store.practiceAttempts(std::nullopt).empty());
    EXPECT_TRUE(store.schedulerPolicyEvents(std::nullopt).empty());
    EXPECT_EQ(store.sequenceNumber(idOf(2)), std::nullopt);

    store.setWriteHook({});
    store.appendReviewEvent(storedReview(2, 1, 5));
    EXPECT_EQ(store.sequenceNumber(idOf(2)), 2); // the failed append took no number
}
