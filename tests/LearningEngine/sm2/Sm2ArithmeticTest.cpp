#include "sm2/sm2_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tavrel::engine;

TEST(Sm2Arithmetic, AppliesEachRating)
{
    struct Case {
        const char *name;
        Sm2Payload before;
        Rating rating;
        bool hadPreviousReview;
        Sm2Payload after;
    };
    const Case cases[] = {
        // A new card: the first intervals depend on intervalDays being 0; the ease still moves.
        {"new good", {0, 0, 2.5, 0}, Rating::good, false, {1, 3, 2.5, 0}},
        {"new easy", {0, 0, 2.5, 0}, Rating::easy, false, {1, 5, 2.65, 0}},
        {"new hard", {0, 0, 2.5, 0}, Rating::hard, false, {1, 1, 2.35, 0}},
        {"new again", {0, 0, 2.5, 0}, Rating::again, false, {0, 0, 2.3, 0}},
        {"first intervals ignore repetitions", {7, 0, 2.5, 0}, Rating::good, true, {8, 3, 2.5, 0}},
        // Derived intervals: 7.5 rounds up, 3.6 to 4, 3 x 2.65 x 1.3 = 10.3 to 10, 1.2 down to 1.
        {"good from 3", {2, 3, 2.5, 0}, Rating::good, true, {3, 8, 2.5, 0}},
        {"hard from 3", {2, 3, 2.5, 0}, Rating::hard, true, {3, 4, 2.35, 0}},
        {"easy from 3", {2, 3, 2.5, 0}, Rating::easy, true, {3, 10, 2.65, 0}},
        {"hard from 1", {1, 1, 2.5, 0}, Rating::hard, true, {2, 1, 2.35, 0}},
        // Again counts a lapse only when the card had a previous review.
        {"again reviewed", {4, 20, 2.5, 1}, Rating::again, true, {0, 0, 2.3, 2}},
        {"again never reviewed", {4, 20, 2.5, 1}, Rating::again, false, {0, 0, 2.3, 1}},
        // The floor 1.3 applies on again and hard only; a lower stored ease survives good and easy.
        {"again at floor", {3, 10, 1.3, 0}, Rating::again, true, {0, 0, 1.3, 1}},
        {"hard near floor", {3, 10, 1.4, 0}, Rating::hard, true, {4, 12, 1.3, 0}},
        {"good below floor", {3, 10, 1.0, 0}, Rating::good, true, {4, 10, 1.0, 0}},
        {"good tiny ease", {3, 1, 0.1, 0}, Rating::good, true, {4, 1, 0.1, 0}},
        {"easy has no ceiling", {3, 10, 9.9, 0}, Rating::easy, true, {4, 131, 10.05, 0}},
        // Counters saturate instead of wrapping; intervals are capped.
        {"saturated counts", {4294967295u, 4294967295u, 2.5, 4294967295u}, Rating::good, true,
         {4294967295u, 4294967295u, 2.5, 4294967295u}},
        {"saturated lapses", {1, 5, 2.5, 4294967295u}, Rating::again, true, {0, 0, 2.3, 4294967295u}},
        {"huge ease", {1, 5, 1e300, 0}, Rating::easy, true, {2, 4294967295u, 1e300 + 0.15, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Sm2Payload after = apply_sm2_rating(c.before, c.rating, c.hadPreviousReview);
        EXPECT_EQ(after.repetitions, c.after.repetitions);
        EXPECT_EQ(after.intervalDays, c.after.intervalDays);
        EXPECT_DOUBLE_EQ(after.easeFactor, c.after.easeFactor);
        EXPECT_EQ(after.lapses, c.after.lapses);
    }
}

TEST(Sm2Arithmetic, EaseStepsAreTheNearestDoubles)
{
    // The written ease must read back as the short decimal a person expects.
    EXPECT_EQ(apply_sm2_rating({0, 0, 2.5, 0}, Rating::again, false).easeFactor, 2.3);
    EXPECT_EQ(apply_sm2_rating({0, 0, 2.5, 0}, Rating::hard, false).easeFactor, 2.35);
    EXPECT_EQ(apply_sm2_rating({0, 0, 2.5, 0}, Rating::easy, false).easeFactor, 2.65);
}

TEST(Sm2Arithmetic, DerivedIntervalsRoundHalfAwayAndStayAtLeastOneDay)
{
    struct Case {
        double product;
        std::uint32_t days;
    };
    const Case cases[] = {
        {7.5, 8},        {7.4999, 7},          {0.4, 1},           {0.5, 1},           {0.0, 1},
        {-3.0, 1},       {NAN, 1},             {INFINITY, 4294967295u}, {-INFINITY, 1}, {4294967294.5, 4294967295u},
        {4294967294.4, 4294967294u}, {1e20, 4294967295u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.product));
        EXPECT_EQ(sm2_interval_from_product(c.product), c.days);
    }
}
