/*
 * Pins down how a review state is built, compared, written to JSON and read back, and how mastery
 * and being due follow from its fields. ReviewState::make raises the ease factor to at least 1.3,
 * while direct assignment and decoding keep what they are given. Writing refuses a non-finite ease
 * factor with EncodingError, and reading refuses malformed input with DecodingError.
 */
#include "Library/ReviewState.h"
#include "Foundation/DecodingError.h"
#include "Foundation/QtJson.h"
#include "LeakCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavrel;
using tavrel::testing::noLeaksSoFar;

TEST(ReviewState, InitialiserFloorsTheEaseFactorButFieldsAndDecodingDoNot)
{
    // NaN has to end at 1.3 as well. A test for "below 1.3" alone would let it through, because
    // every ordering comparison with NaN is false.
    const std::pair<double, double> rows[] = {
        {1.0, 1.3}, {1.3, 1.3}, {2.7, 2.7}, {std::numeric_limits<double>::quiet_NaN(), 1.3}, {-5.0, 1.3}};
    for (const auto &[given, stored] : rows) {
        SCOPED_TRACE(given);
        EXPECT_EQ(ReviewState::make(1, 2, given, 3, std::nullopt, std::nullopt).easeFactor, stored);
    }
    ReviewState state = ReviewState::newState();
    state.easeFactor = 1.0;
    EXPECT_EQ(state.easeFactor, 1.0);

    // 1.1 lies below the floor and survives, so reading does not alter a stored state. The date
    // keys are left out here, which gives absent dates.
    const auto decoded =
        nlohmann::json::parse(R"({"repetitions":2,"intervalDays":3,"easeFactor":1.1,"lapses":1})").get<ReviewState>();
    EXPECT_EQ(decoded.easeFactor, 1.1);
    EXPECT_FALSE(decoded.lastReviewedAt);
    EXPECT_FALSE(decoded.dueDate);
}

TEST(ReviewState, NewStateEncodesFourKeys)
{
    const nlohmann::json encoded = ReviewState::newState();
    // Absent dates add no key at all, not even a null one.
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0})"));
    EXPECT_TRUE(encoded["easeFactor"].is_number_float());
}

TEST(ReviewState, NonFiniteEaseFactorFailsToWriteAndLeaksNothing)
{
    // Taken before the failing writes, so that a leak from an earlier test is not blamed on this
    // one; the closing check is made only if this was true.
    const bool cleanBefore = noLeaksSoFar();
    for (double ease : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(ease);
        ReviewState state = ReviewState::newState();
        state.easeFactor = ease;
        state.lastReviewedAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
        EXPECT_THROW((void)nlohmann::json(state), EncodingError);
        // The bad state stands second, so a finished element already exists when the write fails,
        // and that element has to be released too.
        const std::vector<ReviewState> states{ReviewState::newState(), state};
        EXPECT_THROW((void)nlohmann::json(states), EncodingError);
    }
    if (cleanBefore) {
        EXPECT_TRUE(noLeaksSoFar()) << "a failed write left part of its JSON tree behind";
    }
}

TEST(ReviewState, RoundTripsWithInstants)
{
    // The .678 has to survive, as the equality below takes in both dates to the millisecond.
    ReviewState state = ReviewState::make(4, 12, 2.2, 1, QDateTime::fromString("2026-01-02T03:04:05.678Z", Qt::ISODateWithMs),
                                          QDateTime::fromString("2026-01-14T03:04:05.678Z", Qt::ISODateWithMs));
    const nlohmann::json encoded = state;
    EXPECT_TRUE(encoded.contains("lastReviewedAt"));
    EXPECT_EQ(encoded.get<ReviewState>(), state);
    // Null dates read as absent.
    const auto withNulls = nlohmann::json::parse(
        R"({"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0,"lastReviewedAt":null,"dueDate":null})");
    EXPECT_EQ(withNulls.get<ReviewState>(), ReviewState::newState());
}

TEST(ReviewState, DecodingFailsOnMissingOrMistypedRequiredKeys)
{
    // Each row breaks one thing: a missing key, a number given as text, a fraction where a whole
    // number is required, null for lapses, a date that does not parse, or an array in place of the
    // object. Null is accepted only where a value is optional, as for the dates.
    const char *bad[] = {
        R"({"intervalDays":0,"easeFactor":2.5,"lapses":0})",
        R"({"repetitions":0,"intervalDays":0,"lapses":0})",
        R"({"repetitions":"0","intervalDays":0,"easeFactor":2.5,"lapses":0})",
        R"({"repetitions":0,"intervalDays":0.5,"easeFactor":2.5,"lapses":0})",
        R"({"repetitions":0,"intervalDays":0,"easeFactor":"2.5","lapses":0})",
        R"({"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":null})",
        R"({"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0,"dueDate":"tomorrow"})",
        R"([])",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)nlohmann::json::parse(text).get<ReviewState>(), DecodingError);
    }
}

TEST(ReviewState, MasteryAndDue)
{
    const QDateTime now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    ReviewState state;
    // 30 days would be enough for mastered, but without lastReviewedAt the state is new whatever
    // its interval.
    state.intervalDays = 30;
    EXPECT_TRUE(state.isNew());
    EXPECT_EQ(state.mastery(), MasteryLevel::new_);
    state.lastReviewedAt = now.addDays(-1);
    // 20 days is the longest interval that still counts as learning; 21 is the first that is
    // mastered.
    state.intervalDays = 20;
    EXPECT_EQ(state.mastery(), MasteryLevel::learning);
    state.intervalDays = 21;
    EXPECT_EQ(state.mastery(), MasteryLevel::mastered);
    EXPECT_FALSE(state.isNew());

    // A reviewed state without a due date is due. With one, it is due from that very instant on,
    // but not a second earlier.
    EXPECT_TRUE(state.isDue(now));
    state.dueDate = now;
    EXPECT_TRUE(state.isDue(now));
    EXPECT_FALSE(state.isDue(now.addSecs(-1)));
}

TEST(ReviewState, EqualityComparesAllFieldsAndNaNIsUnequal)
{
    ReviewState a;
    ReviewState b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.lapses = 1;
    EXPECT_NE(a, b);
    a.easeFactor = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so even an exact copy compares as different.
    ReviewState c = a;
    EXPECT_NE(a, c);
}
