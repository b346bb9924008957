/*
 * Checks one SM-2 scheduling step at a time. A table runs the four ratings from new, reviewed and
 * out-of-range states in UTC, and a second test uses a zone with daylight saving to show that due
 * dates count local days. The review instant is passed in, so no result depends on the system
 * clock.
 */
#include "LearningHistory/SM2ReviewScheduler.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

const QDateTime kSm2Now = QDateTime::fromString(QStringLiteral("2026-03-10T09:30:00.000Z"), Qt::ISODateWithMs);

ReviewState sm2Reviewed(std::int64_t interval, double ease, std::int64_t lapses = 0)
{
    ReviewState state;
    state.repetitions = 4;
    state.intervalDays = interval;
    state.easeFactor = ease;
    state.lapses = lapses;
    // The last review lies one interval back, so the card is rated on the day it falls due. A
    // negative interval puts that date in the future: -4 gives four days ahead.
    state.lastReviewedAt = kSm2Now.addDays(-interval);
    return state;
}

TEST(SM2ReviewScheduler, StepsFollowTheRatingTable)
{
    struct Case {
        const char *name;
        ReviewState state;
        ReviewRating rating;
        // Again resets the count to 0; the other ratings add one, so 4 becomes 5 and a new card's
        // 0 becomes 1.
        std::int64_t repetitions;
        // Good multiplies by the ease: 3 x 2.5 = 7.5 rounds to 8. Hard matches a factor of 1.2:
        // 3.6 becomes 4. Easy uses the already raised ease with a further 1.3: 10 x 2.65 x 1.3 =
        // 34.45 becomes 34. Negative intervals give 1, 3 and 5.
        std::int64_t interval;
        // Again takes off 0.2, hard takes off 0.15 and easy adds 0.15. The floor is 1.3, so 1.4 -
        // 0.2 ends at 1.3, and there is no upper limit.
        double ease;
        std::int64_t lapses;
    };
    const Case cases[] = {
        {"new good", ReviewState::newState(), ReviewRating::good, 1, 3, 2.5, 0},
        {"new again is no lapse", ReviewState::newState(), ReviewRating::again, 0, 0, 2.3, 0},
        {"reviewed again", sm2Reviewed(10, 2.5, 2), ReviewRating::again, 0, 0, 2.3, 3},
        {"ease floor on again", sm2Reviewed(10, 1.4), ReviewRating::again, 0, 0, 1.3, 1},
        {"ease floor on hard", sm2Reviewed(10, 1.3), ReviewRating::hard, 5, 12, 1.3, 0},
        {"good 10", sm2Reviewed(10, 2.5), ReviewRating::good, 5, 25, 2.5, 0},
        {"hard 10", sm2Reviewed(10, 2.5), ReviewRating::hard, 5, 12, 2.35, 0},
        {"easy 10", sm2Reviewed(10, 2.5), ReviewRating::easy, 5, 34, 2.65, 0},
        {"good 3 rounds half up", sm2Reviewed(3, 2.5), ReviewRating::good, 5, 8, 2.5, 0},
        {"hard 1", sm2Reviewed(1, 2.5), ReviewRating::hard, 5, 1, 2.35, 0},
        {"hard 3", sm2Reviewed(3, 2.5), ReviewRating::hard, 5, 4, 2.35, 0},
        {"easy 1", sm2Reviewed(1, 2.5), ReviewRating::easy, 5, 3, 2.65, 0},
        {"negative interval hard", sm2Reviewed(-4, 2.5), ReviewRating::hard, 5, 1, 2.35, 0},
        {"negative interval good", sm2Reviewed(-4, 2.5), ReviewRating::good, 5, 3, 2.5, 0},
        {"negative interval easy", sm2Reviewed(-4, 2.5), ReviewRating::easy, 5, 5, 2.65, 0},
        {"no ease cap", sm2Reviewed(10, 5.0), ReviewRating::easy, 5, 67, 5.15, 0},
    };
    const SM2ReviewScheduler scheduler(QTimeZone::utc());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReviewState next = scheduler.schedule(c.state, c.rating, kSm2Now);
        EXPECT_EQ(next.repetitions, c.repetitions);
        EXPECT_EQ(next.intervalDays, c.interval);
        // Sums such as 2.5 - 0.2 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(next.easeFactor, c.ease, 1e-12);
        EXPECT_EQ(next.lapses, c.lapses);
        EXPECT_EQ(next.lastReviewedAt, kSm2Now);
        EXPECT_EQ(next.dueDate, kSm2Now.addDays(c.interval));
    }
}

TEST(SM2ReviewScheduler, DueDatesKeepTheLocalTimeAcrossDaylightSaving)
{
    const QTimeZone berlin("Europe/Berlin");
    // The zone is only valid if the host's time zone data knows it.
    ASSERT_TRUE(berlin.isValid());
    const SM2ReviewScheduler scheduler(berlin);
    // 2026-03-29 02:00 local is the spring change; one day after 08:00 CET is 08:00 CEST, 23 hours later.
    const QDateTime before = QDateTime::fromString(QStringLiteral("2026-03-28T07:00:00.000Z"), Qt::ISODateWithMs);
    // Hard on an interval of 1 gives 1.2, rounded to 1, so the due date lies one day ahead.
    const ReviewState next = scheduler.schedule(sm2Reviewed(1, 1.3), ReviewRating::hard, before);
    ASSERT_EQ(next.intervalDays, 1);
    ASSERT_TRUE(next.dueDate);
    EXPECT_EQ(before.secsTo(*next.dueDate), 23 * 3600);
    EXPECT_EQ(next.dueDate->toTimeZone(berlin).time(), before.toTimeZone(berlin).time());

    EXPECT_EQ(scheduler.algorithmID(), SchedulerAlgorithmID::sm2);
    EXPECT_EQ(scheduler.algorithmVersion(), 1);
    EXPECT_EQ(SM2ReviewScheduler(QTimeZone::utc()).algorithmVersion(), 1);
    // It offers only the legacy interface.
    const ReviewScheduler &asScheduler = scheduler;
    EXPECT_EQ(dynamic_cast<const ReleaseReviewScheduler *>(&asScheduler), nullptr);
}

} // namespace
