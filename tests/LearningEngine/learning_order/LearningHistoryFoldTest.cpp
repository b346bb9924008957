// The learning-history fold through the engine entry: request JSON in, response compared.
#include "entry/engine_entry.h"
#include "learning_order/learning_history_fold.h"
#include "model/learning_history_messages.h"
#include "TestJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

using namespace tavrel::engine;
using ::testing::HasSubstr;

namespace {

// One device serves all events, so the device key cannot affect the fold order.
constexpr const char *kDevice = "d0000000-0000-0000-0000-000000000001";

// Neither policy gives parameters or a retention, so the defaults apply. Both also serve as the
// expected descriptors in responses.
const Json kSm2Policy = {{"algorithmID", "sm2"}, {"algorithmVersion", 1}};
const Json kFsrsPolicy = {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}};
// Has no schemaVersion, dueAt or lastReviewedAt, which the request may leave out.
const Json kNewSm2State = {{"scheduler", kSm2Policy},
                           {"payload", {{"repetitions", 0}, {"intervalDays", 0}, {"easeFactor", 2.5}, {"lapses", 0}}}};

// Builds one card's history; each event gets the next clock tick, so the fold order is the order of adding.
class History {
public:
    // Returns the history itself so that calls can be chained. A null rating leaves the key out
    // altogether, and without a zone no timezoneName is sent.
    History &review(const std::string &occurredAt, Json rating = "good", std::optional<std::string> zone = {})
    {
        Json payload = Json::object();
        if (!rating.is_null())
            payload["rating"] = std::move(rating);
        return add("reviewEvent", occurredAt, std::move(payload), std::move(zone));
    }
    // Takes the payload as it is, for shapes that review cannot build.
    History &reviewWithPayload(const std::string &occurredAt, Json payload)
    {
        return add("reviewEvent", occurredAt, std::move(payload), std::nullopt);
    }
    // The time text is no valid instant on purpose: a fold that parsed the time of a policy event
    // would fail on it. The same holds for practice below.
    History &policy(Json payload) { return add("schedulerPolicyEvent", "not read", std::move(payload), std::nullopt); }
    History &practice() { return add("practiceAttempt", "not read", nullptr, std::nullopt); }

    // The index counts from 0 in order of adding, while the number in the id counts from 1: id(0)
    // ends in 001.
    [[nodiscard]] std::string id(std::size_t index) const { return events_[index]["eventId"].get<std::string>(); }
    [[nodiscard]] const Json &events() const { return events_; }

    // Only reads the history, so a test can fold it, add events and fold the longer history again.
    [[nodiscard]] std::string request(const Json &initialPolicy = kSm2Policy, const Json &initialState = kNewSm2State,
                                      const std::string &zone = "UTC") const
    {
        return Json{{"operation", "foldLearningHistory"},
                    {"timezoneID", zone},
                    {"initialPolicy", initialPolicy},
                    {"initialState", initialState},
                    {"events", events_}}
            .dump();
    }

private:
    // The count before the push gives the id, sequence and clock: the first event gets id number
    // 1, sequence 0 and millis 1000. Pushing earlier would shift all three.
    History &add(const char *kind, const std::string &occurredAt, Json payload, std::optional<std::string> zone)
    {
        char id[40];
        std::snprintf(id, sizeof id, "e0000000-0000-0000-0000-%012zu", events_.size() + 1);
        Json event = {{"eventId", id},
                      {"kind", kind},
                      {"deviceInstallationId", kDevice},
                      {"deviceSeq", events_.size()},
                      {"eventClock", {{"physicalMillis", 1000 + events_.size()}, {"logicalCounter", 0}}},
                      {"occurredAt", occurredAt},
                      {"payload", std::move(payload)}};
        // The key is left out rather than sent as null when there is no zone.
        if (zone)
            event["timezoneName"] = *zone;
        events_.push_back(std::move(event));
        return *this;
    }

    Json events_ = Json::array();
};

Json fold(const std::string &request)
{
    return Json::parse(execute_learning_engine_json(request));
}

// For requests that must succeed. An error is printed with the whole response, and the null result
// is still handed back.
Json foldResult(const std::string &request)
{
    const Json response = fold(request);
    EXPECT_TRUE(response["error"].is_null()) << response.dump();
    return response["result"];
}

// The counterpart for failures: a failed fold must give no partial result.
Json foldError(const std::string &request)
{
    const Json response = fold(request);
    EXPECT_TRUE(response["result"].is_null()) << response.dump();
    return response["error"];
}

} // namespace

TEST(LearningHistoryFold, NoReviewsAnswersTheRequestsStateAndPolicy)
{
    // "extra" is a payload member that SM-2 does not use. It has to come back because no review
    // step rewrites the payload.
    const Json state = {{"scheduler", kSm2Policy},
                        {"dueAt", "2024-01-05T00:00:00Z"},
                        {"payload", {{"repetitions", 2}, {"intervalDays", 6}, {"easeFactor", 2.5}, {"lapses", 0}, {"extra", 1}}}};
    // Compared as raw text, which fixes the member order too. The state gains a null
    // lastReviewedAt and schemaVersion 1, which the request left out, while the due text comes
    // back exactly as given.
    EXPECT_EQ(execute_learning_engine_json(History().request(kSm2Policy, state)),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"currentPolicy":{"algorithmID":"sm2","algorithmVersion":1},)"
              R"("elapsedDays":[],"foldTimes":[],"order":[],"policyPerReview":[],"quarantinedReviewIDs":[],)"
              R"("state":{"dueAt":"2024-01-05T00:00:00Z","lastReviewedAt":null,"payload":{"easeFactor":2.5,"extra":1,)"
              R"("intervalDays":6,"lapses":0,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},)"
              R"("schemaVersion":1}},"error":null})");

    History practice;
    practice.practice().practice();
    // The initial policy is FSRS but the state is SM-2. Only a policy event converts a state, so
    // "extra" survives here, where a conversion would have rebuilt the payload.
    const Json result = foldResult(practice.request(kFsrsPolicy, state));
    EXPECT_EQ(result["order"], (Json{practice.id(0), practice.id(1)}));
    EXPECT_EQ(result["state"]["payload"]["extra"], 1);
    EXPECT_EQ(result["foldTimes"], Json::array());
    EXPECT_EQ(result["currentPolicy"], kFsrsPolicy);
}

// A fold time is the review's own time, but not before the previous fold time and at most 36,500
// days after it. The elapsed days are the whole days between two fold times, with 0 for the first
// review of a new card.
TEST(LearningHistoryFold, FoldTimesNeverGoBackAndGapsAreCapped)
{
    struct Case {
        const char *name;
        std::vector<std::string> occurred;
        std::vector<std::string> foldTimes;
        std::vector<std::int64_t> elapsedDays;
    };
    // The second row shows the lift: March 1 becomes March 10 with a gap of 0, and the next gap is
    // 2.5 days, counted as 2. In the third row the fold time itself is capped, not just the day
    // count. Fold times are written in UTC with three fraction digits, and further digits are cut:
    // .123456 becomes .123. The last gap is 0.8 seconds short of a day and gives 0.
    const Case cases[] = {
        {"ten days apart, written in UTC with milliseconds",
         {"2024-01-01T10:00:00+02:00", "2024-01-11T08:00:00.123456Z"},
         {"2024-01-01T08:00:00.000Z", "2024-01-11T08:00:00.123Z"},
         {0, 10}},
        {"a review recorded before the previous one",
         {"2024-03-10T00:00:00Z", "2024-03-01T00:00:00Z", "2024-03-12T12:00:00Z"},
         {"2024-03-10T00:00:00.000Z", "2024-03-10T00:00:00.000Z", "2024-03-12T12:00:00.000Z"},
         {0, 0, 2}},
        {"a gap of 40,000 days counts as 36,500",
         {"2000-01-01T12:00:00.25Z", "2109-07-08T12:00:00.25Z"},
         {"2000-01-01T12:00:00.250Z", "2099-12-07T12:00:00.250Z"},
         {0, 36500}},
        {"fractions of a second carry into the elapsed time",
         {"2024-01-01T00:00:00.900Z", "2024-01-02T00:00:00.100Z"},
         {"2024-01-01T00:00:00.900Z", "2024-01-02T00:00:00.100Z"},
         {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        for (const std::string &occurred : c.occurred)
            history.review(occurred);
        const Json result = foldResult(history.request());
        EXPECT_EQ(result["foldTimes"], Json(c.foldTimes));
        EXPECT_EQ(result["elapsedDays"], Json(c.elapsedDays));
        // One label per review, made of the algorithm id, "@" and the version.
        EXPECT_EQ(result["policyPerReview"], Json(std::vector<std::string>(c.occurred.size(), "sm2@1")));
    }
}

TEST(LearningHistoryFold, ReplaysReviewsThroughTheStepOfThePolicyInForce)
{
    // Two good SM-2 ratings: 3 days, then 3 × 2.5 = 7.5, rounded to 8, from the second fold time.
    History history;
    // The practice event between the reviews shows up in the order but takes no step, so
    // repetitions ends at 2.
    history.review("2024-01-01T08:00:00Z").practice().review("2024-01-11T08:00:00Z");
    const Json result = foldResult(history.request());
    EXPECT_EQ(result["order"], (Json{history.id(0), history.id(1), history.id(2)}));
    EXPECT_EQ(result["state"]["payload"],
              (Json{{"easeFactor", 2.5}, {"intervalDays", 8}, {"lapses", 0}, {"repetitions", 2}}));
    // lastReviewedAt is the fold time with its milliseconds, while dueAt is written without a
    // fraction: January 11 plus 8 days.
    EXPECT_EQ(result["state"]["lastReviewedAt"], "2024-01-11T08:00:00.000Z");
    EXPECT_EQ(result["state"]["dueAt"], "2024-01-19T08:00:00Z");
    EXPECT_EQ(result["quarantinedReviewIDs"], Json::array());

    // Events given out of order are folded in clock order: the policy change applies before the review.
    Json events = Json::array();
    History ordered;
    ordered.policy(kFsrsPolicy).review("2024-01-01T08:00:00Z");
    // The review goes in first although its clock, 1001, is later than the policy's 1000. Folded
    // in input order, it would run under SM-2 and report "sm2@1".
    events.push_back(ordered.events()[1]);
    events.push_back(ordered.events()[0]);
    const Json request = {{"operation", "foldLearningHistory"}, {"timezoneID", "UTC"}, {"initialPolicy", kSm2Policy},
                          {"initialState", kNewSm2State}, {"events", events}};
    const Json reordered = foldResult(request.dump());
    EXPECT_EQ(reordered["order"], (Json{ordered.id(0), ordered.id(1)}));
    EXPECT_EQ(reordered["policyPerReview"], (Json{"fsrs@6"}));
    EXPECT_EQ(reordered["state"]["scheduler"], kFsrsPolicy);
}

TEST(LearningHistoryFold, ChangingTheSchedulerConvertsTheState)
{
    // schemaVersion 3 is not the default, so the checks below can tell whether a conversion keeps
    // it.
    const Json sm2State = {{"schemaVersion", 3},
                           {"scheduler", kSm2Policy},
                           {"lastReviewedAt", "2024-01-01T08:00:00Z"},
                           {"dueAt", "2024-01-11T08:00:00Z"},
                           {"payload", {{"repetitions", 3}, {"intervalDays", 10}, {"easeFactor", 2.1}, {"lapses", 1}}}};

    // To FSRS: the counts survive with the new retention; no memory state, so the step starts one.
    History toFsrs;
    toFsrs.policy(kFsrsPolicy);
    Json converted = foldResult(toFsrs.request(kSm2Policy, sm2State))["state"];
    // The ease factor and interval are dropped, and both instants stay. The long retention number
    // is the float 0.9 widened to double; comparing with plain 0.9 would fail.
    EXPECT_EQ(converted, (Json{{"dueAt", "2024-01-11T08:00:00Z"},
                               {"lastReviewedAt", "2024-01-01T08:00:00Z"},
                               {"payload", {{"desiredRetention", 0.8999999761581421}, {"lapses", 1}, {"repetitions", 3}}},
                               {"scheduler", kFsrsPolicy},
                               {"schemaVersion", 3}}));
    // The same history now holds the policy event and one review. "again" counts as a repetition
    // and a lapse, so 3 and 1 become 4 and 2.
    toFsrs.review("2024-01-12T08:00:00Z", "again");
    const Json afterReview = foldResult(toFsrs.request(kSm2Policy, sm2State));
    EXPECT_EQ(afterReview["policyPerReview"], (Json{"fsrs@6"}));
    EXPECT_EQ(afterReview["state"]["payload"]["repetitions"], 4);
    EXPECT_EQ(afterReview["state"]["payload"]["lapses"], 2);
    EXPECT_TRUE(afterReview["state"]["payload"]["stability"].is_number());

    // Back to SM-2: the interval is the whole days from the last review to the due instant.
    struct Case {
        const char *name;
        Json dueAt;
        Json lastReviewedAt;
        Json payload;
        Json expectedPayload;
    };
    // FSRS stores no interval or ease, so the ease restarts at 2.5 and the interval comes from the
    // dates. Part of a day is cut off (9 days 23 hours gives 9), a negative span gives 0, and so
    // does a missing instant. Counts are kept only as non-negative integers: 1.0, 1e2, -1 and "3"
    // all become 0.
    const Case cases[] = {
        {"ten days", "2024-01-11T08:00:00Z", "2024-01-01T08:00:00Z", {{"repetitions", 4}, {"lapses", 2}, {"stability", 3.0}},
         {{"easeFactor", 2.5}, {"intervalDays", 10}, {"lapses", 2}, {"repetitions", 4}}},
        {"due before the last review", "2023-12-25T08:00:00Z", "2024-01-01T08:00:00Z", {{"repetitions", 4}, {"lapses", 2}},
         {{"easeFactor", 2.5}, {"intervalDays", 0}, {"lapses", 2}, {"repetitions", 4}}},
        {"9 days 23 hours", "2024-01-11T07:00:00Z", "2024-01-01T08:00:00Z", Json::object(),
         {{"easeFactor", 2.5}, {"intervalDays", 9}, {"lapses", 0}, {"repetitions", 0}}},
        {"no due instant", nullptr, "2024-01-01T08:00:00Z", {{"repetitions", 1.0}, {"lapses", -1}},
         {{"easeFactor", 2.5}, {"intervalDays", 0}, {"lapses", 0}, {"repetitions", 0}}},
        {"counts that are not integers count as 0", "2024-01-11T08:00:00Z", nullptr,
         {{"repetitions", "3"}, {"lapses", 1e2}},
         {{"easeFactor", 2.5}, {"intervalDays", 0}, {"lapses", 0}, {"repetitions", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json fsrsState = {{"scheduler", kFsrsPolicy}, {"dueAt", c.dueAt}, {"lastReviewedAt", c.lastReviewedAt},
                                {"payload", c.payload}};
        History back;
        back.policy(kSm2Policy);
        const Json state = foldResult(back.request(kFsrsPolicy, fsrsState))["state"];
        EXPECT_EQ(state["payload"], c.expectedPayload);
        EXPECT_EQ(state["scheduler"], kSm2Policy);
        // The conversion reads the due instant but must not move it, even where the interval falls
        // to 0.
        EXPECT_EQ(state["dueAt"], c.dueAt);
    }

    // A stored instant that is not RFC 3339 fails the conversion to SM-2 as a state fault.
    const Json broken = {{"scheduler", kFsrsPolicy}, {"dueAt", "2024-01-11"}, {"lastReviewedAt", "2024-01-01T08:00:00Z"},
                         {"payload", Json::object()}};
    History back;
    back.policy(kSm2Policy);
    // The text ends after the date, where a time is needed. The code is invalidState because the
    // fault lies in the stored state; a bad time in an event gives invalidRequest instead.
    EXPECT_EQ(foldError(back.request(kFsrsPolicy, broken)),
              (Json{{"code", "invalidState"}, {"message", "invalid scheduler state: premature end of input"}}));
}

TEST(LearningHistoryFold, RepeatingThePolicyOnlyReplacesItsSettings)
{
    // "custom" and the memory values would be lost in a conversion, so their survival shows that
    // none took place.
    const Json fsrsState = {{"scheduler", kFsrsPolicy},
                            {"payload", {{"stability", 5.0}, {"difficulty", 5.0}, {"repetitions", 2}, {"custom", true}}},
                            {"lastReviewedAt", "2024-01-01T00:00:00Z"}};
    History history;
    history.policy(Json{{"algorithmID", "fsrs"}, {"algorithmVersion", 6}, {"desiredRetention", 0.8}});
    // No conversion: the payload is untouched by the policy event itself.
    EXPECT_EQ(foldResult(history.request(kFsrsPolicy, fsrsState))["state"]["payload"], fsrsState["payload"]);
    // Later reviews use the new retention...
    history.review("2024-01-05T00:00:00Z");
    // The retention is held as a float and written as a double, so the expected value has to be
    // widened from 0.8f in the same way.
    EXPECT_EQ(foldResult(history.request(kFsrsPolicy, fsrsState))["state"]["payload"]["desiredRetention"],
              static_cast<double>(0.8f));
    // ...and the new parameters: 20 values are refused by the step, on the card's state and on a fresh one.
    History badParameters;
    badParameters.policy(Json{{"algorithmID", "fsrs"}, {"algorithmVersion", 6}, {"parameters", std::vector<float>(20, 1.0f)}})
        .review("2024-01-05T00:00:00Z");
    // The retry on a fresh state uses the same parameters and fails as well, so the fold ends with
    // an error and quarantines nothing.
    EXPECT_EQ(foldError(badParameters.request(kFsrsPolicy, fsrsState)),
              (Json{{"code", "schedulerFailure"}, {"message", "scheduler failure: InvalidParameters"}}));
}

TEST(LearningHistoryFold, QuarantinesAReviewOnlyAFreshStateCanTake)
{
    // The stored SM-2 payload lacks "lapses": the step refuses it, so the review is replayed on a fresh state.
    const Json broken = {{"scheduler", kSm2Policy}, {"payload", {{"repetitions", 9}, {"intervalDays", 40}, {"easeFactor", 2.5}}}};
    // Two reviews, so that the second shows the card continuing normally after the first was
    // quarantined.
    History history;
    history.review("2024-01-01T00:00:00Z", "good").review("2024-01-04T00:00:00Z", "good");
    const Json result = foldResult(history.request(kSm2Policy, broken));
    EXPECT_EQ(result["quarantinedReviewIDs"], (Json{history.id(0)}));
    // Repetitions 9 and interval 40 are gone. The first review gives 3 days on the fresh state and
    // the second 3 × 2.5, rounded to 8, just as for a new card. Only the first id is listed
    // because the second step ran on a sound state.
    EXPECT_EQ(result["state"]["payload"],
              (Json{{"easeFactor", 2.5}, {"intervalDays", 8}, {"lapses", 0}, {"repetitions", 2}}));
    EXPECT_EQ(result["state"]["schemaVersion"], 1);

    // A fresh FSRS state is the empty payload.
    const Json halfMemory = {{"scheduler", kFsrsPolicy}, {"payload", {{"stability", 4.0}}}};
    History fsrs;
    fsrs.review("2024-01-01T00:00:00Z", "easy");
    const Json fsrsResult = foldResult(fsrs.request(kFsrsPolicy, halfMemory));
    EXPECT_EQ(fsrsResult["quarantinedReviewIDs"], (Json{fsrs.id(0)}));
    // Counted from the fresh state, so this one review is the first repetition.
    EXPECT_EQ(fsrsResult["state"]["payload"]["repetitions"], 1);
}

TEST(LearningHistoryFold, ReplaysInTheEventsZoneAndFallsBackToTheUsersZone)
{
    struct Case {
        const char *name;
        std::optional<std::string> eventZone;
        std::string userZone;
        std::string dueAt;
    };
    // The review instant is 09:00 in New York and 23:00 in Tokyo. Three days are added in the zone
    // used, and the due text carries that zone's offset. The last row shows that an unknown user
    // zone does no harm while the event brings a usable one, so it is not checked up front.
    const Case cases[] = {
        {"user's zone", std::nullopt, "America/New_York", "2024-01-13T09:00:00-05:00"},
        {"event's own zone", std::string("Asia/Tokyo"), "America/New_York", "2024-01-13T23:00:00+09:00"},
        {"unknown event zone falls back", std::string("Mars/Olympus"), "America/New_York", "2024-01-13T09:00:00-05:00"},
        {"unknown user zone with a usable event zone", std::string("Asia/Tokyo"), "Nowhere/Land",
         "2024-01-13T23:00:00+09:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        history.review("2024-01-10T14:00:00Z", "good", c.eventZone);
        const Json result = foldResult(history.request(kSm2Policy, kNewSm2State, c.userZone));
        EXPECT_EQ(result["state"]["dueAt"], c.dueAt);
        // Falling back to another zone is no reason for quarantine.
        EXPECT_EQ(result["quarantinedReviewIDs"], Json::array());
    }

    // An unknown user zone fails the first review even on a fresh state.
    History history;
    history.review("2024-01-10T14:00:00Z");
    // Zone names must match in letter case, so this spelling is unknown. A fresh state needs the
    // zone just as much, so the retry cannot help.
    EXPECT_EQ(foldError(history.request(kSm2Policy, kNewSm2State, "europe/berlin")),
              (Json{{"code", "invalidRequest"}, {"message", "invalid request: unknown timezone europe/berlin"}}));
}

TEST(LearningHistoryFold, RefusesWhatItCannotReplay)
{
    const Json fsrs5 = {{"algorithmID", "fsrs"}, {"algorithmVersion", 5}};
    struct Case {
        const char *name;
        History history;
        Json initialPolicy;
        Json expectedError;
    };
    // Builds the whole expected error, so a row compares code and message at once and needs to
    // give only the version.
    auto unsupported = [](int version) {
        return Json{{"code", "unsupportedVersion"}, {"message", "unsupported contract version " + std::to_string(version)}};
    };
    auto invalid = [](const std::string &detail) {
        return Json{{"code", "invalidRequest"}, {"message", "invalid request: " + detail}};
    };
    std::vector<Case> cases;
    // Each chained call returns a reference to a temporary History. The row stores a copy, made
    // before the temporary is destroyed at the end of the statement. The review ahead of the
    // policy event replays without trouble, yet the whole fold is refused.
    cases.push_back({"policy event to FSRS 5", History().review("2024-01-01T00:00:00Z").policy(fsrs5), kSm2Policy, unsupported(5)});
    // With no events at all, this shows that the initial policy is checked even when no step would
    // use it.
    cases.push_back({"initial policy SM-2 6", History(), Json{{"algorithmID", "sm2"}, {"algorithmVersion", 6}}, unsupported(6)});
    cases.push_back({"policy payload without algorithm", History().policy(Json{{"algorithmVersion", 6}}), kSm2Policy,
                     invalid("missing field `algorithmID`")});
    cases.push_back({"policy payload of another type", History().policy("fsrs"), kSm2Policy,
                     invalid("invalid type: string \"fsrs\", expected struct SchedulerPolicy")});
    cases.push_back({"policy retention null", History().policy(Json{{"algorithmID", "fsrs"}, {"algorithmVersion", 6},
                                                                      {"desiredRetention", nullptr}}),
                     kSm2Policy, invalid("invalid type: null, expected f32")});
    cases.push_back({"review without rating", History().review("2024-01-01T00:00:00Z", nullptr), kSm2Policy,
                     invalid("invalid type: null, expected string or map")});
    // A payload that is not an object has no rating to read, so it gives the same error as a
    // missing rating.
    cases.push_back({"review payload not an object", History().reviewWithPayload("2024-01-01T00:00:00Z", Json{"good"}),
                     kSm2Policy, invalid("invalid type: null, expected string or map")});
    cases.push_back({"rating spelled with a capital", History().review("2024-01-01T00:00:00Z", "Good"), kSm2Policy,
                     invalid("unknown variant `Good`, expected one of `again`, `hard`, `good`, `easy`")});
    // The accepted date part does not help: what follows it is neither the separator nor a time.
    cases.push_back({"occurredAt not RFC 3339", History().review("2024-01-01 noon"), kSm2Policy,
                     invalid("input contains invalid characters")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldError(c.history.request(c.initialPolicy)), c.expectedError);
    }

    // The request's own version, tested before anything else.
    Json request = Json::parse(History().review("bad").request());
    request["schemaVersion"] = 2;
    EXPECT_EQ(foldError(request.dump()), unsupported(2));
    // An id that is not a UUID.
    request = Json::parse(History().review("2024-01-01T00:00:00Z").request());
    request["events"][0]["eventId"] = "review-1";
    EXPECT_EQ(foldError(request.dump()), invalid("review-1 is not a UUID"));
    // A missing request field.
    request.erase("timezoneID");
    // The bad id from the step before is still in the request, so the whole request is decoded
    // before any id is checked.
    EXPECT_EQ(foldError(request.dump()), invalid("missing field `timezoneID`"));
}

TEST(LearningHistoryFold, ReadsPoliciesWithTheirDefaultsAndWritesOnlyTheDescriptor)
{
    // The unknown member is ignored. The missing parameters read as an empty list and the missing
    // retention as 0.9.
    const auto named = scheduler_policy_from_value(Json{{"algorithmID", "fsrs"}, {"algorithmVersion", 6}, {"unknown", 1}});
    ASSERT_TRUE(named.has_value());
    EXPECT_TRUE(named->parameters.empty());
    EXPECT_EQ(named->desiredRetention, 0.9f);
    // The array form goes by position: id, version, parameters, retention. The retention may be
    // left off the end, and integers are accepted among the parameters.
    const auto positional = scheduler_policy_from_value(Json{"sm2", 1, {1, 2.5}});
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(positional->parameters, (std::vector<float>{1.0f, 2.5f}));
    // One element more than the four fields is refused, not ignored, unlike an unknown member in
    // the object form.
    const auto tooLong = scheduler_policy_from_value(Json{"sm2", 1, Json::array(), 0.9, 5});
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_THAT(tooLong.error().text, HasSubstr("invalid length 5"));

    // Both optional settings differ from their defaults, so the comparison below fails if either
    // one reaches the response. There are no reviews, so no step sees the parameters.
    const Json tuned = {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}, {"parameters", std::vector<float>(21, 0.5f)},
                        {"desiredRetention", 0.85}};
    const Json state = {{"scheduler", kFsrsPolicy}, {"payload", Json::object()}};
    EXPECT_EQ(foldResult(History().request(tuned, state))["currentPolicy"], kFsrsPolicy);
}
