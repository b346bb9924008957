/*
 * Sends SM-2 schedule requests as JSON text through the engine entry and checks the replies, from
 * one complete answer compared byte for byte to the text of each error. The request helpers nest:
 * a payload is wrapped into a state, and the state into a request, all by joining strings. The
 * functions for due dates and review times are also called directly, and the SM-2 and FSRS steps
 * are then held against them so that both routes give the same texts. The last test covers the
 * different spellings in which a stored state can be read.
 */
#include "entry/engine_entry.h"
#include "fsrs_engine/schedule_fsrs.h"
#include "sm2/due_dates.h"
#include "sm2/schedule_sm2.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace tavrel::engine;

namespace {

// A "schedule" request for an SM-2 state; `state` is the JSON of the state record.
std::string scheduleRequest(const std::string &state, const std::string &rating, const std::string &reviewedAt,
                            const std::string &zone)
{
    // The state goes in as raw JSON, while the other three values are placed between quotes
    // without escaping. They must not contain quotes or backslashes.
    return R"({"operation":"schedule","state":)" + state + R"(,"rating":")" + rating + R"(","reviewedAt":")" +
           reviewedAt + R"(","timezoneID":")" + zone + R"("})";
}

// The last review time is raw JSON too: the default is the literal null, and a date has to bring
// its own quotes. The state carries neither a schema version nor a due date, and the engine
// accepts it without them.
std::string sm2StateText(const std::string &payload, const std::string &lastReviewedAt = "null")
{
    return R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"lastReviewedAt":)" + lastReviewedAt +
           R"(,"payload":)" + payload + "}";
}

Json respondSm2(const std::string &request)
{
    return Json::parse(execute_learning_engine_json(request));
}

// The shared starting point for a card that was never reviewed. From here the tests expect 0 days
// for again, 1 for hard, 3 for good and 5 for easy.
const std::string kNewCard = R"({"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0})";

} // namespace

// 14:00 UTC is 09:00 in New York, and three days later the card is due at the same local time. The
// due date uses the zone's offset and whole seconds, while the review time keeps its own offset
// and gains milliseconds.
TEST(ScheduleSm2, NewCardRatedGoodIsAnsweredByteForByte)
{
    const std::string response =
        execute_learning_engine_json(scheduleRequest(sm2StateText(kNewCard), "good", "2024-01-10T14:00:00Z", "America/New_York"));
    EXPECT_EQ(response,
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"intervalDays":3,"state":{"dueAt":"2024-01-13T09:00:00-05:00",)"
              R"("lastReviewedAt":"2024-01-10T14:00:00.000Z","payload":{"easeFactor":2.5,"intervalDays":3,"lapses":0,"repetitions":1},)"
              R"("scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1}},"error":null})");
}

// Good multiplies a reviewed card's interval by its ease and rounds: 3 days times 2.5 is 7.5,
// which becomes 8. Easy raises the ease by 0.15, hard lowers it by 0.15, again lowers it by 0.2,
// and good leaves it alone, even at 1.0. Again also resets the repetitions to 0, and it counts a
// lapse only when the card had been reviewed before.
TEST(ScheduleSm2, RatingsMoveIntervalEaseAndDueDate)
{
    struct Case {
        const char *name;
        std::string state;
        const char *rating;
        const char *reviewedAt;
        const char *zone;
        std::uint32_t interval;
        double ease;
        std::uint32_t repetitions;
        std::uint32_t lapses;
        const char *dueAt;
        const char *lastReviewedAt;
    };
    // Days are added to the local calendar date, not as blocks of 24 hours. 23:30 UTC on the 10th
    // is already 08:30 on the 11th in Tokyo, so one day leads to the 12th. A local time skipped by
    // the clock change moves forward, from 02:30 to 03:30 in Berlin, and a repeated one resolves
    // to its first occurrence. Fractions of the review time are cut to milliseconds.
    const Case cases[] = {
        {"new easy", sm2StateText(kNewCard), "easy", "2024-01-10T14:00:00Z", "America/New_York", 5, 2.65, 1, 0,
         "2024-01-15T09:00:00-05:00", "2024-01-10T14:00:00.000Z"},
        {"new hard", sm2StateText(kNewCard), "hard", "2024-01-10T14:00:00Z", "America/New_York", 1, 2.35, 1, 0,
         "2024-01-11T09:00:00-05:00", "2024-01-10T14:00:00.000Z"},
        // Again is due at the review instant itself, written in the zone's offset with whole seconds.
        {"new again", sm2StateText(kNewCard), "again", "2024-01-10T14:00:00.750Z", "America/New_York", 0, 2.3, 0, 0,
         "2024-01-10T09:00:00-05:00", "2024-01-10T14:00:00.750Z"},
        {"good from 3", sm2StateText(R"({"repetitions":2,"intervalDays":3,"easeFactor":2.5,"lapses":0})", R"("2024-01-07T14:00:00Z")"),
         "good", "2024-01-10T14:00:00Z", "UTC", 8, 2.5, 3, 0, "2024-01-18T14:00:00Z", "2024-01-10T14:00:00.000Z"},
        // Again on a reviewed state counts a lapse even when its last review is not a valid instant.
        {"again lapse", sm2StateText(R"({"repetitions":2,"intervalDays":3,"easeFactor":2.5,"lapses":0})", R"("not a date")"),
         "again", "2024-01-10T14:00:00Z", "UTC", 0, 2.3, 0, 1, "2024-01-10T14:00:00Z", "2024-01-10T14:00:00.000Z"},
        {"berlin spring gap", sm2StateText(kNewCard), "hard", "2024-03-30T02:30:00+01:00", "Europe/Berlin", 1, 2.35, 1, 0,
         "2024-03-31T03:30:00+02:00", "2024-03-30T02:30:00.000+01:00"},
        {"berlin autumn overlap", sm2StateText(kNewCard), "hard", "2024-10-26T02:30:00+02:00", "Europe/Berlin", 1, 2.35, 1, 0,
         "2024-10-27T02:30:00+02:00", "2024-10-26T02:30:00.000+02:00"},
        // Again at the second 02:30 of the repeated hour is due at the first one, an hour before the review.
        {"berlin repeated hour again", sm2StateText(kNewCard), "again", "2024-10-27T02:30:00+01:00", "Europe/Berlin", 0, 2.3, 0, 0,
         "2024-10-27T02:30:00+02:00", "2024-10-27T02:30:00.000+01:00"},
        {"tokyo next local day", sm2StateText(R"({"repetitions":1,"intervalDays":1,"easeFactor":2.5,"lapses":0})"), "hard",
         "2024-01-10T23:30:00+00:00", "Asia/Tokyo", 1, 2.35, 2, 0, "2024-01-12T08:30:00+09:00", "2024-01-10T23:30:00.000Z"},
        {"nanoseconds", sm2StateText(kNewCard), "good", "2024-01-10T14:00:00.123456789-03:30", "UTC", 3, 2.5, 1, 0,
         "2024-01-13T17:30:00Z", "2024-01-10T14:00:00.123-03:30"},
        {"array payload", sm2StateText("[0,0,2.5,0]"), "good", "2024-01-10T14:00:00Z", "UTC", 3, 2.5, 1, 0,
         "2024-01-13T14:00:00Z", "2024-01-10T14:00:00.000Z"},
        {"ease below floor kept on good", sm2StateText(R"({"repetitions":1,"intervalDays":4,"easeFactor":1,"lapses":0})"), "good",
         "2024-01-10T14:00:00Z", "UTC", 4, 1.0, 2, 0, "2024-01-14T14:00:00Z", "2024-01-10T14:00:00.000Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = respondSm2(scheduleRequest(c.state, c.rating, c.reviewedAt, c.zone));
        ASSERT_TRUE(response["error"].is_null()) << response.dump();
        const Json &result = response["result"];
        EXPECT_EQ(result["intervalDays"], c.interval);
        EXPECT_EQ(result["state"]["dueAt"], c.dueAt);
        EXPECT_EQ(result["state"]["lastReviewedAt"], c.lastReviewedAt);
        // The interval is reported twice, beside the state and inside its payload, and the two
        // must agree.
        EXPECT_EQ(result["state"]["payload"]["intervalDays"], c.interval);
        // The ease is compared without tolerance, so a change in the arithmetic that shifts even
        // the last bit fails here.
        EXPECT_EQ(result["state"]["payload"]["easeFactor"].get<double>(), c.ease);
        EXPECT_EQ(result["state"]["payload"]["repetitions"], c.repetitions);
        EXPECT_EQ(result["state"]["payload"]["lapses"], c.lapses);
    }
}

// The payload is written anew from its four known fields, so the extra keys "stability" and "note"
// disappear. The interval is 6 times 2, or 12. The raw text is searched because the ease must
// appear as 2.0, a difference from 2 that a numeric comparison after parsing would hide.
TEST(ScheduleSm2, WritesAFreshPayloadAndAWholeEase)
{
    const std::string response = execute_learning_engine_json(scheduleRequest(
        sm2StateText(R"({"repetitions":2,"intervalDays":6,"easeFactor":2,"lapses":0,"stability":4.5,"note":"x"})"), "good",
        "2024-01-10T14:00:00Z", "UTC"));
    EXPECT_NE(response.find(R"("payload":{"easeFactor":2.0,"intervalDays":12,"lapses":0,"repetitions":3})"),
              std::string::npos)
        << response;
}

// Checks run in the order payload, review instant, zone, due date, and the first failure is the
// one reported. Payload faults give the code "invalidState", the others "invalidRequest". Rows
// with two or more faults fix that order.
TEST(ScheduleSm2, FailuresAreReportedInTheirOrder)
{
    struct Case {
        const char *name;
        std::string state;
        const char *reviewedAt;
        const char *zone;
        const char *code;
        const char *message;
    };
    // A missing payload is treated like null and gives the same message. An instant needs a time
    // and an offset, and zone names must match in case. The last row grows the largest 32-bit
    // interval by 2.5, which has to end in an error instead of a wrapped date.
    const Case cases[] = {
        {"null payload", sm2StateText("null"), "2024-01-10T14:00:00Z", "UTC", "invalidState",
         "invalid scheduler state: invalid type: null, expected struct Sm2Payload"},
        {"missing payload", R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1}})", "2024-01-10T14:00:00Z", "UTC",
         "invalidState", "invalid scheduler state: invalid type: null, expected struct Sm2Payload"},
        {"missing lapses", sm2StateText(R"({"repetitions":2,"intervalDays":6,"easeFactor":2})"), "2024-01-10T14:00:00Z", "UTC",
         "invalidState", "invalid scheduler state: missing field `lapses`"},
        {"empty object", sm2StateText("{}"), "2024-01-10T14:00:00Z", "UTC", "invalidState",
         "invalid scheduler state: missing field `repetitions`"},
        // The payload is judged before the instant and the zone.
        {"payload before instant", sm2StateText("null"), "yesterday", "Nowhere", "invalidState",
         "invalid scheduler state: invalid type: null, expected struct Sm2Payload"},
        {"bad instant", sm2StateText(kNewCard), "2024-01-10T14:00:00", "UTC", "invalidRequest",
         "invalid request: input is not enough for unique date and time"},
        {"instant before zone", sm2StateText(kNewCard), "2024-01-10", "Nowhere", "invalidRequest",
         "invalid request: premature end of input"},
        {"unknown zone", sm2StateText(kNewCard), "2024-01-10T14:00:00Z", "Mars/Base", "invalidRequest",
         "invalid request: unknown timezone Mars/Base"},
        {"zone in other case", sm2StateText(kNewCard), "2024-01-10T14:00:00Z", "europe/berlin", "invalidRequest",
         "invalid request: unknown timezone europe/berlin"},
        {"due date overflow", sm2StateText(R"({"repetitions":2,"intervalDays":4294967295,"easeFactor":2.5,"lapses":0})"),
         "2024-01-10T14:00:00Z", "UTC", "invalidRequest", "invalid request: due date overflow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = respondSm2(scheduleRequest(c.state, "good", c.reviewedAt, c.zone));
        EXPECT_TRUE(response["result"].is_null());
        EXPECT_EQ(response["error"]["code"], c.code);
        EXPECT_EQ(response["error"]["message"], c.message);
    }
}

// The same rules without the JSON layer, so a failure here points to the date code rather than to
// request reading.
TEST(DueDates, ComputeAndNormalizeOnTheirOwn)
{
    EXPECT_EQ(*compute_due_at("2024-01-10T14:00:00Z", "America/New_York", 3), "2024-01-13T09:00:00-05:00");
    EXPECT_EQ(compute_due_at("2024-01-10T14:00:00Z", "Nowhere", 3).error(),
              EngineError::invalidRequest("unknown timezone Nowhere"));
    // Text after a complete instant is refused, not ignored.
    EXPECT_EQ(compute_due_at("2024-01-10T14:00:00Z junk", "UTC", 3).error(), EngineError::invalidRequest("trailing input"));
    // The fraction .9999 is cut to .999; rounding would carry into the next second. A zero offset
    // is written as Z.
    EXPECT_EQ(*normalize_reviewed_at("2024-01-10T14:00:00.9999+00:00"), "2024-01-10T14:00:00.999Z");
    // The minus sign must survive although the hour part of the offset is zero.
    EXPECT_EQ(*normalize_reviewed_at("2024-01-10T14:00:00-00:30"), "2024-01-10T14:00:00.000-00:30");
    EXPECT_EQ(normalize_reviewed_at("2024-02-30T14:00:00Z").error(),
              EngineError::invalidRequest("no possible date and time matching input"));
}

TEST(DueDates, StepsWriteTheirTextsAsTheStandAloneFunctions)
{
    // Review texts in every spelling the reader takes, zones on both sides of UTC and across a change of
    // daylight-saving time: both steps write the same due and review texts as the functions on their own.
    const char *reviews[] = {"2024-01-10T14:00:00Z",          "2024-01-10t14:00:00.5z",       "2024-01-10 14:00:00+00:00",
                             "2024-03-30T01:30:00.123-00:00", "2016-12-31T23:59:60Z",         "2016-12-31T23:59:60.25+01:00",
                             "2024-10-26T02:30:00.999999+02:00", "0000-01-01T00:00:00+23:59", "2024-01-10T14:00:00.1234567891-05:30"};
    // Lord Howe moves its clocks by half an hour and Kolkata has a half-hour offset, so code that
    // assumes whole hours would show up here.
    const char *zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"};
    for (const char *review : reviews) {
        for (const char *zone : zones) {
            SCOPED_TRACE(std::string(review) + " " + zone);
            ScheduleInputs inputs;
            inputs.rating = Rating::good;
            inputs.reviewedAt = review;
            inputs.timezoneID = zone;
            const EngineResult<Sm2StepResult> sm2 =
                schedule_sm2_step(Sm2Payload{0, 1, 2.5, 0}, inputs);
            ASSERT_TRUE(sm2.has_value());
            // The step's own interval is passed on, so this checks how the date is computed and
            // written, not whether the number of days is right. That also lets the same check
            // serve FSRS below, whose intervals follow other rules.
            EXPECT_EQ(sm2->times.dueAt.view(), *compute_due_at(review, zone, sm2->times.intervalDays));
            EXPECT_EQ(sm2->times.lastReviewedAt.view(), *normalize_reviewed_at(review));
            const EngineResult<FsrsStepResult> fsrs = schedule_fsrs_step(FsrsPayload{}, inputs);
            ASSERT_TRUE(fsrs.has_value());
            EXPECT_EQ(fsrs->times.dueAt.view(), *compute_due_at(review, zone, fsrs->times.intervalDays));
            EXPECT_EQ(fsrs->times.lastReviewedAt.view(), *normalize_reviewed_at(review));
        }
    }
}

// A state can be an object or an array of five elements, with the schema version first, the
// scheduler second and the payload last. The scheduler and the payload may be arrays themselves,
// and an algorithm name may be a one-key object. Names are matched exactly, so "SM2" is refused.
TEST(SchedulerStateRecord, ReadsNamedAndPositionalForms)
{
    struct Case {
        const char *name;
        std::string state;
        const char *code;       // empty when the request succeeds
        const char *message;
    };
    // Only the payload may be left off the end of the array: four elements can still be read,
    // three cannot. That is why the two rows fail with different codes, one in the SM-2 step and
    // one while the request is read.
    const Case cases[] = {
        {"positional with payload", R"([1,{"algorithmID":"sm2","algorithmVersion":1},null,null,{"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0}])",
         "", ""},
        {"positional descriptor and enumeration object", R"([3,["sm2",1],"2024-01-01T00:00:00Z",null,[0,0,2.5,0]])", "", ""},
        {"descriptor as one-key object", R"({"scheduler":{"algorithmID":{"sm2":null},"algorithmVersion":1},"payload":[0,0,2.5,0]})", "", ""},
        // Four elements leave the payload null, which the SM-2 step refuses.
        {"positional without payload", R"([1,{"algorithmID":"sm2","algorithmVersion":1},null,null])", "invalidState",
         "invalid scheduler state: invalid type: null, expected struct Sm2Payload"},
        {"three elements", R"([1,{"algorithmID":"sm2","algorithmVersion":1},null])", "invalidRequest",
         "invalid request: invalid length 3, expected struct SchedulerState with 5 elements"},
        {"unknown algorithm", R"({"scheduler":{"algorithmID":"SM2","algorithmVersion":1}})", "invalidRequest",
         "invalid request: unknown variant `SM2`, expected one of `fsrs`, `sm2`"},
        {"missing scheduler", R"({"payload":{}})", "invalidRequest", "invalid request: missing field `scheduler`"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = respondSm2(scheduleRequest(c.state, "good", "2024-01-10T14:00:00Z", "UTC"));
        // An empty code marks a row that should succeed. Those rows all spell the same new card,
        // so each must give the 3 days of a first good rating.
        if (*c.code == '\0') {
            ASSERT_TRUE(response["error"].is_null()) << response.dump();
            EXPECT_EQ(response["result"]["intervalDays"], 3);
            // The returned state carries the request's schema version, not the stored one.
            EXPECT_EQ(response["result"]["state"]["schemaVersion"], 1);
        } else {
            EXPECT_EQ(response["error"]["code"], c.code);
            EXPECT_EQ(response["error"]["message"], c.message);
        }
    }
}
