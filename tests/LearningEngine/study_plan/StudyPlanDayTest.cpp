// The study-plan day: its queue bands, quotas, capacities and figures, through the engine entry, and its
// window search and unserved count against plain re-statements of their rules.
#include "entry/engine_entry.h"
#include "fsrs_engine/fsrs_model.h"
#include "model/study_plan_messages.h"
#include "study_plan/plan_calendar.h"
#include "study_plan/study_plan_day.h"
#include "TestJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace tavrel::engine;
using ::testing::HasSubstr;

namespace {

// Day 1 of every count below, unless a test passes another time. At 10:00 UTC there are instants
// both before and after it on the same date, which lets the tests tell a comparison of dates from
// one of instants.
constexpr const char *kPlanDayNow = "2024-06-01T10:00:00Z";

// Leaves out targetRetention, so plans built here use the default of 0.9 unless a test adds the
// key. The zone is UTC, so the date part of each timestamp is also the plan's local date.
Json planDayPlan(const std::string &examDate, std::uint32_t maxNew, std::uint32_t maxReviews)
{
    return Json{{"schemaVersion", 1},
                {"examDate", examDate},
                {"timezoneID", "UTC"},
                {"maximumNewCardsPerDay", maxNew},
                {"maximumReviewsPerDay", maxReviews},
                {"scheduler", {{"algorithmID", "sm2"}, {"algorithmVersion", 1}}}};
}

// The due and review times are Json values, so that a test can pass null or an unparsable text.
// The counts steer the class: a lapse makes a reviewed card failed, an interval of 21 days or more
// without lapses makes it mastered, and zero repetitions make it new. The ease plays no part and
// stays fixed.
Json sm2Card(const std::string &id, Json dueAt, int repetitions, int intervalDays, int lapses,
             Json lastReviewedAt = "2024-05-01T10:00:00Z")
{
    return Json{{"memoryUnitID", id},
                {"isNew", false},
                {"state",
                 {{"scheduler", {{"algorithmID", "sm2"}, {"algorithmVersion", 1}}},
                  {"lastReviewedAt", std::move(lastReviewedAt)},
                  {"dueAt", std::move(dueAt)},
                  {"payload", {{"repetitions", repetitions}, {"intervalDays", intervalDays}, {"easeFactor", 2.5}, {"lapses", lapses}}}}}};
}

// Takes the payload whole, so that a test can leave out one memory figure and see how a card
// without a complete memory state is planned.
Json fsrsCard(const std::string &id, Json payload, const std::string &lastReviewedAt, Json dueAt)
{
    return Json{{"memoryUnitID", id},
                {"isNew", false},
                {"state",
                 {{"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}},
                  {"lastReviewedAt", lastReviewedAt},
                  {"dueAt", std::move(dueAt)},
                  {"payload", std::move(payload)}}}};
}

Json newPlanDayCard(const std::string &id)
{
    return Json{{"memoryUnitID", id},
                {"isNew", true},
                {"state", {{"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}}, {"payload", Json::object()}}}};
}

std::string planDayRequest(const Json &planJson, const Json &cards, const Json &capacities = Json::array(),
                    const std::string &now = kPlanDayNow)
{
    return Json{{"operation", "planStudyPlanDay"}, {"plan", planJson}, {"cards", cards}, {"capacities", capacities}, {"now", now}}
        .dump();
}

// A reported error does not stop the test: the response is printed, the result is then null, and
// the caller's own comparisons fail as well.
Json planDay(const std::string &text)
{
    const Json response = Json::parse(execute_learning_engine_json(text));
    EXPECT_TRUE(response["error"].is_null()) << response.dump();
    return response["result"];
}

// JSON arrays compare element by element, so a comparison with this list checks the order of the
// queue and the reason of each card, not just which cards are in it.
Json items(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Json list = Json::array();
    for (const auto &[id, reason] : entries)
        list.push_back({{"memoryUnitID", id}, {"reason", reason}});
    return list;
}

// Built in descending order, new-130 down to new-101 for a count of 30, so a planner that kept the
// input order would be noticed. Starting above 100 keeps three digits in every id for the counts
// used here, so text order equals number order.
Json newCards(int count)
{
    Json cards = Json::array();
    for (int i = count; i > 0; --i)
        cards.push_back(newPlanDayCard("new-" + std::to_string(100 + i)));
    return cards;
}

PlanDate day(int y, unsigned m, unsigned d)
{
    return PlanDate{date::year{y} / date::month{m} / date::day{d}};
}

} // namespace

TEST(StudyPlanDay, AnEmptyScopeAnswersZeroFigures)
{
    // With no cards the coverage is 0.0 and not a division of zero by zero. The introduction
    // deadline is still worked out, since it depends on the exam date and the model rather than on
    // the cards.
    EXPECT_EQ(execute_learning_engine_json(planDayRequest(planDayPlan("2024-06-30T10:00:00Z", 5, 50), Json::array())),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"atRiskCount":0,"currentCoverage":0.0,)"
              R"("introductionDeadline":"2024-06-28","items":[],"localDate":"2024-06-01","plannedNewQuota":0,)"
              R"("projectedCoverage":0.0,"requiredDailyWorkload":0,"selectedNewCount":0,"unscheduledNew":0},"error":null})");
}

TEST(StudyPlanDay, QueuesDueReviewsOverdueAndFailedFirst)
{
    // The input order is mixed on purpose. Due or overdue goes by local date: 23:00 today is later
    // than "now" yet already due, and 23:59:59 yesterday is overdue. A future due date and one
    // that does not parse both keep a card out of the queue.
    const Json cards = Json::array({
        sm2Card("f-today-mastered", "2024-06-01T23:00:00Z", 5, 30, 0),
        sm2Card("g-future", "2024-06-05T00:00:00Z", 2, 5, 0),
        sm2Card("e-today-inprocess", "2024-06-01T00:00:00Z", 2, 5, 0),
        sm2Card("d-today-new", "2024-06-01T00:00:00Z", 0, 0, 0),
        sm2Card("c-today-failed", "2024-06-01T00:00:00Z", 2, 5, 1),
        sm2Card("b-overdue", "2024-05-25T00:00:00Z", 2, 5, 0),
        sm2Card("a-overdue", "2024-05-31T23:59:59Z", 2, 5, 0),
        sm2Card("z-overdue-failed", "2024-05-30T00:00:00Z", 2, 5, 1),
        sm2Card("y-due-unparsable-last-review", "2024-05-30T00:00:00Z", 2, 5, 0, "yesterday"),
        sm2Card("x-unparsable-due", "soon", 2, 5, 0),
    });
    const Json all = planDay(planDayRequest(planDayPlan("2024-06-30T10:00:00Z", 5, 50), cards));
    // Inside a band the order is failed, new, in process, mastered, and then by id. The due date
    // does not break ties: b-overdue was due six days before a-overdue but follows it. An
    // unparsable last review does no harm to an SM-2 card, whose class needs no elapsed time.
    EXPECT_EQ(all["items"], items({{"z-overdue-failed", "overdue"},
                                   {"a-overdue", "overdue"},
                                   {"b-overdue", "overdue"},
                                   {"y-due-unparsable-last-review", "overdue"},
                                   {"c-today-failed", "due"},
                                   {"d-today-new", "due"},
                                   {"e-today-inprocess", "due"},
                                   {"f-today-mastered", "due"}}));
    // SM-2 payloads hold no memory state: nothing is projected, so nothing is covered or at risk.
    EXPECT_EQ(all["currentCoverage"], 0.0);
    // The figure is the share of cards not counted at risk, so ten cards with none at risk give
    // 1.0, although the current coverage is 0.0.
    EXPECT_EQ(all["projectedCoverage"], 1.0);
    EXPECT_EQ(all["atRiskCount"], 0);

    // Three due, room for two, and new cards waiting: the two first in due order, no introduction.
    Json tight = Json::array({cards[4], cards[5], cards[6]});
    for (const Json &card : newCards(5))
        tight.push_back(card);
    // The review limit of 2 covers the whole day, new cards included. Five new cards over 28
    // introduction days give ⌈5 ÷ 28⌉ = 1 for today, but the two overdue reviews use up both
    // places. The one planned introduction is therefore reported as unscheduled.
    const Json limited = planDay(planDayRequest(planDayPlan("2024-06-30T10:00:00Z", 5, 2), tight));
    EXPECT_EQ(limited["items"], items({{"a-overdue", "overdue"}, {"b-overdue", "overdue"}}));
    EXPECT_EQ(limited["plannedNewQuota"], 1);
    EXPECT_EQ(limited["selectedNewCount"], 0);
    EXPECT_EQ(limited["unscheduledNew"], 1);
}

TEST(StudyPlanDay, PacesNewCardsToTheIntroductionDeadline)
{
    struct Case {
        const char *name;
        Json cards;
        std::uint32_t maxNew;
        std::uint32_t maxReviews;
        std::string examDate;
        // Only the keys named here are compared, so each row states just the figures it is about.
        Json expected; // the figures compared
    };
    // isNew is false here, but there is no last review and no repetition. Such a card must still
    // take part in the introductions.
    Json neverReviewed = sm2Card("never-reviewed", nullptr, 0, 0, 0, nullptr);
    // With a maximum of 1 a day, the 28 introduction days take 28 of the 30 cards: 2 are late and
    // the projected coverage is 28 ÷ 30. The workload divides by all days up to and including the
    // exam, so 30 cards over 30 days make 1. An exam today leaves no introduction day, hence the
    // null deadline and all three cards on a single day.
    const Case cases[] = {
        // 28 introduction days (1 to 28 June, the good interval being 2 days): ⌈30 ÷ 28⌉ = 2 a day.
        {"even pace", newCards(30), 2, 10, "2024-06-30T10:00:00Z",
         {{"plannedNewQuota", 2}, {"selectedNewCount", 2}, {"unscheduledNew", 0}, {"atRiskCount", 0},
          {"requiredDailyWorkload", 1}, {"introductionDeadline", "2024-06-28"}}},
        {"capped by the daily maximum", newCards(30), 1, 10, "2024-06-30T10:00:00Z",
         {{"plannedNewQuota", 1}, {"selectedNewCount", 1}, {"unscheduledNew", 0}, {"atRiskCount", 2},
          {"requiredDailyWorkload", 1}, {"projectedCoverage", 28.0 / 30.0}}},
        {"capped by the review capacity", newCards(30), 5, 1, "2024-06-30T10:00:00Z",
         {{"plannedNewQuota", 2}, {"selectedNewCount", 1}, {"unscheduledNew", 1}}},
        {"a card never reviewed counts as new", Json::array({neverReviewed}), 5, 10, "2024-06-30T10:00:00Z",
         {{"plannedNewQuota", 1}, {"selectedNewCount", 1}}},
        {"exam today", newCards(3), 5, 10, "2024-06-01T23:00:00Z",
         {{"plannedNewQuota", 0}, {"selectedNewCount", 0}, {"atRiskCount", 3}, {"requiredDailyWorkload", 3},
          {"introductionDeadline", nullptr}}},
        {"exam mistyped two centuries ahead", newCards(3), 1, 10, "2205-06-01T10:00:00Z",
         {{"plannedNewQuota", 1}, {"selectedNewCount", 1}, {"atRiskCount", 0}, {"requiredDailyWorkload", 1},
          {"introductionDeadline", "2205-05-30"}}},
        {"deadline today", newCards(3), 5, 10, "2024-06-03T10:00:00Z",
         {{"plannedNewQuota", 3}, {"selectedNewCount", 3}, {"introductionDeadline", "2024-06-01"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json result = planDay(planDayRequest(planDayPlan(c.examDate, c.maxNew, c.maxReviews), c.cards));
        for (const auto &[key, value] : c.expected.items())
            EXPECT_EQ(result[key], value) << key;
        // Introductions follow the memory unit ids.
        std::vector<std::string> introduced;
        // Reviews may share the queue with introductions, so the new cards are picked out by their
        // reason before their number and order are checked.
        for (const Json &item : result["items"])
            if (item["reason"] == "newIntroduction")
                introduced.push_back(item["memoryUnitID"]);
        EXPECT_EQ(introduced.size(), result["selectedNewCount"].get<std::size_t>());
        EXPECT_TRUE(std::is_sorted(introduced.begin(), introduced.end()));
    }
    // The input starts with new-130, yet the two places go to the lowest ids.
    EXPECT_EQ(planDay(planDayRequest(planDayPlan("2024-06-30T10:00:00Z", 2, 10), newCards(30)))["items"],
              items({{"new-101", "newIntroduction"}, {"new-102", "newIntroduction"}}));
}

TEST(StudyPlanDay, AppliesTheCapacityOfEachDay)
{
    // Three due cards fill the daily limit of 3 exactly, so a new card gets in only when the
    // capacity of today is raised. This makes the queue length show which multiplier was applied.
    const Json due = Json::array({sm2Card("a", "2024-06-01T00:00:00Z", 2, 5, 0), sm2Card("b", "2024-06-01T00:00:00Z", 2, 5, 0),
                                  sm2Card("c", "2024-06-01T00:00:00Z", 2, 5, 0)});
    Json cards = due;
    for (const Json &card : newCards(4))
        cards.push_back(card);
    auto capacity = [](const char *localDate, double multiplier) {
        return Json{{"localDate", localDate}, {"multiplier", multiplier}};
    };
    struct Case {
        const char *name;
        Json capacities;
        std::size_t queued;
        Json plannedNewQuota;
    };
    // The exam on 7 June puts the deadline on 5 June, so four new cards over five days give a
    // quota of 1. Half capacity is 0.5 × 3 = 1.5, cut to 1. Doubled capacity is 6, enough for the
    // three reviews and the one introduction, so 4 are queued. In the last row only 5 June is left
    // for introductions: the quota becomes 4, although nothing is queued today.
    const Case cases[] = {
        {"full capacity", Json::array(), 3, 1},
        {"rest day today: nothing queued, later days still count", Json::array({capacity("2024-06-01", 0.0)}), 0, 1},
        {"half capacity rounds down", Json::array({capacity("2024-06-01", 0.5)}), 1, 1},
        {"the later entry for a date counts", Json::array({capacity("2024-06-01", 0.0), capacity("2024-06-01", 2.0)}), 4, 1},
        {"another spelling of the date never matches", Json::array({capacity("2024-6-01", 0.0), capacity("2024-06-01T00:00", 0.0)}),
         3, 1},
        {"a huge factor is clamped", Json::array({capacity("2024-06-01", 1e300)}), 4, 1},
        {"negative factors are rest days", Json::array({capacity("2024-06-01", -1.0), capacity("2024-06-02", -1.0),
                                                        capacity("2024-06-03", 0.0), capacity("2024-06-04", 0.0)}),
         0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json result = planDay(planDayRequest(planDayPlan("2024-06-07T10:00:00Z", 4, 3), cards, c.capacities));
        EXPECT_EQ(result["items"].size(), c.queued);
        EXPECT_EQ(result["plannedNewQuota"], c.plannedNewQuota);
    }

    // No study day at all: the whole workload in one figure, every new card late.
    const Json rest = Json::array({capacity("2024-06-01", 0.0), capacity("2024-06-02", 0.0), capacity("2024-06-03", 0.0)});
    const Json none = planDay(planDayRequest(planDayPlan("2024-06-03T10:00:00Z", 4, 3), cards, rest));
    EXPECT_EQ(none["items"], Json::array());
    // Only the four new cards count as workload; the three due reviews are not part of this
    // figure.
    EXPECT_EQ(none["requiredDailyWorkload"], 4);
    EXPECT_EQ(none["atRiskCount"], 4);
    EXPECT_EQ(none["plannedNewQuota"], 0);
}

TEST(StudyPlanDay, BringsForwardCardsThatWouldFallBelowTheTarget)
{
    const Json strong = {{"stability", 400.0}, {"difficulty", 3.0}, {"repetitions", 4}, {"lapses", 0}};
    const Json weak = {{"stability", 2.0}, {"difficulty", 6.0}, {"repetitions", 2}, {"lapses", 0}};
    const Json weaker = {{"stability", 1.0}, {"difficulty", 8.0}, {"repetitions", 3}, {"lapses", 2}};
    // "strong" is the only card that stays above the target until the exam without a review.
    // "half-memory" has a stability but no difficulty, so nothing can be projected for it: it is
    // never brought forward, but it still counts among the six cards that the coverage is divided
    // by.
    const Json cards = Json::array({
        fsrsCard("strong", strong, "2024-05-31T10:00:00Z", "2025-06-01T00:00:00Z"),
        fsrsCard("weak", weak, "2024-05-29T10:00:00Z", "2024-06-03T00:00:00Z"),
        fsrsCard("weaker", weaker, "2024-05-29T10:00:00Z", "2024-06-02T00:00:00Z"),
        fsrsCard("weak-unscheduled", weak, "2024-05-29T10:00:00Z", nullptr),
        fsrsCard("half-memory", {{"stability", 1.0}, {"repetitions", 1}}, "2024-05-29T10:00:00Z", nullptr),
        fsrsCard("weak-but-due", weak, "2024-05-29T10:00:00Z", "2024-06-01T00:00:00Z"),
    });
    // Exam in three days: a review today keeps every weak card above 0.9, so their windows are open.
    const Json soon = planDay(planDayRequest(planDayPlan("2024-06-04T10:00:00Z", 5, 10), cards));
    // The due review comes first, then the cards brought forward, the weakest at the front. "weak"
    // and "weak-unscheduled" have the same memory and review time, so their ids decide. A missing
    // due date does not keep a card out of this band.
    EXPECT_EQ(soon["items"], items({{"weak-but-due", "due"},
                                    {"weaker", "atRisk"},
                                    {"weak", "atRisk"},
                                    {"weak-unscheduled", "atRisk"}}));
    // One card of six, "strong". The cards that are due or at risk are not covered until they are
    // reviewed.
    EXPECT_EQ(soon["currentCoverage"], 1.0 / 6.0);
    EXPECT_EQ(soon["atRiskCount"], 0);
    EXPECT_EQ(soon["projectedCoverage"], 1.0);
    EXPECT_EQ(soon["requiredDailyWorkload"], 1); // ⌈3 ÷ 4⌉

    // Room for one review beyond the due one: the weakest card first.
    const Json one = planDay(planDayRequest(planDayPlan("2024-06-04T10:00:00Z", 5, 2), cards));
    EXPECT_EQ(one["items"], items({{"weak-but-due", "due"}, {"weaker", "atRisk"}}));
    // The same capacity on each of the four days serves all three.
    EXPECT_EQ(one["atRiskCount"], 0);
    // No room at all: every at-risk card is unserved.
    const Json full = planDay(planDayRequest(planDayPlan("2024-06-04T10:00:00Z", 5, 0), cards));
    EXPECT_EQ(full["atRiskCount"], 3);
    // Three unserved cards out of six leave half of them covered.
    EXPECT_EQ(full["projectedCoverage"], 0.5);

    // New cards take the room first: the at-risk band is filled only when the quota leaves some.
    Json withNew = cards;
    withNew.push_back(newPlanDayCard("n1"));
    // One new card over the two days up to the deadline gives a quota of 1. It takes the second
    // and last place, so "weaker", which held that place above, drops out for today.
    const Json crowded = planDay(planDayRequest(planDayPlan("2024-06-04T10:00:00Z", 5, 2), withNew));
    EXPECT_EQ(crowded["items"], items({{"weak-but-due", "due"}, {"n1", "newIntroduction"}}));
}

TEST(StudyPlanDay, ClampsTheTargetRetention)
{
    const Json cards = Json::array({fsrsCard("w", {{"stability", 3.0}, {"difficulty", 5.0}}, "2024-05-20T10:00:00Z",
                                             "2024-06-20T00:00:00Z"),
                                    newPlanDayCard("n")});
    // Null stands for leaving the key out, so that the default applies. Sending a null value would
    // be refused when the plan is read.
    auto withTarget = [&](Json target) {
        Json p = planDayPlan("2024-06-25T10:00:00Z", 5, 10);
        if (!target.is_null())
            p["targetRetention"] = std::move(target);
        return planDay(planDayRequest(p, cards));
    };
    // Whole results are compared, so a target outside 0.7 to 0.99 must act exactly as the nearest
    // bound in every figure.
    EXPECT_EQ(withTarget(0.5), withTarget(0.7));
    EXPECT_EQ(withTarget(1), withTarget(0.99));
    EXPECT_EQ(withTarget(nullptr), withTarget(0.9));
    // Guards the equalities above, which would also hold if the target were ignored. A higher
    // target shortens the good interval and so moves the deadline closer to the exam.
    EXPECT_NE(withTarget(0.7)["introductionDeadline"], withTarget(0.99)["introductionDeadline"]);
}

TEST(StudyPlanDay, FailsOnlyOnWhatItCannotPlan)
{
    // The plan is taken by value, so each row changes its own copy.
    auto withZone = [](Json p, const char *zone) {
        p["timezoneID"] = zone;
        return p;
    };
    // The payload is set to null, not removed. One card of this kind fails the whole request
    // rather than being skipped.
    Json nullPayload = sm2Card("bad", "2024-06-01T00:00:00Z", 1, 1, 0);
    nullPayload["state"]["payload"] = nullptr;
    struct Case {
        const char *name;
        std::string request;
        Json error;
    };
    // The first four rows have no cards, so their errors must come from the plan and the time
    // alone. A state that cannot be read is reported under another code than a bad request.
    const Case cases[] = {
        {"unknown zone", planDayRequest(withZone(planDayPlan("2024-06-10T00:00:00Z", 1, 1), "Europe/Nowhere"), Json::array()),
         {{"code", "invalidRequest"}, {"message", "invalid request: unknown Study Plan timezone"}}},
        {"now not RFC 3339", planDayRequest(planDayPlan("2024-06-10T00:00:00Z", 1, 1), Json::array(), Json::array(), "now"),
         {{"code", "invalidRequest"}, {"message", "invalid request: input contains invalid characters"}}},
        {"exam not RFC 3339", planDayRequest(planDayPlan("2024-06-10", 1, 1), Json::array()),
         {{"code", "invalidRequest"}, {"message", "invalid request: premature end of input"}}},
        {"exam before today", planDayRequest(planDayPlan("2024-05-31T10:00:00Z", 1, 1), Json::array()),
         {{"code", "invalidRequest"}, {"message", "invalid request: exam date must not precede now"}}},
        {"a state that cannot be classified", planDayRequest(planDayPlan("2024-06-10T00:00:00Z", 1, 1), Json::array({nullPayload})),
         {{"code", "invalidState"}, {"message", "invalid scheduler state: invalid type: null, expected struct StatePayload"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = Json::parse(execute_learning_engine_json(c.request));
        EXPECT_EQ(response["error"], c.error);
    }

    // Today and the exam day are dates in the plan's zone.
    const Json tokyo = planDay(planDayRequest(withZone(planDayPlan("2024-06-02T00:00:00Z", 1, 1), "Asia/Tokyo"), Json::array(), Json::array(),
                                       "2024-06-01T23:30:00+00:00"));
    EXPECT_EQ(tokyo["localDate"], "2024-06-02");
}

TEST(StudyPlanRecords, DecodeWithTheirDefaultsAndRefusals)
{
    const Json validPlan = planDayPlan("2024-06-10T00:00:00Z", 1, 1);
    struct Case {
        const char *name;
        Json body; // the request record, beside "operation"
        std::string error; // empty: decodes
    };
    Json noSchema = validPlan;
    noSchema.erase("schemaVersion");
    // Two keys are missing, but the error names only examDate, the one declared earlier.
    Json noExamNoZone = validPlan;
    noExamNoZone.erase("examDate");
    noExamNoZone.erase("timezoneID");
    Json nullTarget = validPlan;
    nullTarget["targetRetention"] = nullptr;
    // The number 0 is not accepted as false: isNew must be a JSON boolean.
    Json badNew = newPlanDayCard("x");
    badNew["isNew"] = 0;
    // The array form goes strictly by position. Leaving out the capacities does not move "now"
    // forward: the time text is then read as the capacity list and refused for its type. The
    // object form may leave capacities out.
    const Case cases[] = {
        {"named form", {{"plan", validPlan}, {"cards", Json::array()}, {"now", kPlanDayNow}}, ""},
        {"plan without schema version", {{"plan", noSchema}, {"cards", Json::array()}, {"now", kPlanDayNow}},
         "missing field `schemaVersion`"},
        {"first missing key in declared order", {{"plan", noExamNoZone}, {"cards", Json::array()}, {"now", kPlanDayNow}},
         "missing field `examDate`"},
        {"null target retention", {{"plan", nullTarget}, {"cards", Json::array()}, {"now", kPlanDayNow}}, "invalid type: null"},
        {"null multiplier",
         {{"plan", validPlan}, {"cards", Json::array()}, {"now", kPlanDayNow}, {"capacities", {{{"localDate", "2024-06-01"}, {"multiplier", nullptr}}}}},
         "invalid type: null"},
        {"isNew given as a number", {{"plan", validPlan}, {"cards", {badNew}}, {"now", kPlanDayNow}}, "invalid type: integer `0`"},
        {"array form with all four", Json::array({validPlan, Json::array(), Json::array(), kPlanDayNow}), ""},
        {"array form without capacities and now", Json::array({validPlan, Json::array()}),
         "invalid length 3, expected struct PlanStudyPlanDayRequest with 4 elements"},
        {"array form with now in the capacities' place", Json::array({validPlan, Json::array(), kPlanDayNow}),
         "invalid type: string \"2024-06-01T10:00:00Z\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json requestJson;
        // In the array form the operation name must come before all other elements; in the object
        // form it is one more key, and its position does not matter.
        if (c.body.is_array()) {
            requestJson = Json::array({"planStudyPlanDay"});
            for (const Json &element : c.body)
                requestJson.push_back(element);
        } else {
            requestJson = c.body;
            requestJson["operation"] = "planStudyPlanDay";
        }
        const Json response = Json::parse(execute_learning_engine_json(requestJson.dump()));
        if (c.error.empty()) {
            EXPECT_TRUE(response["error"].is_null()) << response.dump();
        } else {
            EXPECT_EQ(response["error"]["code"], "invalidRequest");
            // The cause is only part of the message, so it is searched for and not compared as a
            // whole.
            EXPECT_THAT(response["error"]["message"].get<std::string>(), HasSubstr(c.error));
        }
    }

    // Defaults and conversions of the plan record.
    const auto read = json::readRecord<StudyPlanInput>(json::fromDynamic(validPlan));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->targetRetention, 0.9f);
    Json wholeTarget = validPlan;
    wholeTarget["targetRetention"] = 1;
    // A whole number is converted to float. It stays 1.0 here, above the upper bound of 0.99, so
    // the clamping belongs to the planning and not to reading the record.
    EXPECT_EQ(json::readRecord<StudyPlanInput>(json::fromDynamic(wholeTarget))->targetRetention, 1.0f);
    const auto capacity = json::readRecord<DayCapacity>(json::fromDynamic(Json{{"localDate", "2024-06-01"}, {"multiplier", 2}}));
    EXPECT_EQ(capacity->multiplier, 2.0);
    // A simulation request carrying capacities reads them as an unknown key.
    const Json simulation = {{"operation", "simulateStudyPlan"}, {"plan", validPlan}, {"cards", Json::array()}, {"now", kPlanDayNow},
                             {"capacities", "ignored"}};
    EXPECT_TRUE(Json::parse(execute_learning_engine_json(simulation.dump()))["error"].is_null());
}

TEST(StudyPlanRecords, MemoryPayloadViewNeedsBothFiguresForAMemoryState)
{
    struct Case {
        const char *name;
        Json payload;
        bool reads;
        std::optional<float> stability;
        std::optional<float> difficulty;
    };
    // Reading succeeds with one figure or both absent, so a caller must check the two before using
    // them as a memory state. The array form is stricter and needs exactly two elements. A figure
    // of the wrong type fails the whole read and is not treated as absent.
    const Case cases[] = {
        {"object with both", {{"stability", 5}, {"difficulty", 6.5}, {"repetitions", 2}}, true, 5.0f, 6.5f},
        {"difficulty null", {{"stability", 5}, {"difficulty", nullptr}}, true, 5.0f, std::nullopt},
        {"SM-2 payload", {{"repetitions", 2}, {"intervalDays", 6}, {"easeFactor", 2.5}, {"lapses", 0}}, true, std::nullopt,
         std::nullopt},
        {"array of two", Json::array({5, 6}), true, 5.0f, 6.0f},
        {"array of one", Json::array({5}), false, std::nullopt, std::nullopt},
        {"array of three", Json::array({5, 6, 7}), false, std::nullopt, std::nullopt},
        {"text", "5", false, std::nullopt, std::nullopt},
        {"null", nullptr, false, std::nullopt, std::nullopt},
        {"stability of another type", {{"stability", "5"}, {"difficulty", 6}}, false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = read_memory_payload(c.payload);
        ASSERT_EQ(view.has_value(), c.reads);
        if (c.reads) {
            EXPECT_EQ(view->stability, c.stability);
            EXPECT_EQ(view->difficulty, c.difficulty);
        }
    }
}

TEST(StudyPlanCalendar, WritesAndMatchesDateTexts)
{
    // Years are padded to four digits, with the minus sign in front of the padding, and longer
    // years are written in full.
    EXPECT_EQ(format_local_date(day(2024, 6, 1)), "2024-06-01");
    EXPECT_EQ(format_local_date(day(987, 12, 31)), "0987-12-31");
    EXPECT_EQ(format_local_date(day(-1, 1, 2)), "-0001-01-02");
    EXPECT_EQ(format_local_date(day(10000, 1, 1)), "10000-01-01");
    for (const PlanDate d : {day(2024, 2, 29), day(0, 1, 1), day(-1, 12, 31), day(10000, 1, 1), day(9999, 12, 31)})
        EXPECT_EQ(parse_local_date(format_local_date(d)), d) << format_local_date(d);
    // Apart from impossible dates, these are spellings that format_local_date would not write:
    // missing or extra zeros, a plus sign, a negative zero year, or trailing text. 99999 is above
    // 32767, the largest year the date library can hold. Accepting one spelling per date lets
    // capacity entries be matched without doubt.
    for (const char *text : {"2024-6-01", "2024-06-1", "2023-02-29", "02024-06-01", "-0000-01-01", "2024-06-01 ", "",
                             "2024-06-01T00:00", "+2024-06-01", "99999-01-01"})
        EXPECT_EQ(parse_local_date(text), std::nullopt) << text;

    // 2 June appears twice and the later 0.5 replaces the earlier 0.0. The entry "2024-6-03"
    // matches no day, so 3 June keeps the full factor of 1.0.
    const std::vector<DayCapacity> capacities = {{"2024-06-02", 0.0}, {"2024-6-03", 0.0}, {"2024-06-04", 3.0},
                                                 {"2024-06-02", 0.5}};
    const CapacityMap map(capacities);
    EXPECT_EQ(day_capacity_multiplier(day(2024, 6, 1), map), 1.0);
    EXPECT_EQ(day_capacity_multiplier(day(2024, 6, 2), map), 0.5);
    EXPECT_EQ(day_capacity_multiplier(day(2024, 6, 3), map), 1.0);
    EXPECT_EQ(day_capacity_multiplier(day(2024, 6, 4), map), 3.0);
    EXPECT_EQ(day_review_capacity(0.5, 3), 1u);
    EXPECT_EQ(day_review_capacity(-2.0, 3), 0u);
    // The product is far beyond 32 bits and stops at the largest value instead of wrapping round
    // to a small capacity.
    EXPECT_EQ(day_review_capacity(1e12, 4294967295u), 4294967295u);
}

TEST(StudyPlanDay, WindowSearchFindsTheEarliestSufficientDay)
{
    auto built = fsrs::FsrsModel::build({});
    const fsrs::FsrsModel &model = std::get<fsrs::FsrsModel>(built);
    const PlanDate today = day(2024, 6, 1);
    struct Case {
        float stability;
        float difficulty;
        int daysSinceReview;
        int daysToExam;
        float target;
    };
    const Case cases[] = {{2.0f, 6.0f, 3, 3, 0.9f},   {2.0f, 6.0f, 3, 40, 0.9f},  {10.0f, 4.0f, 0, 90, 0.9f},
                          {30.0f, 3.0f, 20, 365, 0.95f}, {1.0f, 9.0f, 60, 1000, 0.7f}, {5.0f, 5.0f, 1, 0, 0.9f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stability << " " << c.daysToExam);
        const PlanDate lastDay = today - date::days{c.daysSinceReview};
        const PlanDate exam = today + date::days{c.daysToExam};
        // States the condition afresh: review on the candidate day, rate it good, and project the
        // new stability to the exam. A candidate before the last review counts as zero elapsed
        // days, since a negative count would wrap when converted to unsigned.
        auto sufficient = [&](PlanDate candidate) {
            const auto next = model.next_states(fsrs::MemoryState{c.stability, c.difficulty}, c.target,
                                                static_cast<std::uint32_t>(std::max<std::int64_t>(0, days_between(lastDay, candidate))));
            const float s = std::get<fsrs::NextStates>(next).good.memory.stability;
            return projected_retention(days_between(candidate, exam), s) >= c.target;
        };
        const auto window = review_window_start(today, exam, lastDay, {c.stability, c.difficulty}, c.target, model);
        ASSERT_TRUE(window.has_value());
        EXPECT_GE(*window, today);
        EXPECT_LE(*window, exam);
        // The exam day is where the search ends when no earlier day suffices, so it is returned
        // without having been tested and is left out of this check.
        if (*window < exam) {
            EXPECT_TRUE(sufficient(*window));
        }
        // Checking the day just before shows that the window does not open too late. It stands for
        // all earlier days only if a sufficient day is never followed by an insufficient one,
        // which the halving search also relies on.
        if (*window > today) {
            EXPECT_FALSE(sufficient(*window - date::days{1}));
        }
    }
    // Stability is the number of days after which retention has fallen to 0.9, so 10 days at
    // stability 10 must give that value. With no days to the exam, nothing is forgotten.
    EXPECT_FLOAT_EQ(projected_retention(10, 10.0f), 0.9f);
    EXPECT_EQ(projected_retention(0, 3.0f), 1.0f);
}

TEST(StudyPlanDay, WindowSearchAgreesWithTheSearchOverFullNextStates)
{
    // The search as stated, asking the model for all four next states at every step; compared on random
    // and extreme memory states, so that a model change that breaks the good-only shortcut shows here.
    auto built = fsrs::FsrsModel::build({});
    const fsrs::FsrsModel &model = std::get<fsrs::FsrsModel>(built);
    auto reference = [&](PlanDate today, PlanDate exam, PlanDate last, fsrs::MemoryState memory,
                         float target) -> std::optional<PlanDate> {
        // Offsets from today, with the answer between lo and hi inclusive. With 3 days to the
        // exam, day 1 is tried first; if it suffices, day 0 is next, otherwise day 2. The exam day
        // itself is never tried, and with an exam today the loop makes no model call, so even an
        // extreme memory state then gives a date.
        std::int64_t lo = 0, hi = days_between(today, exam);
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            const PlanDate candidate = today + date::days{static_cast<int>(mid)};
            const auto next = model.next_states(
                memory, target, static_cast<std::uint32_t>(std::max<std::int64_t>(0, days_between(last, candidate))));
            // An error at any step ends the search without a date. The tested function must fail
            // for the same inputs, not just agree on the dates.
            if (std::holds_alternative<fsrs::FsrsError>(next))
                return std::nullopt;
            const float s = std::get<fsrs::NextStates>(next).good.memory.stability;
            if (projected_retention(days_between(candidate, exam), s) >= target)
                hi = mid;
            else
                lo = mid + 1;
        }
        return today + date::days{static_cast<int>(lo)};
    };
    // The fixed seed repeats the same sequence of engine numbers on each run, and the trace names
    // the round and the memory state of a mismatch. Adding or moving a draw changes all later
    // rounds.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const PlanDate today = day(2024, 6, 1);
    const float extremes[] = {0.0f, -3.0f, 1e-9f, 1e30f, std::numeric_limits<float>::infinity(), 36500.0f, 0.001f};
    for (int round = 0; round < 400; ++round) {
        fsrs::MemoryState memory{0.01f + unit(random) * 300.0f, 1.0f + unit(random) * 9.0f};
        // Every fifth round replaces the stability and every seventh the difficulty, so rounds 0,
        // 35, 70 and so on may have both out of range. Zero, negative and infinite values are
        // included to reach the paths where the model may fail.
        if (round % 5 == 0)
            memory.stability = extremes[random() % std::size(extremes)];
        if (round % 7 == 0)
            memory.difficulty = extremes[random() % std::size(extremes)];
        const PlanDate exam = today + date::days{static_cast<int>(random() % 1200)};
        const PlanDate last = today - date::days{static_cast<int>(random() % 400)};
        // Stays between 0.7 and 0.99, the range to which the planner clamps its target.
        const float target = 0.7f + unit(random) * 0.29f;
        SCOPED_TRACE(testing::Message() << round << ": S " << memory.stability << " D " << memory.difficulty);
        const auto expected = reference(today, exam, last, memory, target);
        const auto window = review_window_start(today, exam, last, memory, target, model);
        ASSERT_EQ(window.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*window, *expected);
        }
    }
}

TEST(StudyPlanDay, UnservedCountMatchesTheDayByDayRemoval)
{
    // The rule as stated: from the last study day back, each day removes the first `cap` remaining entries
    // whose window has opened. Compared with the one-pointer count on random lists and capacities.
    auto reference = [](const std::vector<PlanDate> &windows, const PlanCalendar &calendar, const CapacityMap &map,
                        std::uint32_t maxReviews) {
        std::vector<PlanDate> left = windows;
        // Runs from the exam day to today, both included. Going backwards serves late-opening
        // windows on the few days that can still take them.
        for (PlanDate d = calendar.examDay; d >= calendar.today; d -= date::days{1}) {
            const double factor = day_capacity_multiplier(d, map);
            // Written as a negation so that a factor that is not a number is also skipped, as zero
            // and negative factors are.
            if (!(factor > 0.0))
                continue;
            std::uint32_t cap = day_review_capacity(factor, maxReviews);
            std::vector<PlanDate> kept;
            for (const PlanDate w : left) {
                // The list is sorted with the latest window first, and that order decides the
                // count. With windows on 3 and 1 June, an exam on 3 June and one review a day, 3
                // June serves the first and 2 June the second, leaving none. Serving the 1 June
                // window first would leave the other with no day.
                if (cap > 0 && w <= d) {
                    --cap;
                    continue;
                }
                kept.push_back(w);
            }
            left = std::move(kept);
        }
        return static_cast<std::uint32_t>(left.size());
    };
    std::mt19937 random(20240601);
    const PlanDate today = day(2024, 6, 1);
    for (int round = 0; round < 300; ++round) {
        // The span may be 0, where today is also the exam day. The draws below use span + 1, which
        // keeps the divisor above zero and makes the exam day itself possible.
        const int span = static_cast<int>(random() % 40);
        PlanCalendar calendar;
        calendar.today = today;
        calendar.examDay = today + date::days{span};
        std::vector<PlanDate> windows(random() % 60);
        for (PlanDate &w : windows)
            w = today + date::days{static_cast<int>(random() % static_cast<unsigned>(span + 1))};
        // Both counts expect this order, latest window first; the random draws do not provide it.
        std::sort(windows.begin(), windows.end(), std::greater<>());
        std::vector<DayCapacity> capacities;
        // The same date may be drawn more than once, so the rule that the later entry counts is
        // exercised as well.
        for (int k = 0, n = static_cast<int>(random() % 8); k < n; ++k) {
            const double factors[] = {0.0, 0.5, 1.5, 3.0, -1.0};
            capacities.push_back({format_local_date(today + date::days{static_cast<int>(random() % static_cast<unsigned>(span + 1))}),
                                  factors[random() % 5]});
        }
        const CapacityMap map(capacities);
        // Values from 0 to 3 keep the capacity scarce. At 0 no card can be served, and at 1 a
        // factor of 0.5 rounds down to no capacity even though the day is a study day.
        const std::uint32_t maxReviews = random() % 4;
        SCOPED_TRACE(round);
        EXPECT_EQ(count_unserved_at_risk(windows, calendar, map, maxReviews), reference(windows, calendar, map, maxReviews));
    }
}
