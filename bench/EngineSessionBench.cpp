// Session planning over a large deck: 100,000 candidate cards, planned directly and through the engine entry.
#include "entry/engine_entry.h"
#include "json/json_value.h"
#include "session/plan_session.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace tavrel::engine;

// The size actually used by every benchmark here, whatever number its name carries.
const int kCandidates = tavrel::bench::benchSize(100000);

// Linear congruential step modulo 2^64 by unsigned wraparound. It advances the caller's seed but
// returns a mixed value: the low bits of such a generator repeat quickly, and the callers use low
// bits, so higher bits are folded into them.
std::uint64_t nextRandom(std::uint64_t &seed)
{
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed ^ (seed >> 29);
}

// A deterministic mix like a real deck: UUID memory units; two thirds review cards due at instants with
// milliseconds spread over a year (some later than "now"), one third new cards; a few tags and categories;
// every tenth card limited to cloze and typed questions.
PlanSessionRequest makeRequest(const char *selectionKind, const char *completionKind)
{
    PlanSessionRequest request;
    request.plan.id = "bench-plan";
    request.plan.deckID = "deck";
    request.plan.profile = "scheduledReview";
    // Tags and categories are filled in for every selection kind, so requests of different kinds
    // differ in the kind alone.
    request.plan.selection.kind = selectionKind;
    request.plan.selection.tagIDs = {"tag-3", "tag-5"};
    request.plan.selection.categories = {"category-1"};
    request.plan.questionTypes = {"revealAndRate", "typedAnswer"};
    request.plan.feedbackPolicy = "immediate";
    request.plan.schedulingPolicy = "manualRating";
    request.plan.completionPolicy.kind = completionKind;
    request.now = "2025-06-15T12:00:00Z";
    request.candidates.reserve(kCandidates);
    // A fixed seed and three draws for every card, new or not, give each call the same candidates.
    // Differences between the benchmarks then come from the plan and not from the deck.
    std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < kCandidates; ++i) {
        SessionCandidate candidate;
        const std::uint64_t a = nextRandom(seed);
        const std::uint64_t b = nextRandom(seed);
        char text[64];
        // Lays the two draws out as 8-4-4-4-12 hex digits with a fixed version digit 4 and variant
        // digit a. The 36 characters fit the buffer, and the casts match the %llx conversions on
        // platforms where uint64_t is another type.
        std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-a%03llx-%012llx",
                      static_cast<unsigned long long>(a >> 32), static_cast<unsigned long long>((a >> 16) & 0xffff),
                      static_cast<unsigned long long>(a & 0xfff), static_cast<unsigned long long>(b >> 52),
                      static_cast<unsigned long long>(b & 0xffffffffffffULL));
        candidate.memoryUnitID = text;
        candidate.cardID = "card-" + std::to_string(i);
        // One draw supplies all remaining properties, each taken from a different shift.
        const std::uint64_t r = nextRandom(seed);
        candidate.isNew = r % 3 == 0;
        if (!candidate.isNew) {
            // Days stop at 28 so that the date exists in every month. New cards skip this and keep
            // dueAt at its default.
            std::snprintf(text, sizeof text, "2025-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(1 + (r >> 8) % 12),
                          static_cast<int>(1 + (r >> 12) % 28), static_cast<int>((r >> 20) % 24),
                          static_cast<int>((r >> 28) % 60), static_cast<int>((r >> 36) % 60),
                          static_cast<int>((r >> 44) % 1000));
            candidate.dueAt = text;
        }
        candidate.category = "category-" + std::to_string((r >> 54) % 4);
        // Both tags come from the same eight names and may coincide, so a card can list one tag
        // twice.
        candidate.tagIDs = {"tag-" + std::to_string((r >> 57) % 8), "tag-" + std::to_string((r >> 60) % 8)};
        // Only typedAnswer is also among the plan's question types, so these cards have a single
        // type in common with it. The other cards keep the default list.
        if (i % 10 == 0)
            candidate.supportedQuestionTypes = {"cloze", "typedAnswer"};
        request.candidates.push_back(std::move(candidate));
    }
    return request;
}

void BM_PlanSession100k_QuestionCount(benchmark::State &state)
{
    const PlanSessionRequest request = makeRequest("all", "questionCount");
    for (auto _ : state)
        benchmark::DoNotOptimize(plan_session(request));
}
BENCHMARK(BM_PlanSession100k_QuestionCount)->Unit(benchmark::kMillisecond);

void BM_PlanSession100k_ExhaustSelection(benchmark::State &state)
{
    // Same cards and selection as the question count benchmark; only the completion policy
    // differs.
    const PlanSessionRequest request = makeRequest("all", "exhaustSelection");
    for (auto _ : state)
        benchmark::DoNotOptimize(plan_session(request));
}
BENCHMARK(BM_PlanSession100k_ExhaustSelection)->Unit(benchmark::kMillisecond);

void BM_PlanSession100k_DueSelection(benchmark::State &state)
{
    // Changes only the selection kind compared with the exhaustSelection run above.
    const PlanSessionRequest request = makeRequest("due", "exhaustSelection");
    for (auto _ : state)
        benchmark::DoNotOptimize(plan_session(request));
}
BENCHMARK(BM_PlanSession100k_DueSelection)->Unit(benchmark::kMillisecond);

// The whole call as the application makes it: request text decoded, planned, and the response written.
void BM_PlanSession100k_EngineRequest(benchmark::State &state)
{
    // Uses the same plan and cards as the direct exhaustSelection benchmark, so the extra time
    // here is that of the engine entry and its JSON.
    const PlanSessionRequest request = makeRequest("all", "exhaustSelection");
    json::JsonValue text = json::JsonValue::object();
    text["operation"] = "planSession";
    text["now"] = request.now;
    text["plan"] = json::toJsonValue(request.plan);
    text["candidates"] = json::toJsonValue(request.candidates);
    // The text is produced before the loop, which keeps the cost of writing the request out of the
    // measurement.
    const std::string requestText = text.dump();
    state.counters["requestBytes"] = static_cast<double>(requestText.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(execute_learning_engine_json(requestText));
}
BENCHMARK(BM_PlanSession100k_EngineRequest)->Unit(benchmark::kMillisecond);

} // namespace
