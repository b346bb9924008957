/*
 * These tests cover a scheduler that offers two ways to schedule a review: a release path, which
 * takes a scheduler state, time zone, retention and parameters, and a legacy path, which takes a
 * plain review state. Both go through the engine, but they differ on failure: the release path
 * throws, while the legacy path takes the local SM-2 step instead. The last test checks the
 * translation between the two, in which an engine result is read back into a review state with the
 * previous state filling the gaps.
 */
#include "Engine/BridgedReviewScheduler.h"
#include "Foundation/DecodingError.h"
#include "LearningHistory/SM2ReviewScheduler.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

// The object is held by its base type so that the dynamic_cast really tests at run time that the
// second interface is there.
TEST(BridgedReviewScheduler, OffersBothInterfacesAndReportsFSRS6)
{
    const BridgedReviewScheduler bridged;
    const ReviewScheduler &held = bridged;
    EXPECT_NE(dynamic_cast<const ReleaseReviewScheduler *>(&held), nullptr);
    EXPECT_EQ(held.algorithmID(), SchedulerAlgorithmID::fsrs);
    EXPECT_EQ(held.algorithmVersion(), 6);
}

TEST(BridgedReviewScheduler, LegacyPathSchedulesThroughTheEngine)
{
    const BridgedReviewScheduler bridged;
    const ReviewState next = bridged.schedule(ReviewState::newState(), ReviewRating::good, kReferenceNow);
    EXPECT_EQ(next.repetitions, 1);
    EXPECT_EQ(next.intervalDays, 3);
    EXPECT_EQ(next.lastReviewedAt, kReferenceNow);
    ASSERT_TRUE(next.dueDate);
    EXPECT_GT(*next.dueDate, kReferenceNow);
}

// The same broken state goes down both paths: first the release path, to prove that the engine
// path does fail for it, then the legacy path, which has to answer with the local result.
TEST(BridgedReviewScheduler, LegacyPathFallsBackToSM2WhenTheEnginePathFails)
{
    const BridgedReviewScheduler bridged;
    // A count the engine refuses, and an ease JSON cannot even carry: both end in the local step.
    ReviewState refused;
    // A negative count can be written as JSON, so the engine itself refuses it with
    // "invalidState". The NaN ease of the second state stops the call earlier, with an
    // EncodingError.
    refused.repetitions = -1;
    refused.intervalDays = 10;
    refused.easeFactor = 2.5;
    refused.lastReviewedAt = kReferenceNow.addDays(-10);
    ReviewState unwritable = refused;
    unwritable.easeFactor = std::nan("");

    // The legacy call takes no time zone, and the expected due date is worked out in the system's
    // zone, so the two agree only if the fallback uses that zone too.
    const SM2ReviewScheduler local(QTimeZone::systemTimeZone());
    for (const ReviewState &state : {refused, unwritable}) {
        SCOPED_TRACE(state.easeFactor);
        bool releaseFailed = false;
        try {
            (void)bridged.schedule(SchedulerState::legacySM2(state), ReviewRating::good, kReferenceNow, "UTC", 0.9, {});
        } catch (const BridgedLearningEngineError &error) {
            releaseFailed = true;
            EXPECT_EQ(error.code(), "invalidState");
        } catch (const EncodingError &) {
            releaseFailed = true;
        }
        EXPECT_TRUE(releaseFailed) << "the release path passes the failure on";
        const ReviewState fallback = bridged.schedule(state, ReviewRating::hard, kReferenceNow);
        const ReviewState expected = local.schedule(state, ReviewRating::hard, kReferenceNow);
        // Interval, repetitions and due date are compared but not the ease, as a NaN never equals
        // itself.
        EXPECT_EQ(fallback.intervalDays, expected.intervalDays);
        EXPECT_EQ(fallback.repetitions, expected.repetitions);
        EXPECT_EQ(fallback.dueDate, expected.dueDate);
    }
}

// Each row gives the engine's payload and the figures expected once the previous state has filled
// in what the payload lacks or holds in an unusable form.
TEST(BridgedReviewScheduler, LegacyStateReadsTheEnginePayload)
{
    ReviewState previous;
    previous.repetitions = 7;
    previous.intervalDays = 12;
    // Deliberately below the floor of 1.3, so a row that keeps the previous ease shows 1.3 and
    // proves that the floor applies to kept values as well.
    previous.easeFactor = 1.1;
    previous.lapses = 2;
    previous.lastReviewedAt = kReferenceNow.addDays(-12);
    previous.dueDate = kReferenceNow;

    struct Case {
        const char *name;
        JSONValue payload;
        std::int64_t repetitions;
        std::int64_t interval;
        double ease;
        std::int64_t lapses;
    };
    using O = JSONValue::Object;
    // A whole number is accepted as ease, text is not, so "2.5" leaves the previous 1.1, raised to
    // 1.3. A fraction is cut and not rounded, 3.9 giving 3 repetitions. An interval of 1e30 does
    // not fit a 64-bit integer, so the previous 12 days stay.
    const Case cases[] = {
        {"full", JSONValue::object(O{{"repetitions", JSONValue::integer(8)}, {"intervalDays", JSONValue::integer(30)},
                                     {"easeFactor", JSONValue::number(2.4)}, {"lapses", JSONValue::integer(3)}}),
         8, 30, 2.4, 3},
        {"no lapses", JSONValue::object(O{{"repetitions", JSONValue::integer(8)}}), 8, 12, 1.3, 2},
        {"not an object", JSONValue::array({}), 7, 12, 1.3, 2},
        {"integer ease", JSONValue::object(O{{"easeFactor", JSONValue::integer(2)}}), 7, 12, 2.0, 2},
        {"low ease", JSONValue::object(O{{"easeFactor", JSONValue::number(1.1)}}), 7, 12, 1.3, 2},
        {"text ease", JSONValue::object(O{{"easeFactor", JSONValue::string("2.5")}}), 7, 12, 1.3, 2},
        {"fraction truncates", JSONValue::object(O{{"repetitions", JSONValue::number(3.9)}}), 3, 12, 1.3, 2},
        {"out of range keeps", JSONValue::object(O{{"intervalDays", JSONValue::number(1e30)}}), 7, 12, 1.3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LearningScheduleResult result;
        result.state.payload = c.payload;
        // Only the due date is set on the result; its review date stays empty, which lets the
        // check below show that an absent date is not filled from the previous state.
        result.state.dueAt = kReferenceNow.addDays(5);
        const ReviewState next = BridgedReviewScheduler::legacyReviewState(result, previous);
        EXPECT_EQ(next.repetitions, c.repetitions);
        EXPECT_EQ(next.intervalDays, c.interval);
        EXPECT_DOUBLE_EQ(next.easeFactor, c.ease);
        EXPECT_EQ(next.lapses, c.lapses);
        EXPECT_FALSE(next.lastReviewedAt); // never the previous value
        EXPECT_EQ(next.dueDate, kReferenceNow.addDays(5));
    }
}

} // namespace
