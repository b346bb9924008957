// "schedule" and "classifyStates" through the engine's C ABI, with ts-fsrs `repeat` and `next` on the same review
// states measured in the same run as the baseline (it needs node and `npm ci` in bench/crosscheck; skipped
// otherwise).
#include "tavrel_learning_engine.h"

#include "fsrs_engine/schedule_fsrs.h"
#include "model/request_envelope.h"
#include "model/schedule_messages.h"
#include "sm2/schedule_sm2.h"
#include "status/classify_state.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Returns the instant daysBefore days ahead of the fixed review time. Callers pass 1 to 30, giving
// 2024-01-09 back to 2023-12-11.
std::string formatDays(int daysBefore)
{
    // Reviews happen at 2024-01-10T14:00:00Z; the last review lies whole days before, in December or January.
    int day = 10 - daysBefore;
    int month = 1;
    int year = 2024;
    // Borrows one month only, which is right up to 40 days back. For 12 days, day is -2, plus 31
    // gives 29, so the result is 2023-12-29.
    if (day < 1) {
        day += 31;
        month = 12;
        year = 2023;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT14:00:00Z", year, month, day);
    return text;
}

// Indexed with i % 4, so the ratings rotate evenly through the 64 requests.
constexpr std::array<const char *, 4> kRatings = {"again", "hard", "good", "easy"};

// The same 64 states as bench/crosscheck/ts_fsrs_repeat_bench.mjs.
std::vector<std::string> fsrsRequests()
{
    std::vector<std::string> requests;
    for (int i = 0; i < 64; ++i) {
        // The multipliers spread the states without a random source: stability runs from 0.5 to
        // 49.5, difficulty takes 1, 4 or 7, and elapsed runs from 1 to 30. For i = 10 they are
        // 20.5, 4 and 21, so the last review is on 2023-12-20, with one lapse and the rating good.
        // The script named above has to use the same formulas, or the two rates describe different
        // work.
        const double stability = 0.5 + (i * 7) % 50;
        const int difficulty = 1 + (i * 3) % 9;
        const int elapsed = 1 + (i * 11) % 30;
        requests.push_back(R"({"operation":"schedule","state":{"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)"
                           R"("dueAt":"2024-01-10T14:00:00Z","lastReviewedAt":")" +
                           formatDays(elapsed) + R"(","payload":{"stability":)" + std::to_string(stability) +
                           R"(,"difficulty":)" + std::to_string(difficulty) + R"(,"repetitions":3,"lapses":)" +
                           std::to_string(i % 3) + R"(,"desiredRetention":0.9}},"rating":")" + kRatings[i % 4] +
                           R"(","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin","desiredRetention":0.9})");
    }
    return requests;
}

// The same states with a learner's own parameter list, as every request of that learner carries it.
std::vector<std::string> fsrsRequestsWithParameters()
{
    std::vector<std::string> requests = fsrsRequests();
    for (std::string &request : requests) {
        // Drops the request's closing brace so that the parameter list can be added as another
        // top-level field; the appended text ends with a new brace. This relies on the brace being
        // the very last character.
        request.pop_back();
        request += R"(,"fsrsParameters":[0.212,1.2931,2.3065,8.2956,6.4133,0.8334,3.0194,0.001,1.8722,0.1666,0.796,)"
                   R"(1.4835,0.0614,0.2629,1.6483,0.6014,1.8729,0.5425,0.0912,0.0658,0.1542]})";
    }
    return requests;
}

// SM-2 counterpart of the FSRS set, also 64 requests as runSchedule needs. Intervals are multiples
// of 5 from 0 to 35, ease factors run from 1.3 to 2.5 and repetitions from 0 to 5.
std::vector<std::string> sm2Requests()
{
    std::vector<std::string> requests;
    for (int i = 0; i < 64; ++i) {
        // The days since the last review follow from the interval but need not equal it. For i = 7
        // the interval is 35, and 1 + 35 % 30 puts the last review 6 days back, on 2024-01-04,
        // with ease factor 2.0 and the rating easy.
        const int interval = (i * 5) % 40;
        requests.push_back(R"({"operation":"schedule","state":{"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},)"
                           R"("dueAt":"2024-01-10T14:00:00Z","lastReviewedAt":")" +
                           formatDays(1 + interval % 30) + R"(","payload":{"repetitions":)" + std::to_string(i % 6) +
                           R"(,"intervalDays":)" + std::to_string(interval) + R"(,"easeFactor":)" +
                           std::to_string(1.3 + (i % 13) * 0.1) + R"(,"lapses":)" + std::to_string(i % 3) +
                           R"(}},"rating":")" + kRatings[i % 4] +
                           R"(","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin"})");
    }
    return requests;
}

// One full crossing: copy the request into an engine buffer, execute, release the response.
bool callEngine(const std::string &request)
{
    EngineCallStatus status{};
    // The copy into an engine buffer is part of each call and therefore of the measured time. The
    // length is passed as a 32-bit count.
    const EngineBuffer input = tavrel_learning_engine_buffer_from_bytes(
        EngineBytes{static_cast<std::int32_t>(request.size()), reinterpret_cast<const std::uint8_t *>(request.data())},
        &status);
    const EngineBuffer response = tavrel_learning_engine_execute_learning_engine_json(input, &status);
    // A check of form only: status zero, a non-empty response and a closing brace as last byte.
    // The length is tested before it is used as an index, and all of this must happen before the
    // buffer is freed below.
    const bool ok = status.code == 0 && response.len > 0 && response.data[response.len - 1] == '}';
    benchmark::DoNotOptimize(response.data);
    tavrel_learning_engine_buffer_free(response, &status);
    return ok;
}

// Shared loop of the C ABI schedule benchmarks. The list must hold exactly 64 requests, because
// the index wraps with a bit mask and not with the list's size.
void runSchedule(benchmark::State &state, const std::vector<std::string> &requests)
{
    // One untimed call probes the engine first. After SkipWithError the timed loop ends without
    // running its body, so a refused request is reported as an error and not as a fast result.
    if (!callEngine(requests.front()))
        state.SkipWithError("the engine refused the request");
    std::size_t next = 0;
    for (auto _ : state) {
        callEngine(requests[next]);
        // Cycles from 63 back to 0: 64 & 63 is 0. Rotating through the states keeps one input from
        // deciding the result.
        next = (next + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScheduleSm2ThroughCAbi(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the texts are then built once, before any timing.
    static const std::vector<std::string> requests = sm2Requests();
    runSchedule(state, requests);
}
BENCHMARK(BM_ScheduleSm2ThroughCAbi);

void BM_ScheduleFsrsThroughCAbi(benchmark::State &state)
{
    static const std::vector<std::string> requests = fsrsRequests();
    runSchedule(state, requests);
}
BENCHMARK(BM_ScheduleFsrsThroughCAbi);

void BM_ScheduleFsrsWithParametersThroughCAbi(benchmark::State &state)
{
    // Apart from the added list these are the requests of the plain FSRS benchmark, so the
    // difference between the two results is the cost of carrying and applying the parameters.
    static const std::vector<std::string> requests = fsrsRequestsWithParameters();
    runSchedule(state, requests);
}
BENCHMARK(BM_ScheduleFsrsWithParametersThroughCAbi);

// The steps alone on decoded requests (no JSON reading or writing), to show where a call's time goes.
template <class Record>
std::vector<Record> decoded(const std::vector<std::string> &requests)
{
    std::vector<Record> records;
    for (const std::string &text : requests) {
        auto request = tavrel::engine::deserialize_engine_request(text);
        // Every text must deserialise and contain a Record, since both results are dereferenced
        // directly. The record is copied into the vector and so outlives the request it was read
        // from.
        records.push_back(*request->body.template read<Record>());
    }
    return records;
}

void BM_ScheduleSm2Step(benchmark::State &state)
{
    // Decoding happens once in this initialiser, leaving only the scheduling step in the loop. The
    // inputs match the C ABI benchmark's, so the gap between the two is the cost of JSON and of
    // crossing the ABI.
    static const auto requests = decoded<tavrel::engine::ScheduleRequest>(sm2Requests());
    std::size_t next = 0;
    for (auto _ : state) {
        // The result is kept in a variable and passed to DoNotOptimize so that the compiler cannot
        // discard the call.
        auto result = tavrel::engine::schedule_sm2(requests[next]);
        benchmark::DoNotOptimize(result);
        next = (next + 1) & 63;
    }
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScheduleSm2Step);

void BM_ScheduleFsrsStep(benchmark::State &state)
{
    // Uses the requests without a parameter list, matching the plain FSRS benchmark through the C
    // ABI.
    static const auto requests = decoded<tavrel::engine::ScheduleRequest>(fsrsRequests());
    std::size_t next = 0;
    for (auto _ : state) {
        auto result = tavrel::engine::schedule_fsrs(requests[next]);
        benchmark::DoNotOptimize(result);
        next = (next + 1) & 63;
    }
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScheduleFsrsStep);

// The baselines: ts-fsrs `repeat` (all four ratings) and `next` (the request's one rating) on the same 64
// states, each timed by node for about a second.
void runTsFsrsBaseline(benchmark::State &state, const char *mode)
{
    const std::filesystem::path script =
        std::filesystem::path(TAVREL_BENCH_SOURCE_DIR) / "crosscheck" / "ts_fsrs_repeat_bench.mjs";
    const std::filesystem::path modules = script.parent_path() / "node_modules" / "ts-fsrs";
    // Tested before node is started, so a machine without the package gets a message saying how to
    // install it and not a failed script.
    if (!std::filesystem::exists(modules)) {
        state.SkipWithError("ts-fsrs is not installed: scripts/bench installs it with npm ci in bench/crosscheck");
        return;
    }
    // Declared outside the loop because the counters are set after it; with several iterations the
    // last one's rates are reported.
    double callsPerSecond = 0.0;
    double callsPerCpuSecond = 0.0;
    for (auto _ : state) {
        // Changing directory first lets the script be named without its path. The 1 is the
        // measuring time in seconds, and mode selects the ts-fsrs function.
        const std::string command =
            "cd '" + script.parent_path().string() + "' && node ts_fsrs_repeat_bench.mjs 1 " + mode;
        FILE *pipe = popen(command.c_str(), "r");
        // popen starts a shell, so this catches a failure to start that shell. If node itself is
        // missing, the shell still runs but prints no rate, and the later check reports it.
        if (pipe == nullptr) {
            state.SkipWithError("node could not be started");
            return;
        }
        char line[512] = {};
        // Only the first output line is read. The pipe is closed before the result is examined, so
        // the error path below does not leave it open.
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        // Both numbers must be present, in this order and without spaces, for sscanf to return 2.
        // Any other output, including a partial match, counts as no rate.
        if (!read || std::sscanf(line, "{\"callsPerSecond\":%lf,\"callsPerCpuSecond\":%lf", &callsPerSecond,
                                 &callsPerCpuSecond) != 2) {
            state.SkipWithError("node did not report a rate");
            return;
        }
    }
    // Wall-clock rate as node measured it, and the rate over node's CPU time, which is what the engine
    // benchmarks' calls_per_second counts (their rates are over CPU time): compare with that one.
    state.counters["calls_per_second"] = callsPerSecond;
    // Set as plain values, without kIsRate: node has already divided by time, and a second
    // division would distort them.
    state.counters["calls_per_cpu_second"] = callsPerCpuSecond;
}

void BM_TsFsrsRepeatBaseline(benchmark::State &state)
{
    runTsFsrsBaseline(state, "repeat");
}
// The time shown for this benchmark covers starting node and its whole measuring run, so it says
// nothing about one call. The counters carry the result, and one iteration is enough to obtain
// them.
BENCHMARK(BM_TsFsrsRepeatBaseline)->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

void BM_TsFsrsNextBaseline(benchmark::State &state)
{
    runTsFsrsBaseline(state, "next");
}
BENCHMARK(BM_TsFsrsNextBaseline)->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

// 100,000 states of every kind classified in one request: new cards, SM-2 counts and FSRS retrievability.
std::string classifyStatesRequest(int count)
{
    std::string request = R"({"operation":"classifyStates","now":"2024-01-10T14:00:00Z","desiredRetention":0.9,"states":[)";
    // Reserves an estimated 200 bytes per state, 20 MB for 100,000, to limit reallocation while
    // the text grows.
    request.reserve(static_cast<std::size_t>(count) * 200);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            request += ',';
        // Of every five states one is a new card, one is SM-2 and three are FSRS, so 100,000
        // states contain 20,000, 20,000 and 60,000 of them.
        switch (i % 5) {
        case 0:
            // A new card is expressed by null dates and an empty payload.
            request += R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"dueAt":null,"lastReviewedAt":null,"payload":{}})";
            break;
        case 1:
            // Last reviewed 1 to 30 days before the request's now and due ten days after it. For i
            // = 41 that is 2023-12-29, with an interval of 1 day and one lapse.
            request += R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"dueAt":"2024-01-20T14:00:00Z","lastReviewedAt":")" +
                       formatDays(1 + i % 30) + R"(","payload":{"repetitions":3,"intervalDays":)" + std::to_string(i % 40) +
                       R"(,"easeFactor":2.5,"lapses":)" + std::to_string(i % 2) + "}}";
            break;
        default:
            // Handles remainders 2, 3 and 4. For i = 63 the stability is 3.5, the difficulty 1,
            // the repetitions 4 and the lapses 0, last reviewed on 2024-01-06.
            request += R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"dueAt":"2024-01-20T14:00:00Z","lastReviewedAt":")" +
                       formatDays(1 + i % 30) + R"(","payload":{"stability":)" + std::to_string(0.5 + i % 60) +
                       R"(,"difficulty":)" + std::to_string(1 + i % 9) + R"(,"repetitions":)" + std::to_string(1 + i % 4) +
                       R"(,"lapses":)" + std::to_string(i % 3) + R"(,"desiredRetention":0.9}})";
            break;
        }
    }
    request += "]}";
    return request;
}

void BM_ClassifyStates100kThroughCAbi(benchmark::State &state)
{
    static const std::string request = classifyStatesRequest(tavrel::bench::benchSize(100000));
    if (!callEngine(request))
        state.SkipWithError("the engine refused the request");
    for (auto _ : state)
        callEngine(request);
    // Counts states and not calls, so the items rate can be set beside that of the classification
    // step below. The factor must be the count the request was built with.
    state.SetItemsProcessed(state.iterations() * tavrel::bench::benchSize(100000));
    state.counters["request_MB"] = static_cast<double>(request.size()) / 1e6;
}
BENCHMARK(BM_ClassifyStates100kThroughCAbi)->Unit(benchmark::kMillisecond);

// The classification alone on the 100,000 decoded states.
void BM_ClassifyStates100kStep(benchmark::State &state)
{
    using namespace tavrel::engine;
    // The record is copied into the static because the decoded request is a temporary that ends
    // with this statement.
    static const ClassifyStatesRequest request =
        *deserialize_engine_request(classifyStatesRequest(tavrel::bench::benchSize(100000)))->body.read<ClassifyStatesRequest>();
    // Parsed once outside the loop; std::get throws if the text did not yield a Timestamp.
    const ParsedNow now = std::get<Timestamp>(parseRfc3339(request.now)).instant;
    for (auto _ : state) {
        // Derived once per pass and shared by all states, but kept inside the timed loop as part
        // of the classification work.
        const float decay = classification_decay(request.fsrsParameters);
        // Adding up the comparison results makes the total depend on every state, so no
        // classification can be optimised away.
        std::size_t failed = 0;
        for (const SchedulerState &schedulerState : request.states)
            failed += *classify_state_with_decay(schedulerState, now, decay, request.desiredRetention) == CardStatus::failed;
        benchmark::DoNotOptimize(failed);
    }
    state.SetItemsProcessed(state.iterations() * tavrel::bench::benchSize(100000));
}
BENCHMARK(BM_ClassifyStates100kStep)->Unit(benchmark::kMillisecond);

} // namespace
