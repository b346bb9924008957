// "optimizeFsrs" through the engine entry: decoding, the history checks, the training items and the result.
#include "entry/engine_entry.h"
#include "fsrs_engine/fsrs_model.h"
#include "optimizer/optimize_fsrs.h"
#include "time/rfc3339.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace engine = tavrel::engine;
namespace optimizer = tavrel::engine::optimizer;
using OrderedJson = nlohmann::ordered_json;

// Responses are compared as whole strings, so key order and the absence of spaces are part of the
// expectation. The same text answers both too few reviews and enough reviews without a usable
// interval.
constexpr const char *kInsufficient =
    R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":{"code":"insufficientHistory",)"
    R"("message":"at least 20 explicit review ratings are required for personal optimization"}})";

std::string optimizeInvalidRequest(std::string_view message)
{
    // The message is inserted without JSON escaping, so this helper suits only messages free of
    // quotes, backslashes and control characters. The backticks in the messages below need no
    // escaping.
    return R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":{"code":"invalidRequest",)"
           R"("message":"invalid request: )" +
           std::string(message) + R"("}})";
}

// "2024-03-01T08:00:00Z" plus the given minutes, as RFC 3339 text.
std::string minutesAfterStart(std::int64_t minutes)
{
    constexpr std::int64_t start = 1709280000; // 2024-03-01T08:00:00Z
    // For example, 1440 minutes give 2024-03-02T08:00:00Z. The result is dereferenced unchecked,
    // so the instant has to be one that can be formatted.
    return *engine::formatRfc3339(engine::Instant{start + minutes * 60, 0}, 0, engine::FractionDigits::None);
}

OrderedJson review(std::string rating, std::string at)
{
    // A braced list of pairs that start with a string becomes a JSON object in this library. That
    // is why lists of histories are built with OrderedJson::array instead of plain braces.
    return OrderedJson{{"rating", std::move(rating)}, {"occurredAt", std::move(at)}};
}

// A history of `count` reviews rated good, `gapMinutes` apart.
OrderedJson spacedHistory(std::string unit, std::size_t count, std::int64_t gapMinutes)
{
    // The fourth review and every fourth after it is rated again, so six reviews read good, good,
    // good, again, good, good. A count of 0 gives an empty list, and a gap of 0 puts all reviews
    // at the same instant.
    OrderedJson reviews = OrderedJson::array();
    for (std::size_t k = 0; k < count; ++k)
        reviews.push_back(review(k % 4 == 3 ? "again" : "good", minutesAfterStart(static_cast<std::int64_t>(k) * gapMinutes)));
    return OrderedJson{{"memoryUnitID", std::move(unit)}, {"reviews", std::move(reviews)}};
}

std::string optimizeRequest(const OrderedJson &histories)
{
    return OrderedJson{{"operation", "optimizeFsrs"}, {"histories", histories}}.dump();
}

engine::OptimizeFsrsRequest decoded(const OrderedJson &histories)
{
    // Builds the request struct directly, so tests can call the steps behind the engine entry
    // without its JSON decoding. Instants stay text, as they are read later. Rating names must be
    // valid, because the lookup result is dereferenced unchecked.
    engine::OptimizeFsrsRequest result;
    for (const OrderedJson &history : histories) {
        engine::OptimizationHistory h{history["memoryUnitID"].get<std::string>(), {}};
        for (const OrderedJson &r : history["reviews"]) {
            const std::string name = r["rating"].get<std::string>();
            h.reviews.push_back({*engine::ratingFromRawValue(name), r["occurredAt"].get<std::string>()});
        }
        result.histories.push_back(h);
    }
    return result;
}

TEST(OptimizeFsrs, TooLittleHistoryIsInsufficient)
{
    // One review short of the limit and with no readable instant: if instants were read before
    // counting, the reply would be an invalid request instead.
    OrderedJson unreadable = OrderedJson::array();
    {
        OrderedJson reviews = OrderedJson::array();
        for (int k = 0; k < 19; ++k)
            reviews.push_back(review("good", "yesterday"));
        unreadable.push_back(OrderedJson{{"memoryUnitID", "u"}, {"reviews", reviews}});
    }
    // Twenty reviews reach the required count, but a unit with a single review has no earlier one
    // to measure an interval from.
    OrderedJson singles = OrderedJson::array();
    for (int k = 0; k < 20; ++k)
        singles.push_back(spacedHistory("unit-" + std::to_string(k), 1, 0));

    struct Case {
        const char *name;
        OrderedJson histories;
    };
    // The first four cases fail on the count and the last two on the intervals. The 19 reviews
    // three days apart have plenty of intervals, so there the count alone decides. At 20 hours
    // apart, each gap rounds down to 0 days.
    const Case cases[] = {
        {"no histories", OrderedJson::array()},
        {"only empty histories", OrderedJson::array({spacedHistory("a", 0, 0), spacedHistory("b", 0, 0)})},
        // Counted before any instant is read.
        {"19 unreadable reviews", unreadable},
        {"19 reviews days apart", OrderedJson::array({spacedHistory("a", 19, 1440 * 3)})},
        {"20 single-review units", singles},
        // 20 h apart: spans 16 days, yet no review is a whole day after the one before.
        {"20 reviews 20 hours apart", OrderedJson::array({spacedHistory("a", 20, 20 * 60)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::execute_learning_engine_json(optimizeRequest(c.histories)), kInsufficient);
    }
}

TEST(OptimizeFsrs, UnreadableInstantFailsTheWholeRequestOnceThereAreTwentyReviews)
{
    // The count runs over all histories together: 10 + 10 reaches exactly 20, so the instants do
    // get read.
    OrderedJson histories = OrderedJson::array({spacedHistory("a", 10, 1440 * 2), spacedHistory("b", 10, 1440 * 2)});
    histories[1]["reviews"][7]["occurredAt"] = "2024-03-10 08:00";
    // Two instants are now broken in different ways. The reply has to describe the one at index 7,
    // which comes first in the list.
    histories[1]["reviews"][8]["occurredAt"] = "2024-13-10T08:00:00Z";
    EXPECT_EQ(engine::execute_learning_engine_json(optimizeRequest(histories)),
              optimizeInvalidRequest("premature end of input"));
    // Date and time are complete here but the offset is missing. Such a text is refused rather
    // than taken as UTC.
    histories[1]["reviews"][7]["occurredAt"] = "2024-03-10T08:00:00";
    EXPECT_EQ(engine::execute_learning_engine_json(optimizeRequest(histories)),
              optimizeInvalidRequest("input is not enough for unique date and time"));
    // Also in a history that would be dropped for having no interval.
    histories[1] = spacedHistory("b", 10, 60);
    // At 60 minutes apart this history yields no interval, yet its first instant still has to be
    // read before the history can be set aside.
    histories[1]["reviews"][0]["occurredAt"] = "soon";
    EXPECT_EQ(engine::execute_learning_engine_json(optimizeRequest(histories)),
              optimizeInvalidRequest("input contains invalid characters"));
}

TEST(OptimizeFsrs, IntervalsCountElapsedWholeDaysBetweenListedReviews)
{
    struct Case {
        const char *name;
        const char *earlier;
        const char *later;
        std::uint32_t interval;
    };
    // The interval is the elapsed time divided by 24 hours and rounded down, with 0 when the later
    // entry lies earlier in time. The fractional case is 23:59:59.999 long and so gives 0. In the
    // first case with different offsets, the instants are 04:00Z on March 2 and 01:00Z on March 3,
    // 21 hours apart; moving the second to 04:00Z makes it one day.
    const Case cases[] = {
        {"23 h 59 min", "2024-03-01T08:00:00Z", "2024-03-02T07:59:00Z", 0},
        {"24 h", "2024-03-01T08:00:00Z", "2024-03-02T08:00:00Z", 1},
        {"47 h 59 min", "2024-03-01T08:00:00Z", "2024-03-03T07:59:00Z", 1},
        {"one second short, with fractions", "2024-03-01T08:00:00.500Z", "2024-03-02T08:00:00.499Z", 0},
        {"listed after a later review", "2024-03-05T08:00:00Z", "2024-03-01T08:00:00Z", 0},
        // Late on one calendar day, 23 h later on the next, and in other offsets: points in time count.
        {"next calendar day, 23 h", "2024-03-01T23:30:00+01:00", "2024-03-02T22:30:00+01:00", 0},
        {"different offsets", "2024-03-01T23:00:00-05:00", "2024-03-03T03:00:00+02:00", 0},
        {"different offsets, a day", "2024-03-01T23:00:00-05:00", "2024-03-03T06:00:00+02:00", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine::OptimizeFsrsRequest r;
        // The closing review in 2030 gives the history a positive interval in all cases. Without
        // it, those expecting 0 would leave no item to inspect. Three reviews are enough here, as
        // this function does not apply the limit of twenty.
        r.histories.push_back({"u", {{engine::Rating::good, c.earlier}, {engine::Rating::hard, c.later},
                                     {engine::Rating::again, "2030-01-01T00:00:00Z"}}});
        const auto set = engine::training_set_from_histories(r);
        ASSERT_TRUE(set);
        ASSERT_EQ(set->items.size(), 1u);
        // The ratings good, hard and again become 3, 2 and 1, and the first review has interval 0.
        // The last interval depends on the case, so it is copied from the result and checked
        // separately below.
        const optimizer::TrainingItem expected = {{3, 0}, {2, c.interval}, {1, set->items[0][2].deltaT}};
        EXPECT_EQ(set->items[0], expected);
        // From March 2024 to January 2030 is about 2130 days, which also shows that long gaps are
        // not capped at a small value.
        EXPECT_GT(set->items[0][2].deltaT, 2000u);
    }
}

TEST(OptimizeFsrs, ItemsKeepListOrderAndTheirHistoryPositions)
{
    // A: one review; B and C: a positive interval each; D: all on one day.
    const OrderedJson histories = OrderedJson::array({spacedHistory("A", 1, 0), spacedHistory("B", 3, 1440),
                                        spacedHistory("C", 4, 3000), spacedHistory("D", 5, 30)});
    // B has gaps of exactly one day. C has gaps of 3000 minutes, or 50 hours, which count as 2
    // days. D has gaps of 30 minutes, which count as 0.
    const auto set = engine::training_set_from_histories(decoded(histories));
    ASSERT_TRUE(set);
    // Positions refer to the request's list, not to the kept items: A at 0 and D at 3 drop out,
    // and B and C keep 1 and 2 instead of being renumbered.
    EXPECT_EQ(set->positions, (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(set->items.size(), 2u);
    EXPECT_EQ(set->items[0], (optimizer::TrainingItem{{3, 0}, {3, 1}, {3, 1}}));
    // The fourth review from spacedHistory is rated again, hence the closing rating of 1.
    EXPECT_EQ(set->items[1], (optimizer::TrainingItem{{3, 0}, {3, 2}, {3, 2}, {1, 2}}));
}

TEST(OptimizeFsrs, AnswersABareArrayOfTwentyOneWidenedParametersWithinBounds)
{
    // Twelve units with six reviews each make 72, well above the limit, with gaps of 1 to 4 days
    // depending on the unit. The repeated first history raises this to 78 and makes unit-0 appear
    // twice.
    OrderedJson histories = OrderedJson::array();
    for (int unit = 0; unit < 12; ++unit)
        histories.push_back(spacedHistory("unit-" + std::to_string(unit), 6, 1440 * (1 + unit % 4)));
    // A review the caller recorded twice is carried like any other.
    histories.push_back(histories[0]);
    const std::string response = engine::execute_learning_engine_json(optimizeRequest(histories));
    const OrderedJson envelope = OrderedJson::parse(response);
    // On failure the whole response is printed, so the error code and message show up in the test
    // log.
    ASSERT_TRUE(envelope["error"].is_null()) << response;
    const OrderedJson &result = envelope["result"];
    ASSERT_TRUE(result.is_array());
    ASSERT_EQ(result.size(), 21u);

    // A second fit, run without the JSON entry, provides the exact floats to compare with. The
    // comparison holds only if both routes build the same training set and the fit is
    // deterministic.
    const auto fitted = engine::optimize_fsrs_parameters(decoded(histories));
    ASSERT_TRUE(fitted);
    const optimizer::ParameterBounds bounds = optimizer::training_bounds(engine::fsrs::kDefaultParameters, true, 1);
    // Equality is exact on purpose: 0.1f widened is 0.10000000149011612, and a response that
    // shortened it to 0.1 would read back as a different double.
    for (std::size_t i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        // Single precision widened exactly: the double read back is the float's own value.
        EXPECT_EQ(result[i].get<double>(), static_cast<double>((*fitted)[i]));
        EXPECT_GE((*fitted)[i], static_cast<float>(bounds.low[i]));
        EXPECT_LE((*fitted)[i], static_cast<float>(bounds.high[i]));
    }
    // The fit is usable by the scheduler as it stands.
    EXPECT_TRUE(std::holds_alternative<engine::fsrs::FsrsModel>(engine::fsrs::FsrsModel::build(*fitted)));
    // Same request, same answer.
    EXPECT_EQ(engine::execute_learning_engine_json(optimizeRequest(histories)), response);
}

TEST(OptimizeFsrs, DecodingFollowsTheRecordRules)
{
    struct Case {
        const char *name;
        std::string request;
        std::string response;
    };
    // Twenty comma-separated reviews, just enough to pass the count. Each carries an extra id key,
    // and all share one instant, so no interval can come from them.
    const std::string twenty = [] {
        std::string reviews;
        for (int k = 0; k < 20; ++k)
            reviews += std::string(k ? "," : "") + R"({"rating":"good","occurredAt":"2024-03-01T08:00:00Z","id":7})";
        return reviews;
    }();
    // Records may be objects or arrays with the fields in order: ["u",[["Good","x"]]] is a unit
    // with one review. Missing or duplicate fields and unknown ratings are reported before
    // instants are read, so the unreadable "x" does not matter in those cases. An unknown key is
    // ignored, but a repeated known one is refused. Where decoding succeeds, the request ends as
    // insufficient history, which tells the two stages apart.
    const Case cases[] = {
        {"histories missing", R"({"operation":"optimizeFsrs"})", optimizeInvalidRequest("missing field `histories`")},
        {"histories empty, extra key", R"({"operation":"optimizeFsrs","histories":[],"schemaVersion":9})", kInsufficient},
        {"reviews empty", R"({"operation":"optimizeFsrs","histories":[{"memoryUnitID":"u","reviews":[]}]})",
         kInsufficient},
        {"memoryUnitID missing", R"({"operation":"optimizeFsrs","histories":[{"reviews":[]}]})",
         optimizeInvalidRequest("missing field `memoryUnitID`")},
        {"reviews missing", R"({"operation":"optimizeFsrs","histories":[{"memoryUnitID":"u"}]})",
         optimizeInvalidRequest("missing field `reviews`")},
        {"rating missing", R"({"operation":"optimizeFsrs","histories":[["u",[{"occurredAt":"x"}]]]})",
         optimizeInvalidRequest("missing field `rating`")},
        {"occurredAt missing", R"({"operation":"optimizeFsrs","histories":[["u",[{"rating":"good"}]]]})",
         optimizeInvalidRequest("missing field `occurredAt`")},
        {"capitalised rating", R"({"operation":"optimizeFsrs","histories":[["u",[["Good","x"]]]]})",
         optimizeInvalidRequest("unknown variant `Good`, expected one of `again`, `hard`, `good`, `easy`")},
        {"reviews not an array", R"({"operation":"optimizeFsrs","histories":[{"memoryUnitID":"u","reviews":{}}]})",
         optimizeInvalidRequest("invalid type: map, expected a sequence")},
        {"empty review array", R"({"operation":"optimizeFsrs","histories":[["u",[[]]]]})",
         optimizeInvalidRequest("invalid length 0, expected struct OptimizationReview with 2 elements")},
        {"one-element history array", R"({"operation":"optimizeFsrs","histories":[["u"]]})",
         optimizeInvalidRequest("invalid length 1, expected struct OptimizationHistory with 2 elements")},
        {"history not a record", R"({"operation":"optimizeFsrs","histories":[7]})",
         optimizeInvalidRequest("invalid type: integer `7`, expected struct OptimizationHistory")},
        {"duplicate reviews key",
         R"({"operation":"optimizeFsrs","histories":[{"memoryUnitID":"u","reviews":[],"reviews":[]}]})",
         optimizeInvalidRequest("duplicate field `reviews`")},
        // Extra keys beside a review's fields are ignored: twenty same-instant reviews read and fail only for
        // lack of an interval.
        {"extra review keys", R"({"operation":"optimizeFsrs","histories":[{"memoryUnitID":"u","reviews":[)" + twenty + "]}]}",
         kInsufficient},
        {"positional request", R"(["optimizeFsrs",[]])", kInsufficient},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry reports failures in the returned text, so successful decoding and refusal are
        // checked with the same string comparison.
        EXPECT_EQ(engine::execute_learning_engine_json(c.request), c.response);
    }
}

} // namespace
