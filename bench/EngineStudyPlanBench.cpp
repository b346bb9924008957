// The learning-history fold of a 10,000-review history, and the study-plan day and simulation over
// 100,000 cards with an exam three years away (and, for the cost in days, one mistyped two centuries away).
// Each is timed on the decoded request and through the engine's JSON entry.
#include "entry/engine_entry.h"
#include "learning_order/learning_history_fold.h"
#include "study_plan/study_plan_day.h"
#include "study_plan/study_plan_simulation.h"

#include "BenchScale.h"

#include <benchmark/benchmark.h>
#include <date/date.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using namespace tavrel::engine;
using Json = nlohmann::json;

// A 64-bit linear congruential generator: each draw is one multiplication and one addition,
// wrapping modulo 2^64 as unsigned arithmetic does. The same seed gives the same numbers on every
// platform, so repeated runs time the same request. Adding or removing a draw changes everything
// drawn after it.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat with short periods, so only the top 31 are kept:
        // 0 to 2,147,483,647.
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // The divisor is 2^31, one more than the largest draw, so the result can be 0 but never
    // reaches 1.
    double unit() { return next() / 2147483648.0; }

private:
    std::uint64_t state_;
};

// Lays 128 bits out as 8-4-4-4-12 hex digits, setting no version or variant bits. High
// 0xd000000000000002 with low 2 gives d0000000-0000-0002-0000-000000000002. The text needs 36
// characters and a terminator, which the 40 bytes hold.
std::string uuid(std::uint64_t high, std::uint64_t low)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xffff), static_cast<unsigned long long>(high & 0xffff),
                  static_cast<unsigned long long>(low >> 48), static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

// Gives the whole UTC time, not just the day: 1,600,000,000 becomes 2020-09-13T12:26:40Z. The time
// point counts whole seconds, which keeps a fraction out of %S.
std::string isoDay(std::int64_t secondsSinceEpoch)
{
    const date::sys_seconds at{std::chrono::seconds{secondsSinceEpoch}};
    return date::format("%Y-%m-%dT%H:%M:%SZ", at);
}

// 10,000 reviews of one card from three devices, shuffled, with a policy change every 2,500 reviews.
Json foldRequestJson()
{
    Lcg random(7);
    Json events = Json::array();
    std::int64_t when = 1'600'000'000;
    const char *ratings[] = {"again", "hard", "good", "easy"};
    for (int i = 0; i < tavrel::bench::benchSize(10'000); ++i) {
        // Each event follows the one before by an hour to just over twenty days, about ten days on
        // average, so 10,000 events cover some 275 years. The times strictly rise until the
        // shuffle below.
        when += 3600 + static_cast<std::int64_t>(random.next() % (86'400 * 20));
        const std::uint64_t device = i % 3;
        // At full size this picks i = 1249, 3749, 6249 and 8749, where i / 2500 is 0, 1, 2 and 3:
        // the policy goes to SM-2, FSRS, SM-2, FSRS. As the history starts on FSRS, each one is a
        // real change. With fewer than 1,250 events there is none.
        const bool policy = i % 2500 == 1249;
        // The index in the high half keeps the event ids distinct whatever the random low half is.
        // deviceSeq is the same index, so one device's numbers rise in steps of three: device 0
        // has 0, 3, 6.
        Json event = {{"eventId", uuid(0xe0000000'00000000ULL + static_cast<std::uint64_t>(i), random.next())},
                      {"kind", policy ? "schedulerPolicyEvent" : "reviewEvent"},
                      {"deviceInstallationId", uuid(0xd0000000'00000000ULL + device, device)},
                      {"deviceSeq", i},
                      {"eventClock", {{"physicalMillis", when * 1000}, {"logicalCounter", 0}}},
                      {"occurredAt", isoDay(when)},
                      {"timezoneName", device == 2 ? "Asia/Tokyo" : "Europe/Berlin"}};
        // A policy event carries the new scheduler in place of a rating. For a review, one draw in
        // four gives "again" and the rest split evenly between "good" and "easy"; "hard" is not
        // drawn.
        if (policy)
            event["payload"] = (i / 2500) % 2 == 0 ? Json{{"algorithmID", "sm2"}, {"algorithmVersion", 1}}
                                                   : Json{{"algorithmID", "fsrs"}, {"algorithmVersion", 6}};
        else
            event["payload"] = {{"rating", ratings[random.next() % 4 == 0 ? 0 : 2 + random.next() % 2]}};
        events.push_back(std::move(event));
    }
    // A Fisher-Yates shuffle from the end: swapping only reorders, so no event is lost or doubled,
    // and the seeded generator gives the same order in each run.
    for (std::size_t i = events.size() - 1; i > 0; --i)
        std::swap(events[i], events[random.next() % (i + 1)]);
    return {{"operation", "foldLearningHistory"},
            {"timezoneID", "Europe/Berlin"},
            {"initialPolicy", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}},
            {"initialState", {{"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}}, {"payload", Json::object()}}},
            {"events", std::move(events)}};
}

// 100,000 cards: a fifth new, half with an FSRS memory state, the rest SM-2; due dates around today.
Json studyPlanRequestJson(const char *operation, const char *examDate)
{
    // The seed is fixed whatever the operation and exam date, so the day and the simulation work
    // on the same cards and their times can be compared.
    Lcg random(11);
    const std::int64_t now = 1'717'236'000; // 2024-06-01T10:00:00Z
    Json cards = Json::array();
    for (int i = 0; i < tavrel::bench::benchSize(100'000); ++i) {
        char id[16];
        // Ids are drawn from a million values, so they come unsorted and the same id can turn up
        // twice.
        std::snprintf(id, sizeof id, "card-%06u", random.next() % 1'000'000);
        const std::uint32_t kind = random.next() % 10;
        const std::int64_t last = now - 86'400 * static_cast<std::int64_t>(1 + random.next() % 120);
        // Due dates run from 30 days ago to 169 days ahead. The cast comes before the subtraction
        // because a draw of 10 must give -20, where unsigned arithmetic would wrap to a huge
        // positive number.
        const std::int64_t due = now + 86'400 * (static_cast<std::int64_t>(random.next() % 200) - 30);
        Json state;
        // Kinds 0 and 1 are new cards, 2 to 6 FSRS and 7 to 9 SM-2. A new card has an empty
        // payload and neither a last review nor a due date.
        if (kind < 2) {
            state = {{"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}}, {"payload", Json::object()}};
        } else if (kind < 7) {
            // Stability falls between 0.5 and 200.5 and difficulty between 1 and 10, the upper
            // ends excluded, since unit() stays below 1.
            state = {{"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}},
                     {"lastReviewedAt", isoDay(last)},
                     {"dueAt", isoDay(due)},
                     {"payload",
                      {{"stability", 0.5 + random.unit() * 200.0},
                       {"difficulty", 1.0 + random.unit() * 9.0},
                       {"repetitions", 1 + random.next() % 10},
                       {"lapses", random.next() % 3},
                       {"desiredRetention", 0.9}}}};
        } else {
            state = {{"scheduler", {{"algorithmID", "sm2"}, {"algorithmVersion", 1}}},
                     {"lastReviewedAt", isoDay(last)},
                     {"dueAt", isoDay(due)},
                     {"payload",
                      {{"repetitions", 1 + random.next() % 10},
                       {"intervalDays", random.next() % 60},
                       {"easeFactor", 2.5},
                       {"lapses", random.next() % 3}}}};
        }
        cards.push_back({{"memoryUnitID", id}, {"isNew", kind < 2}, {"state", std::move(state)}});
    }
    Json request = {{"operation", operation},
                    {"plan",
                     {{"schemaVersion", 1},
                      {"examDate", examDate},
                      {"timezoneID", "Europe/Berlin"},
                      {"maximumNewCardsPerDay", 40},
                      {"maximumReviewsPerDay", 400},
                      {"scheduler", {{"algorithmID", "fsrs"}, {"algorithmVersion", 6}}}}},
                    {"cards", std::move(cards)},
                    {"now", isoDay(now)}};
    // Compared as a string, since comparing two char pointers would compare addresses. Only the
    // day request carries capacities: zero a week after now, and half on a day seven months ahead.
    if (std::string(operation) == "planStudyPlanDay")
        request["capacities"] = Json::array({{{"localDate", "2024-06-08"}, {"multiplier", 0.0}},
                                             {{"localDate", "2025-01-01"}, {"multiplier", 0.5}}});
    return request;
}

// Turns the JSON request into the record the direct calls take. It works on a copy because the
// operation name has to come off first. A request that cannot be read aborts the program, so no
// benchmark runs on a broken input.
template <class Request>
Request decoded(const Json &requestJson)
{
    Json body = requestJson;
    body.erase("operation");
    auto record = json::readRecord<Request>(json::fromDynamic(body));
    if (!record)
        std::abort();
    return std::move(record).value();
}

constexpr const char *kExamIn3Years = "2027-06-01T10:00:00Z";
constexpr const char *kExamIn2205 = "2205-06-01T10:00:00Z";

void BM_FoldLearningHistory10kReviews(benchmark::State &state)
{
    // Built and decoded before the loop, so the time covers the fold alone.
    const FoldLearningHistoryRequest request = decoded<FoldLearningHistoryRequest>(foldRequestJson());
    for (auto _ : state) {
        auto result = fold_learning_history(request);
        if (!result)
            state.SkipWithError(result.error().detail.c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FoldLearningHistory10kReviews)->Unit(benchmark::kMillisecond);

void BM_FoldLearningHistory10kReviewsJson(benchmark::State &state)
{
    // Serialised once up front; the loop then hands the engine the whole text each time, so
    // reading it is part of the figure.
    const std::string request = foldRequestJson().dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(execute_learning_engine_json(request));
    // Adds a throughput in request bytes per second to the report.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_FoldLearningHistory10kReviewsJson)->Unit(benchmark::kMillisecond);

void BM_PlanStudyPlanDay100kCards(benchmark::State &state, const char *examDate)
{
    const PlanStudyPlanDayRequest request = decoded<PlanStudyPlanDayRequest>(studyPlanRequestJson("planStudyPlanDay", examDate));
    for (auto _ : state) {
        auto result = plan_study_plan_day(request);
        if (!result)
            state.SkipWithError(result.error().detail.c_str());
        benchmark::DoNotOptimize(result);
    }
}
// The captured name becomes part of the benchmark's name and the date its extra argument, so one
// function gives two separate results.
BENCHMARK_CAPTURE(BM_PlanStudyPlanDay100kCards, exam_in_3_years, kExamIn3Years)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlanStudyPlanDay100kCards, exam_in_2205, kExamIn2205)->Unit(benchmark::kMillisecond);

void BM_PlanStudyPlanDay100kCardsJson(benchmark::State &state)
{
    const std::string request = studyPlanRequestJson("planStudyPlanDay", kExamIn3Years).dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(execute_learning_engine_json(request));
}
BENCHMARK(BM_PlanStudyPlanDay100kCardsJson)->Unit(benchmark::kMillisecond);

void BM_SimulateStudyPlan100kCards(benchmark::State &state, const char *examDate)
{
    // The loop reuses this one decoded request, so decoding stays out of the simulation's time.
    const SimulateStudyPlanRequest request =
        decoded<SimulateStudyPlanRequest>(studyPlanRequestJson("simulateStudyPlan", examDate));
    for (auto _ : state) {
        auto result = simulate_study_plan(request);
        if (!result)
            state.SkipWithError(result.error().detail.c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(BM_SimulateStudyPlan100kCards, exam_in_3_years, kExamIn3Years)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulateStudyPlan100kCards, exam_in_2205, kExamIn2205)->Unit(benchmark::kMillisecond);

void BM_SimulateStudyPlan100kCardsJson(benchmark::State &state)
{
    const std::string request = studyPlanRequestJson("simulateStudyPlan", kExamIn3Years).dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(execute_learning_engine_json(request));
}
BENCHMARK(BM_SimulateStudyPlan100kCardsJson)->Unit(benchmark::kMillisecond);

} // namespace
