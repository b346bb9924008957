/*
 * Checks that scheduler states compare by their parts, down to the kind of number inside a
 * payload, and pins the constants and raw texts that identify schedulers and card directions.
 */
#include "LearningHistory/CardDirection.h"
#include "LearningHistory/SchedulerState.h"
#include "Library/ReviewState.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(SchedulerState, EqualityAndHashingCoverEveryField)
{
    SchedulerState a = SchedulerState::legacySM2(ReviewState::newState());
    SchedulerState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // An empty object still differs from no value at all, so the mere presence of `unrecognized`
    // separates two states.
    b.unrecognized = JSONValue::object({});
    EXPECT_NE(a, b);
    // Going back to the original keeps each change on its own; otherwise the earlier difference
    // would hide a field that is not compared.
    b = a;
    // An integer and a number are different payload values.
    b.payload = JSONValue::object({{"repetitions", JSONValue::number(0.0)},
                                   {"intervalDays", JSONValue::integer(0)},
                                   {"easeFactor", JSONValue::number(2.5)},
                                   {"lapses", JSONValue::integer(0)}});
    EXPECT_NE(a, b);
    b = a;
    b.scheduler.algorithmVersion = 2;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}

TEST(SchedulerDescriptor, ConstantsAndRawTexts)
{
    EXPECT_EQ(SchedulerDescriptor::fsrs6(), (SchedulerDescriptor{SchedulerAlgorithmID::fsrs, 6}));
    EXPECT_EQ(SchedulerDescriptor::sm2v1(), (SchedulerDescriptor{SchedulerAlgorithmID::sm2, 1}));
    EXPECT_EQ(rawValue(SchedulerAlgorithmID::fsrs), "fsrs");
    EXPECT_EQ(fromRawValue<SchedulerAlgorithmID>(u"sm2"), SchedulerAlgorithmID::sm2);
    // The lookup respects case and answers an unknown text with nullopt.
    EXPECT_EQ(fromRawValue<SchedulerAlgorithmID>(u"SM2"), std::nullopt);
    EXPECT_EQ(fromRawValue<CardDirection>(u"reverse"), CardDirection::reverse);
    EXPECT_EQ(allCases<CardDirection>().size(), 2u);
}
