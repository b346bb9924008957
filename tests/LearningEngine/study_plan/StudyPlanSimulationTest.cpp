// The study-plan simulation through the engine entry.
#include "entry/engine_entry.h"
#include "study_plan/study_plan_simulation.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tavrel::engine;

namespace {

// The fixed clock of these tests. Day 0 is therefore 2024-06-01, and every day index in an
// expected map counts from there unless a test passes its own time.
constexpr const char *kSimulationNow = "2024-06-01T10:00:00Z";

// The algorithm version follows the name: "fsrs" gets 6 and any other name gets 1, so a case can
// switch scheduler by passing the name alone. Dates are passed on as plain text, which lets the
// refusal cases send malformed ones.
Json simulationPlan(const std::string &examDate, std::uint32_t maxNew, std::uint32_t maxReviews, const char *algorithm = "fsrs")
{
    return Json{{"schemaVersion", 1},
                {"examDate", examDate},
                {"timezoneID", "UTC"},
                {"maximumNewCardsPerDay", maxNew},
                {"maximumReviewsPerDay", maxReviews},
                {"scheduler", {{"algorithmID", algorithm}, {"algorithmVersion", std::string(algorithm) == "fsrs" ? 6 : 1}}}};
}

// The state has neither a last review nor a due date. With `isNew` false the card therefore still
// lacks any sign of study, which the counting test relies on.
Json newSimulatedCard(const std::string &id, bool isNew = true)
{
    return Json{{"memoryUnitID", id},
                {"isNew", isNew},
                {"state", {{"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}}, {"payload", nullptr}}}};
}

// The due date is a Json rather than a string so that a caller can pass null for a card with no
// due date. These cards carry sm2 state even when the plan runs fsrs, so the two schedulers are
// mixed in one request.
Json studiedCard(const std::string &id, Json dueAt)
{
    return Json{{"memoryUnitID", id},
                {"isNew", false},
                {"state",
                 {{"scheduler", {{"algorithmID", "sm2"}, {"algorithmVersion", 1}}},
                  {"lastReviewedAt", "2024-05-01T10:00:00Z"},
                  {"dueAt", std::move(dueAt)},
                  {"payload", nullptr}}}};
}

std::string simulationRequest(const Json &planJson, const Json &cards, const std::string &now = kSimulationNow)
{
    return Json{{"operation", "simulateStudyPlan"}, {"plan", planJson}, {"cards", cards}, {"now", now}}.dump();
}

// For requests that must succeed. The check is an EXPECT, so after an error the test goes on with
// whatever stands under "result"; the dumped response in the failure message shows the cause.
Json simulatePlan(const std::string &text)
{
    const Json response = Json::parse(execute_learning_engine_json(text));
    EXPECT_TRUE(response["error"].is_null()) << response.dump();
    return response["result"];
}

Json cardsOf(std::size_t count, const std::function<Json(std::size_t)> &make)
{
    // Starting from an explicit array keeps a count of zero as `[]`; a default Json would be null.
    Json cards = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        cards.push_back(make(i));
    return cards;
}

// Day index -> {newCards, reviews, deferredReviews}, for the days that are not all zero.
std::map<std::size_t, std::array<std::uint32_t, 3>> busyDays(const Json &result)
{
    std::map<std::size_t, std::array<std::uint32_t, 3>> busy;
    const Json &days = result["days"];
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::array<std::uint32_t, 3> row = {days[i]["newCards"], days[i]["reviews"], days[i]["deferredReviews"]};
        // Idle days are left out to keep the expected maps short, so the map alone can't tell how
        // many rows there were. Tests that care about the length check the size of "days" as well.
        if (row != std::array<std::uint32_t, 3>{0, 0, 0})
            busy[i] = row;
    }
    return busy;
}

} // namespace

TEST(StudyPlanSimulation, IntroducesNewCardsWithFollowUpsOfThePlansScheduler)
{
    const Json twenty = cardsOf(20, [](std::size_t i) { return newSimulatedCard("n" + std::to_string(i)); });
    struct Case {
        const char *algorithm;
        std::map<std::size_t, std::array<std::uint32_t, 3>> busy;
    };
    // Twenty cards at ten a day fill days 0 and 1. The first follow-up comes 4 days after the
    // introduction under fsrs (days 4 and 5) and 3 days after under sm2 (days 3 and 4). Later
    // follow-ups fall past day 10, the last row, so they don't appear.
    const Case cases[] = {
        {"fsrs", {{0, {10, 0, 0}}, {1, {10, 0, 0}}, {4, {0, 10, 0}}, {5, {0, 10, 0}}}},
        {"sm2", {{0, {10, 0, 0}}, {1, {10, 0, 0}}, {3, {0, 10, 0}}, {4, {0, 10, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.algorithm);
        const Json result = simulatePlan(simulationRequest(simulationPlan("2024-06-11T10:00:00Z", 10, 100, c.algorithm), twenty));
        // Both ends of the plan get a row: June 1 to June 11 is 11 rows but 10 days remaining.
        EXPECT_EQ(result["days"].size(), 11u);
        EXPECT_EQ(result["days"][0]["localDate"], "2024-06-01");
        EXPECT_EQ(result["days"][10]["localDate"], "2024-06-11");
        EXPECT_EQ(busyDays(result), c.busy);
        EXPECT_EQ(result["unscheduledNewCards"], 0);
        EXPECT_EQ(result["totalNewCards"], 20);
        EXPECT_EQ(result["daysRemaining"], 10);
        EXPECT_EQ(result["pacing"], "onTrack");
        EXPECT_EQ(result["scheduler"]["algorithmID"], c.algorithm);
        EXPECT_EQ(result["today"], (Json{{"localDate", "2024-06-01"}, {"newCards", 10}, {"reviews", 0}, {"focusedReviews", 0}}));
    }

    // The follow-ups of 40 days and more land inside a long plan, on top of the card's own due day.
    Json mixed = cardsOf(1, [](std::size_t) { return newSimulatedCard("n"); });
    // Due on day 4, the same day as the new card's first follow-up, so that row must hold 2
    // reviews. The new card's other follow-ups then stand alone on days 15 and 42.
    mixed.push_back(studiedCard("s", "2024-06-05T08:00:00Z"));
    const Json longPlan = simulatePlan(simulationRequest(simulationPlan("2024-08-01T10:00:00Z", 5, 100), mixed));
    EXPECT_EQ(busyDays(longPlan),
              (std::map<std::size_t, std::array<std::uint32_t, 3>>{
                  {0, {1, 0, 0}}, {4, {0, 2, 0}}, {15, {0, 1, 0}}, {42, {0, 1, 0}}}));
}

TEST(StudyPlanSimulation, OverdueReviewsWaitAndSetThePace)
{
    const Json fiveOverdue = cardsOf(5, [](std::size_t i) { return studiedCard("o" + std::to_string(i), "2024-05-20T00:00:00Z"); });
    const Json examToday = simulatePlan(simulationRequest(simulationPlan("2024-06-01T23:00:00Z", 10, 2), fiveOverdue));
    // The extra pair of braces makes this an array holding one row. The capacity of 2 is used up
    // and the other 3 of the 5 reviews are deferred.
    EXPECT_EQ(examToday["days"], (Json{{{"localDate", "2024-06-01"}, {"newCards", 0}, {"reviews", 2}, {"deferredReviews", 3}}}));
    // Overdue cards are reported under "focusedReviews" here and not under "reviews", whereas the
    // day's row above counts the same two as plain reviews.
    EXPECT_EQ(examToday["today"], (Json{{"localDate", "2024-06-01"}, {"newCards", 0}, {"reviews", 0}, {"focusedReviews", 2}}));
    // Counted before any capacity is spent, so it is all 5; the figure at the exam is the 3 left
    // over, and that remainder goes with "atRisk".
    EXPECT_EQ(examToday["overdueReviewsToday"], 5);
    EXPECT_EQ(examToday["overdueReviewsAtExam"], 3);
    EXPECT_EQ(examToday["daysRemaining"], 0);
    EXPECT_EQ(examToday["pacing"], "atRisk");

    // The backlog drains over the following days, first in, first out.
    const Json later = simulatePlan(simulationRequest(simulationPlan("2024-06-04T10:00:00Z", 10, 2), fiveOverdue));
    EXPECT_EQ(busyDays(later), (std::map<std::size_t, std::array<std::uint32_t, 3>>{
                                   {0, {0, 2, 3}}, {1, {0, 2, 1}}, {2, {0, 1, 0}}}));
    // Nothing is left by the exam, so the plan is not at risk, but starting with overdue cards
    // still makes it "behind".
    EXPECT_EQ(later["pacing"], "behind");

    // One overdue card and a due-today card, capacity to spare: behind, one focused review.
    Json one = Json::array({studiedCard("o", "2024-05-31T23:59:59Z"), studiedCard("d", "2024-06-01T00:00:00Z")});
    const Json behind = simulatePlan(simulationRequest(simulationPlan("2024-06-10T10:00:00Z", 10, 5), one));
    EXPECT_EQ(behind["today"], (Json{{"localDate", "2024-06-01"}, {"newCards", 0}, {"reviews", 1}, {"focusedReviews", 1}}));
    EXPECT_EQ(behind["pacing"], "behind");
    EXPECT_EQ(behind["overdueReviewsToday"], 1);
}

TEST(StudyPlanSimulation, CountsOnlyWhatFallsBeforeTheExam)
{
    Json cards = Json::array({
        newSimulatedCard("new and due"),                                   // "isNew" wins over its due date
        newSimulatedCard("never reviewed", false),                         // no last review: new too
        studiedCard("after the exam", "2024-07-01T00:00:00Z"),    // beyond the exam: no row, no figure
        studiedCard("not scheduled", nullptr),                    // no due date: takes no part
    });
    // A past due date on a card marked new. Were it read as a review, the overdue figures below
    // would be 1 instead of 0.
    cards[0]["state"]["dueAt"] = "2024-05-01T00:00:00Z";
    // With no new cards allowed per day, both new cards stay unscheduled, which is enough for
    // "atRisk" even with no reviews waiting.
    const Json result = simulatePlan(simulationRequest(simulationPlan("2024-06-03T10:00:00Z", 0, 10), cards));
    EXPECT_EQ(result["totalNewCards"], 2);
    EXPECT_EQ(result["unscheduledNewCards"], 2);
    EXPECT_EQ(result["overdueReviewsToday"], 0);
    EXPECT_EQ(result["overdueReviewsAtExam"], 0);
    EXPECT_TRUE(busyDays(result).empty());
    EXPECT_EQ(result["pacing"], "atRisk");

    // No review capacity: every review waits until the exam.
    const Json stuck = simulatePlan(simulationRequest(simulationPlan("2024-06-03T10:00:00Z", 10, 0),
                                        Json::array({studiedCard("a", "2024-06-01T12:00:00Z"),
                                                     studiedCard("b", "2024-06-03T12:00:00Z"), newSimulatedCard("n")})));
    EXPECT_EQ(stuck["overdueReviewsAtExam"], 2);
    EXPECT_EQ(stuck["days"][2]["deferredReviews"], 2);
    EXPECT_EQ(stuck["pacing"], "atRisk");

    // No cards at all.
    const Json empty = simulatePlan(simulationRequest(simulationPlan("2024-06-03T10:00:00Z", 10, 10), Json::array()));
    EXPECT_TRUE(busyDays(empty).empty());
    // A plan without cards still yields a row for each day, all zero.
    EXPECT_EQ(empty["days"].size(), 3u);
    EXPECT_EQ(empty["totalNewCards"], 0);
    EXPECT_EQ(empty["pacing"], "onTrack");
}

TEST(StudyPlanSimulation, AnswersTheExactEnvelopeForTheExamDay)
{
    // Compared as raw text, so key order and the absence of spaces are part of the check: keys are
    // sorted inside the result but not at the top level. Twelve new cards against a limit of ten
    // leave 2 unscheduled, hence "atRisk".
    EXPECT_EQ(execute_learning_engine_json(simulationRequest(simulationPlan("2024-06-01T20:00:00Z", 10, 5),
                                                   cardsOf(12, [](std::size_t i) { return newSimulatedCard(std::to_string(i)); }))),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"days":[{"deferredReviews":0,"localDate":"2024-06-01",)"
              R"("newCards":10,"reviews":0}],"daysRemaining":0,"overdueReviewsAtExam":0,"overdueReviewsToday":0,)"
              R"("pacing":"atRisk","scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"today":{"focusedReviews":0,)"
              R"("localDate":"2024-06-01","newCards":10,"reviews":0},"totalNewCards":12,"unscheduledNewCards":2},"error":null})");
}

TEST(StudyPlanSimulation, RefusesUnusableDatesAndZones)
{
    // Takes the plan by value, so the zone is changed on a copy.
    auto withZone = [](Json p, const char *zone) {
        p["timezoneID"] = zone;
        return p;
    };
    struct Case {
        const char *name;
        std::string request;
        Json error;
    };
    // Zone names are case sensitive, so "utc" is unknown. Bad plan dates and a bad "now" give
    // `invalidRequest`, while a bad date inside a card's state gives `invalidState`. The whole
    // error object is compared, so a change of wording breaks these cases too.
    const Case cases[] = {
        {"unknown zone", simulationRequest(withZone(simulationPlan("2024-06-10T00:00:00Z", 1, 1), "utc"), Json::array()),
         {{"code", "invalidRequest"}, {"message", "invalid request: unknown Study Plan timezone"}}},
        {"now not RFC 3339", simulationRequest(simulationPlan("2024-06-10T00:00:00Z", 1, 1), Json::array(), "2024-06-01"),
         {{"code", "invalidRequest"}, {"message", "invalid request: premature end of input"}}},
        {"exam without an offset", simulationRequest(simulationPlan("2024-06-10T00:00:00", 1, 1), Json::array()),
         {{"code", "invalidRequest"}, {"message", "invalid request: input is not enough for unique date and time"}}},
        {"exam before today", simulationRequest(simulationPlan("2024-05-31T23:59:59Z", 1, 1), Json::array()),
         {{"code", "invalidRequest"}, {"message", "invalid request: exam date must not precede now"}}},
        {"a studied card's due date", simulationRequest(simulationPlan("2024-06-10T00:00:00Z", 1, 1), Json::array({studiedCard("a", "tomorrow")})),
         {{"code", "invalidState"}, {"message", "invalid scheduler state: input contains invalid characters"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = Json::parse(execute_learning_engine_json(c.request));
        EXPECT_EQ(response["error"], c.error);
        EXPECT_TRUE(response["result"].is_null());
    }

    // Days are counted in the plan's zone: 23:30 UTC is already the next day in Tokyo.
    Json tokyo = simulationPlan("2024-06-03T00:00:00Z", 1, 1);
    tokyo["timezoneID"] = "Asia/Tokyo";
    const Json result = simulatePlan(simulationRequest(tokyo, Json::array(), "2024-06-01T23:30:00Z"));
    EXPECT_EQ(result["today"]["localDate"], "2024-06-02");
    EXPECT_EQ(result["daysRemaining"], 1);
}

TEST(StudyPlanSimulation, AFarExamStillGivesEveryDay)
{
    // A mistyped year: two centuries of rows, each written, with bookings kept only within the plan.
    const Json cards = cardsOf(50, [](std::size_t i) {
        return i % 2 == 0 ? newSimulatedCard("n" + std::to_string(i)) : studiedCard("s" + std::to_string(i), "2024-05-01T00:00:00Z");
    });
    const Json result = simulatePlan(simulationRequest(simulationPlan("2205-06-01T10:00:00Z", 3, 4), cards));
    // Ties the row count to the reported days, so a cap on the number of rows would fail here.
    EXPECT_EQ(result["days"].size(), result["daysRemaining"].get<std::size_t>() + 1);
    EXPECT_EQ(result["days"].back()["localDate"], "2205-06-01");
    EXPECT_EQ(result["unscheduledNewCards"], 0);
    EXPECT_EQ(result["overdueReviewsAtExam"], 0);
    std::uint64_t reviews = 0;
    for (const Json &day : result["days"])
        reviews += day["reviews"].get<std::uint64_t>();
    // Each studied card is reviewed once and each new card has three follow-ups: 25 + 75 = 100. A
    // review lost or counted twice while waiting for one of the 4 daily places would change the
    // sum.
    EXPECT_EQ(reviews, 25u + 3u * 25u);
}
