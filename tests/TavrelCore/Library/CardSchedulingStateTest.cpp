/*
 * Checks the reduced form of a card that scheduling works with, and the filters that pick cards
 * for study. A state is projected from a full flashcard or built directly, then asked whether it
 * is new and which engine state it yields. That engine state is the stored scheduler state if
 * there is one, and is otherwise derived from the review state. The filter tests run eligibleCards
 * over lists and check both which items pass and their order.
 */
#include "LibraryFixtures.h"

#include "Library/CardSchedulingState.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {
const QDateTime kSchedulingNow = instant("2026-03-01T12:00:00Z");

// Sets only the scheduler, the due date and a payload, and leaves the last review unset.
SchedulerState fsrsState(QDateTime due)
{
    SchedulerState state;
    state.scheduler = SchedulerDescriptor::fsrs6();
    state.dueAt = std::move(due);
    state.payload = JSONValue::object({{"stability", JSONValue::number(3.5)}});
    return state;
}
} // namespace

TEST(CardSchedulingState, ProjectsTheSixFields)
{
    Flashcard c = basicCard(QUuid::createUuid());
    // The names are out of alphabetical order, so the tag comparison below also proves that the
    // projection keeps the card's order and does not sort.
    for (const char *name : {"zeta", "alpha", "mid"})
        c.tags.append(CardTag::make(QUuid::createUuid(), name));
    c.reviewState.lapses = 2;
    c.options.append(AnswerOption{QUuid::createUuid(), "x", true});
    const auto state = CardSchedulingState::fromCard(c);
    EXPECT_EQ(state.id, c.id);
    EXPECT_EQ(state.memoryUnitID, c.memoryUnitID);
    EXPECT_EQ(state.type, c.type);
    EXPECT_EQ(state.tags, c.tags);
    EXPECT_EQ(state.reviewState, c.reviewState);
    EXPECT_FALSE(state.schedulerState);

    // Tag order counts in equality: the same tags with the first two swapped make a different
    // state.
    auto reordered = state;
    std::swap(reordered.tags[0], reordered.tags[1]);
    EXPECT_NE(reordered, state);
}

TEST(CardSchedulingState, TriviallyNewAndEngineState)
{
    CardSchedulingState fresh{QUuid::createUuid(), QUuid::createUuid(), CardType::cloze, {}, {}, std::nullopt};
    EXPECT_TRUE(fresh.isTriviallyNew());

    auto withScheduler = fresh;
    withScheduler.schedulerState = fsrsState(kSchedulingNow.addDays(9));
    EXPECT_FALSE(withScheduler.isTriviallyNew());
    // The review state now says due in one day and the scheduler state in nine. The stored
    // scheduler state must come back whole, untouched by the review state's date.
    withScheduler.reviewState.dueDate = kSchedulingNow.addDays(1);
    EXPECT_EQ(withScheduler.engineState(), *withScheduler.schedulerState);

    auto reviewedOnly = fresh;
    // With no scheduler state, the engine state is built from these values: 3 repetitions, 12
    // days' interval, ease 2.1 and 1 lapse go into the payload, and the two dates become the last
    // review and the due date.
    reviewedOnly.reviewState = ReviewState::make(3, 12, 2.1, 1, kSchedulingNow.addDays(-12), kSchedulingNow);
    EXPECT_FALSE(reviewedOnly.isTriviallyNew());
    const SchedulerState legacy = reviewedOnly.engineState();
    EXPECT_EQ(legacy.schemaVersion, 1);
    EXPECT_EQ(legacy.scheduler, SchedulerDescriptor::sm2v1());
    EXPECT_EQ(legacy.dueAt, kSchedulingNow);
    EXPECT_EQ(legacy.lastReviewedAt, kSchedulingNow.addDays(-12));
    EXPECT_FALSE(legacy.unrecognized);
    EXPECT_EQ(legacy.payload, JSONValue::object({{"repetitions", JSONValue::integer(3)},
                                                 {"intervalDays", JSONValue::integer(12)},
                                                 {"easeFactor", JSONValue::number(2.1)},
                                                 {"lapses", JSONValue::integer(1)}}));
    // A card never reviewed still yields an engine state, but one without dates.
    const SchedulerState fromFresh = fresh.engineState();
    EXPECT_FALSE(fromFresh.dueAt);
    EXPECT_FALSE(fromFresh.lastReviewedAt);
}

TEST(CardSchedulingState, ReviewFilterSelection)
{
    const QUuid d = QUuid::createUuid();
    const Flashcard fresh = basicCard(d);
    const Flashcard due = basicCard(d, reviewed(3, kSchedulingNow.addDays(-1)));
    const Flashcard mastered = basicCard(d, reviewed(30, kSchedulingNow.addDays(4)));
    const QList<Flashcard> cards{mastered, due, fresh};
    // An empty filter set means no restriction, not an empty result.
    EXPECT_EQ(eligibleCards(std::set<ReviewFilter>{}, cards, kSchedulingNow), cards);
    // A card passes if it matches at least one filter. The result follows the order of the input
    // list, so the due card comes before the fresh one.
    EXPECT_EQ(eligibleCards(std::set<ReviewFilter>{ReviewFilter::new_, ReviewFilter::due}, cards, kSchedulingNow),
              (QList<Flashcard>{due, fresh}));
    EXPECT_EQ(eligibleCards(std::set<ReviewFilter>{ReviewFilter::inProcess, ReviewFilter::due}, cards, kSchedulingNow),
              (QList<Flashcard>{due}));
    EXPECT_TRUE(matches(ReviewFilter::mastered, mastered, kSchedulingNow));
}

TEST(CardSchedulingState, QuestionKindSelectionServesBothForms)
{
    const QUuid d = QUuid::createUuid();
    QList<Flashcard> cards;
    // One card per type, in the order of allCases, so the sizes below count the matching types.
    for (CardType type : allCases<CardType>()) {
        Flashcard c = basicCard(d);
        c.type = type;
        cards.append(c);
    }
    const auto basics = eligibleCards(std::set{StudyCardTypeFilter::basic}, cards);
    ASSERT_EQ(basics.size(), 3);
    EXPECT_EQ(basics[0].type, CardType::basic);
    EXPECT_EQ(basics[1].type, CardType::basicReverse);
    EXPECT_EQ(basics[2].type, CardType::imageBased);
    EXPECT_EQ(eligibleCards(std::set<StudyCardTypeFilter>{}, cards), cards);

    QList<CardSchedulingState> states;
    for (const Flashcard &c : cards)
        states.append(CardSchedulingState::fromCard(c));
    // The same selection runs on projected states; typed answer comes before cloze because the
    // list, not the filter set, decides the order.
    const auto scorable =
        eligibleCards(std::set{StudyCardTypeFilter::cloze, StudyCardTypeFilter::typedAnswer}, states);
    ASSERT_EQ(scorable.size(), 2);
    EXPECT_EQ(scorable[0].type, CardType::typedAnswer);
    EXPECT_EQ(scorable[1].type, CardType::cloze);
}
