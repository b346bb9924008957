/*
 * Sends schedule requests as JSON text through execute_learning_engine_json and checks the
 * answers, mostly for states whose scheduler is fsrs. Request keeps the parts of a request as text
 * and joins them; respondFsrs parses the whole response, and resultOf narrows it to the result
 * after checking that there is no error. Expected numbers are either literals or come from
 * defaultStates, which asks the FSRS model directly, so the JSON route is held against the model.
 * Two tests call fsrs_interval_days and the result writer on their own, and the last one uses the
 * entry point from eight threads.
 */
#include "entry/engine_entry.h"
#include "fsrs_engine/fsrs_model.h"
#include "fsrs_engine/fsrs_payload.h"
#include "fsrs_engine/schedule_fsrs.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace tavrel::engine;

namespace {

struct Request {
    std::string payload = "{}";
    // Inserted as raw JSON, like payload, so an instant has to bring its own quotes while null
    // goes in bare. The rating, reviewedAt and zone get their quotes from text().
    std::string lastReviewedAt = "null";
    std::string rating = "good";
    std::string reviewedAt = "2024-01-10T14:00:00Z";
    std::string zone = "UTC";
    std::string extra;    // further members, each with a leading comma

    // Joins the parts without escaping or checking them, which lets a test put in malformed or
    // mistyped values on purpose. The extra members follow the timezone, directly before the
    // closing brace, which is why each needs its leading comma.
    [[nodiscard]] std::string text() const
    {
        return R"({"operation":"schedule","state":{"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"lastReviewedAt":)" +
               lastReviewedAt + R"(,"payload":)" + payload + R"(},"rating":")" + rating + R"(","reviewedAt":")" + reviewedAt +
               R"(","timezoneID":")" + zone + "\"" + extra + "}";
    }
};

// Fills the aggregate by position, so the parameters must stay in the order of Request's fields.
// The defaults repeat the field initializers above; changing one set alone would make make() and
// Request{} describe different requests.
Request make(std::string payload, std::string lastReviewedAt = "null", std::string rating = "good",
             std::string reviewedAt = "2024-01-10T14:00:00Z", std::string zone = "UTC", std::string extra = "")
{
    return Request{std::move(payload), std::move(lastReviewedAt), std::move(rating), std::move(reviewedAt), std::move(zone),
                   std::move(extra)};
}

Json respondFsrs(const Request &request)
{
    return Json::parse(execute_learning_engine_json(request.text()));
}

// For requests that should succeed. The check is an EXPECT because the ASSERT macros return
// without a value and cannot be used in a function that returns Json; after a failure the caller
// still goes on with whatever the response holds as its result.
Json resultOf(const Request &request)
{
    Json response = respondFsrs(request);
    EXPECT_TRUE(response["error"].is_null()) << response.dump();
    return response["result"];
}

// Computes the expected states without any JSON, from the model built with an empty parameter
// list. A refusal from build or next_states makes std::get throw, so the inputs must be ones the
// model accepts.
fsrs::NextStates defaultStates(std::optional<fsrs::MemoryState> memory, std::uint32_t days, float retention = 0.9f)
{
    const auto model = std::get<fsrs::FsrsModel>(fsrs::FsrsModel::build({}));
    return std::get<fsrs::NextStates>(model.next_states(memory, retention, days));
}

} // namespace

TEST(ScheduleFsrs, FirstReviewTakesTheInitialGoodState)
{
    // Comparing the raw text also pins key order and number form. Stability 2.3065 rounds to 2
    // days, so the card is due on 12 January at the same time of day. The last review is written
    // with milliseconds and the due date without, and retention 0.9f shows the digits of the float
    // widened to a double.
    const std::string response = execute_learning_engine_json(Request{}.text());
    EXPECT_EQ(response,
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"intervalDays":2,"state":{"dueAt":"2024-01-12T14:00:00Z",)"
              R"("lastReviewedAt":"2024-01-10T14:00:00.000Z","payload":{"desiredRetention":0.8999999761581421,)"
              R"("difficulty":2.1181039810180664,"lapses":0,"repetitions":1,"stability":2.30649995803833},)"
              R"("scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"schemaVersion":1}},"error":null})");
}

TEST(ScheduleFsrs, CountsRepetitionsAndLapses)
{
    struct Case {
        const char *name;
        std::string payload;
        std::string lastReviewedAt;
        const char *rating;
        std::uint32_t repetitions;
        std::uint32_t lapses;
    };
    // Each answer adds a repetition, but a lapse needs the rating again and stored repetitions
    // above zero: 3 and 1 become 4 and 2, while a state with memory but no repetitions keeps 0
    // lapses. Counters at 4294967295 stay there instead of wrapping to 0.
    const Case cases[] = {
        {"first again", "{}", "null", "again", 1, 0},
        {"again after reviews", R"({"stability":5,"difficulty":5,"repetitions":3,"lapses":1})", R"("2024-01-05T14:00:00Z")",
         "again", 4, 2},
        {"good after reviews", R"({"stability":5,"difficulty":5,"repetitions":3,"lapses":1})", R"("2024-01-05T14:00:00Z")",
         "good", 4, 1},
        {"again with no repetitions", R"({"stability":5,"difficulty":5})", R"("2024-01-05T14:00:00Z")", "again", 1, 0},
        {"saturated", R"({"stability":5,"difficulty":5,"repetitions":4294967295,"lapses":4294967295})",
         R"("2024-01-05T14:00:00Z")", "again", 4294967295u, 4294967295u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Request request;
        request.payload = c.payload;
        request.lastReviewedAt = c.lastReviewedAt;
        request.rating = c.rating;
        const Json result = resultOf(request);
        EXPECT_EQ(result["state"]["payload"]["repetitions"], c.repetitions);
        EXPECT_EQ(result["state"]["payload"]["lapses"], c.lapses);
        // Even a card answered again is put off by at least one day.
        EXPECT_GE(result["intervalDays"].get<std::uint32_t>(), 1u);
    }
}

TEST(ScheduleFsrs, ElapsedDaysComeFromTheLastReview)
{
    struct Case {
        const char *lastReviewedAt;
        std::uint32_t days;
    };
    // Against the review at 14:00 UTC on 10 January, elapsed time is cut down to whole periods of
    // 24 hours and is never negative. Calendar dates do not count: the second case lies on the
    // previous date and still gives 0. The last one is 11:00 UTC on 31 December, 10 days and 3
    // hours earlier, so it gives 10.
    const Case cases[] = {
        {R"("2024-01-09T02:00:00Z")", 1},          // 36 hours before
        {R"("2024-01-09T14:01:00Z")", 0},          // 23 hours 59 minutes before
        {R"("2024-01-11T14:00:00Z")", 0},          // after the review
        {R"("2023-12-31T14:00:00+03:00")", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastReviewedAt);
        Request request;
        request.payload = R"({"stability":3,"difficulty":5,"repetitions":2})";
        request.lastReviewedAt = c.lastReviewedAt;
        const Json result = resultOf(request);
        const fsrs::NextStates expected = defaultStates(fsrs::MemoryState{3.0f, 5.0f}, c.days);
        // Exact equality is meant here: the payload holds floats, and widening a float to double
        // loses nothing, so the route through JSON text must give back the same value.
        EXPECT_EQ(result["state"]["payload"]["stability"].get<double>(), static_cast<double>(expected.good.memory.stability));
        EXPECT_EQ(result["state"]["payload"]["difficulty"].get<double>(), static_cast<double>(expected.good.memory.difficulty));
        EXPECT_EQ(result["intervalDays"], fsrs_interval_days(expected.good.interval));
    }
}

TEST(ScheduleFsrs, UsesTheRequestsRetentionAndParameters)
{
    Request request;
    // The stored retention of 0.8 competes with the 0.95 of the request, and the checks below
    // require the request's value both in the new payload and in the interval.
    request.payload = R"({"stability":5,"difficulty":5,"repetitions":2,"desiredRetention":0.8,"easeFactor":2.5})";
    request.lastReviewedAt = R"("2024-01-07T14:00:00Z")";
    request.extra = R"(,"desiredRetention":0.95)";
    const Json result = resultOf(request);
    const Json &payload = result["state"]["payload"];
    // The cast goes through float because the response carries 0.95f widened, which is not the
    // same double as 0.95.
    EXPECT_EQ(payload["desiredRetention"].get<double>(), static_cast<double>(0.95f));
    // Keys the FSRS step does not own are not carried over.
    EXPECT_EQ(payload.size(), 5u);
    EXPECT_FALSE(payload.contains("easeFactor"));
    // From 7 to 10 January at the same hour is 3 days.
    const fsrs::NextStates expected = defaultStates(fsrs::MemoryState{5.0f, 5.0f}, 3, 0.95f);
    EXPECT_EQ(result["intervalDays"], fsrs_interval_days(expected.good.interval));

    // 21 values are used as given (here a slower decay); 19 values are converted.
    std::string parameters;
    // Only the first value is changed, to 4.0. std::to_string keeps six decimals, which writes 4.0
    // exactly, so the check below can ask for equality.
    for (std::size_t i = 0; i < 21; ++i)
        parameters += (i ? "," : "") + std::to_string(i == 0 ? 4.0f : fsrs::kDefaultParameters[i]);
    Request custom;
    custom.rating = "again";
    custom.extra = R"(,"fsrsParameters":[)" + parameters + "]";
    // On a first review the rating again takes its stability straight from the first parameter.
    EXPECT_EQ(resultOf(custom)["state"]["payload"]["stability"].get<double>(), 4.0);
    Request fsrs5;
    fsrs5.extra = R"(,"fsrsParameters":[0.40255,1.18385,3.173,15.69105,7.1949,0.5345,1.4604,0.0046,1.54575,0.1192,1.01925,1.9395,0.11,0.29605,2.2698,0.2315,2.9898,0.51655,0.6621])";
    // For the rating good the first stability is the third parameter, and converting 19 values
    // leaves it at 3.173.
    EXPECT_EQ(resultOf(fsrs5)["state"]["payload"]["stability"].get<double>(), static_cast<double>(3.173f));
}

TEST(ScheduleFsrs, RoundsIntervalsToWholeDays)
{
    // Halves round up, so 2.5 gives 3. Anything that would come out below one day becomes 1, and
    // so does NaN. 4294967040 is the largest float below 2^32 and passes unchanged; 2^32 itself
    // and infinity are held at 4294967295, the top of the 32-bit range.
    EXPECT_EQ(fsrs_interval_days(2.5f), 3u);
    EXPECT_EQ(fsrs_interval_days(2.49f), 2u);
    EXPECT_EQ(fsrs_interval_days(0.4f), 1u);
    EXPECT_EQ(fsrs_interval_days(-12.7f), 1u);
    EXPECT_EQ(fsrs_interval_days(std::nanf("")), 1u);
    EXPECT_EQ(fsrs_interval_days(INFINITY), 4294967295u);
    EXPECT_EQ(fsrs_interval_days(4294967040.0f), 4294967040u);
    EXPECT_EQ(fsrs_interval_days(4294967296.0f), 4294967295u);
}

TEST(ScheduleFsrs, FailuresAreReportedInTheirOrder)
{
    struct Case {
        const char *name;
        Request request;
        const char *code;
        const char *message;
    };
    // Twenty values are refused as a count, whereas 19 and 21 are accepted in the test above.
    const std::string twentyValues = R"(,"fsrsParameters":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1])";
    // The two ordering cases carry two faults each, and only the one judged first may be reported.
    // The code also tells where a bad value came from: an unreadable reviewedAt is an
    // invalidRequest, an unreadable lastReviewedAt an invalidState, though both messages end in
    // the same words. An offset without a colon, as in +0100, counts as unreadable.
    const Case cases[] = {
        {"null payload", make("null"), "invalidState", "invalid scheduler state: invalid type: null, expected struct FsrsPayload"},
        {"mistyped stability", make(R"({"stability":"5","difficulty":5})"), "invalidState",
         "invalid scheduler state: invalid type: string \"5\", expected f32"},
        {"twenty parameters", make("{}", "null", "good", "2024-01-10T14:00:00Z", "UTC", twentyValues), "schedulerFailure",
         "scheduler failure: InvalidParameters"},
        // Parameters are judged before the memory-state rule, the payload before both.
        {"parameters before half state", make(R"({"stability":5})", "null", "good", "2024-01-10T14:00:00Z", "UTC", twentyValues),
         "schedulerFailure", "scheduler failure: InvalidParameters"},
        {"payload before parameters", make("[]", "null", "good", "2024-01-10T14:00:00Z", "UTC", twentyValues), "invalidState",
         "invalid scheduler state: invalid length 0, expected struct FsrsPayload with 5 elements"},
        {"half memory state", make(R"({"stability":5})", "null", "again"), "invalidState",
         "invalid scheduler state: FSRS stability and difficulty must both be present or absent"},
        {"only difficulty", make(R"({"stability":null,"difficulty":5})"), "invalidState",
         "invalid scheduler state: FSRS stability and difficulty must both be present or absent"},
        {"bad review instant", make("{}", "null", "good", "2024-01-10T14:00:00+0100"), "invalidRequest",
         "invalid request: input contains invalid characters"},
        {"bad stored instant", make(R"({"stability":5,"difficulty":5})", R"("2024-01-10 junk")"), "invalidState",
         "invalid scheduler state: input contains invalid characters"},
        {"unknown zone", make("{}", "null", "good", "2024-01-10T14:00:00Z", "Europe/Atlantis"), "invalidRequest",
         "invalid request: unknown timezone Europe/Atlantis"},
        // A tiny retention stretches the interval past any writable date.
        {"due date overflow", make("{}", "null", "good", "2024-01-10T14:00:00Z", "UTC", R"(,"desiredRetention":0.01)"),
         "invalidRequest", "invalid request: due date overflow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = respondFsrs(c.request);
        // A failure must leave result null, so a caller never finds both a result and an error.
        EXPECT_TRUE(response["result"].is_null());
        EXPECT_EQ(response["error"]["code"], c.code);
        EXPECT_EQ(response["error"]["message"], c.message);
    }
}

TEST(ScheduleOperation, ChoosesTheStepByTheStatesSchedulerAndChecksTheVersion)
{
    const std::string sm2State =
        R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":6},"payload":{"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0}})";
    // The state names sm2, and the request still succeeds although it carries an fsrsParameters
    // list of a single value: that list does not get in the way of the sm2 step.
    const Json sm2 = Json::parse(execute_learning_engine_json(
        R"({"operation":"schedule","state":)" + sm2State +
        R"(,"rating":"good","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"UTC","fsrsParameters":[1]})"));
    EXPECT_EQ(sm2["result"]["state"]["scheduler"]["algorithmID"], "sm2");
    EXPECT_EQ(sm2["result"]["intervalDays"], 3);

    // Everything else in these requests is valid, so the version alone causes the refusal. The
    // largest 32-bit value must also come back in the message with all its digits.
    for (std::uint64_t version : {0ull, 2ull, 7ull, 4294967295ull}) {
        SCOPED_TRACE(version);
        Request request;
        request.extra = R"(,"schemaVersion":)" + std::to_string(version);
        const Json response = respondFsrs(request);
        EXPECT_EQ(response["error"]["code"], "unsupportedVersion");
        EXPECT_EQ(response["error"]["message"], "unsupported contract version " + std::to_string(version));
    }

    // Decoding: a missing rating is named before a missing zone; a capitalised rating is no rating.
    const Json missing = Json::parse(execute_learning_engine_json(
        R"({"operation":"schedule","state":{"scheduler":{"algorithmID":"fsrs","algorithmVersion":6}},"reviewedAt":"2024-01-10T14:00:00Z"})"));
    // This request is written by hand because Request::text() always includes a rating and a zone.
    EXPECT_EQ(missing["error"]["message"], "invalid request: missing field `rating`");
    Request capital;
    capital.rating = "Good";
    EXPECT_EQ(respondFsrs(capital)["error"]["message"],
              "invalid request: unknown variant `Good`, expected one of `again`, `hard`, `good`, `easy`");
    // Leaving the parameters out selects the defaults, but an explicit null is not read as left
    // out and is refused.
    Request nullParameters;
    nullParameters.extra = R"(,"fsrsParameters":null)";
    EXPECT_EQ(respondFsrs(nullParameters)["error"]["code"], "invalidRequest");
}

TEST(ScheduleOperation, IdenticalRequestsGiveIdenticalResponses)
{
    // The stored instant has a fraction and an offset, and the zone is a named one, so the
    // repeated call goes through date conversion as well. Comparing the raw text would show
    // anything the first call left behind that changes the second.
    Request request;
    request.payload = R"({"stability":12.5,"difficulty":6.25,"repetitions":4,"lapses":1})";
    request.lastReviewedAt = R"("2023-12-01T08:15:00.5+01:00")";
    request.zone = "Europe/Berlin";
    EXPECT_EQ(execute_learning_engine_json(request.text()), execute_learning_engine_json(request.text()));
}

TEST(ScheduleOperation, WrittenResultMatchesTheRecordsGenericForm)
{
    ScheduleResult result;
    result.state.schemaVersion = 1;
    result.state.scheduler = SchedulerDescriptor{Algorithm::fsrs, 6};
    result.state.dueAt = "2024-01-12T14:00:00Z";
    // The payload is filled by position: stability, difficulty, repetitions, lapses, retention.
    result.state.payload = fsrs_payload_to_json(FsrsPayload{2.3065f, 2.1181f, 1, 0, 0.9f});
    result.intervalDays = 2;
    const Json generic = json::toJsonValue(result);
    // A copy is passed in so that result stays untouched here. The dumps are compared because two
    // JSON values can be equal while their number types, and so their text, differ.
    EXPECT_EQ(schedule_result_to_json(ScheduleResult(result)).dump(), generic.dump());
    // An unset last review stays in the output as null.
    EXPECT_TRUE(generic["state"]["lastReviewedAt"].is_null());
}

TEST(ScheduleOperation, AnswersTheSameFromSeveralThreadsAtOnce)
{
    // Zones are loaded on first use inside the date library; concurrent first uses must agree too.
    const char *zones[] = {"Pacific/Chatham", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe"};
    // These zones have offsets that are not whole hours, and no other test in this file names
    // them, so the threads below can be the first to need them.
    std::vector<std::string> requests;
    for (const char *zone : zones) {
        Request request;
        request.payload = R"({"stability":7.5,"difficulty":4.5,"repetitions":3})";
        request.lastReviewedAt = R"("2024-03-01T10:00:00Z")";
        request.zone = zone;
        requests.push_back(request.text());
    }
    // Sized before any thread starts and not resized afterwards. Each thread appends only to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<std::string>> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run. The rest is captured by reference and outlives the threads, as they are joined in
        // this function.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (const std::string &request : requests)
                    answers[t].push_back(execute_learning_engine_json(request));
        });
    }
    // Joining comes before any answer is read; without it the checks would race with the appends.
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The reference answer is computed only now. Computing it before the threads start would
        // already have loaded the zones and hidden the concurrent first use.
        const std::string expected = execute_learning_engine_json(requests[i]);
        EXPECT_TRUE(Json::parse(expected)["error"].is_null()) << expected;
        // Each thread stored its answers round by round, four requests to a round, so request 1 of
        // round 2 lies at index 2 * 4 + 1 = 9.
        for (const auto &answer : answers)
            for (std::size_t round = 0; round < 50; ++round)
                ASSERT_EQ(answer[round * requests.size() + i], expected);
    }
}
