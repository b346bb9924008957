// "optimizeFsrs" end to end: synthetic review histories of 10k and 100k reviews, simulated from known FSRS-6
// parameters, fitted through the engine's request entry. bench/optimizer-compare/compare.mjs runs the same
// fit beside the single-precision reference optimiser: it sets TAVREL_OPTIMIZER_REQUEST to a request file,
// and BM_OptimizeFsrsRequestFile times that request and writes the response next to it.
#include "entry/engine_entry.h"
#include "fsrs_engine/fsrs_model.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fsrs = tavrel::engine::fsrs;

// A learner unlike the defaults (the same one compare.mjs simulates).
constexpr std::array<float, 21> kTrueParameters = {0.6f, 2.4f, 5.1f, 15.0f, 5.6f,  0.95f, 2.4f,
                                                   0.02f, 1.6f, 0.2f, 1.0f,  1.7f,  0.09f, 0.3f,
                                                   1.4f, 0.45f, 2.1f, 0.6f, 0.2f,  0.1f,  0.25f};

// Multiplicative generator modulo 2147483647, so one seed gives the same history on every run. A
// state below the modulus times 48271 stays under 2^47, well inside 64 bits. The seed must not be
// zero or a multiple of the modulus, since the state would then stay at zero.
class ParkMiller {
public:
    explicit ParkMiller(std::uint64_t seed) : state_(seed) {}
    // With a nonzero state the result lies strictly between 0 and 1, so scaling it by n and
    // truncating gives 0 to n - 1.
    double next()
    {
        state_ = state_ * 48271 % 2147483647;
        return static_cast<double>(state_) / 2147483647.0;
    }
    // Weighted pick of a rating from 1 to 4; the weights need not sum to 1 because the draw is
    // scaled by their sum. With {0.25, 0.1, 0.55, 0.1} and a draw of 0.3, pick falls to 0.05 and
    // then to -0.05, which returns 2.
    int rating(std::array<double, 4> weights)
    {
        double pick = next() * (weights[0] + weights[1] + weights[2] + weights[3]);
        for (int i = 0; i < 4; ++i) {
            pick -= weights[static_cast<std::size_t>(i)];
            if (pick < 0)
                return i + 1;
        }
        // Reached only when rounding leaves pick at or above zero after all four subtractions.
        return 4;
    }

private:
    std::uint64_t state_;
};

std::string isoInstant(std::int64_t seconds)
{
    // Broken down in UTC, which the literal Z in the format requires; local time would shift every
    // review.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Cards reviewed at the interval for 90% retention (with fuzz), recalled with the model's probability; a first
// again or hard and every lapse is followed by a same-day step ten minutes later.
std::string syntheticRequest(std::size_t reviewCount)
{
    const fsrs::FsrsModel model = std::get<fsrs::FsrsModel>(fsrs::FsrsModel::build(kTrueParameters));
    constexpr std::array<const char *, 4> names = {"again", "hard", "good", "easy"};
    // The seed includes the size, so each request size has its own repeatable sequence.
    ParkMiller random(20240601 + reviewCount);
    std::string request = R"({"operation":"optimizeFsrs","histories":[)";
    std::size_t total = 0;
    std::size_t unit = 0;
    const std::int64_t start = 1704099600; // 2024-01-01T09:00:00Z
    // The inner loop tests total as well, so the last unit is cut short and the request holds
    // exactly reviewCount reviews.
    while (total < reviewCount) {
        if (unit > 0)
            request += ',';
        request += R"({"memoryUnitID":"unit-)" + std::to_string(unit++) + R"(","reviews":[)";
        // Starts 0 to 364 whole days after the common start, so the time of day stays 09:00.
        std::int64_t at = start + static_cast<std::int64_t>(random.next() * 365) * 86400;
        std::optional<fsrs::MemoryState> memory;
        std::uint32_t elapsed = 0;
        // Between 2 and 17 reviews, unless the total runs out first.
        const int length = 2 + static_cast<int>(random.next() * 16);
        int rating = random.rating({0.25, 0.1, 0.55, 0.1});
        for (int k = 0; k < length && total < reviewCount; ++k) {
            if (k > 0)
                request += ',';
            request += R"({"rating":")" + std::string(names[static_cast<std::size_t>(rating - 1)]) +
                       R"(","occurredAt":")" + isoInstant(at) + R"("})";
            ++total;
            // memory is empty for a unit's first review; afterwards it holds the state that the
            // previous rating led to.
            const auto next = std::get<fsrs::NextStates>(model.next_states(memory, 0.9f, elapsed));
            const std::array<fsrs::ItemState, 4> states = {next.again, next.hard, next.good, next.easy};
            const fsrs::ItemState &state = states[static_cast<std::size_t>(rating - 1)];
            memory = state.memory;
            // The follow-up rating is drawn directly instead of being tested against recall, and
            // elapsed is 0 because the step falls on the same day. A repeated again leads to
            // another such step.
            if (k == 0 ? rating <= 2 : rating == 1) {
                elapsed = 0;
                at += 600;
                rating = random.rating({0.05, 0.15, 0.8, 0});
                continue;
            }
            // The fuzz factor lies between 0.9 and 1.1: an interval of 10 with a draw of 0.8 gives
            // 10.6, rounded to 11 days. The floor of one day keeps these reviews off the same day.
            const double interval =
                std::max(1.0, std::round(state.interval * (0.9 + 0.2 * random.next())));
            const double recall = model.retrievability(static_cast<float>(interval), memory->stability);
            elapsed = static_cast<std::uint32_t>(interval);
            at += static_cast<std::int64_t>(interval) * 86400;
            // Again has weight zero here because forgetting is already decided by the comparison
            // with recall.
            rating = random.next() < recall ? random.rating({0, 0.15, 0.75, 0.1}) : 1;
        }
        request += "]}";
    }
    request += "]}";
    return request;
}

// Builds each size once, outside the timed loop. References into a std::map stay valid when
// further sizes are inserted.
const std::string &requestOf(std::size_t reviews)
{
    static std::map<std::size_t, std::string> requests;
    auto found = requests.find(reviews);
    if (found == requests.end())
        found = requests.emplace(reviews, syntheticRequest(reviews)).first;
    return found->second;
}

void BM_OptimizeFsrs(benchmark::State &state)
{
    const std::string &request = requestOf(static_cast<std::size_t>(state.range(0)));
    std::string response;
    for (auto _ : state) {
        response = tavrel::engine::execute_learning_engine_json(request);
        benchmark::DoNotOptimize(response.data());
    }
    // Only the last response is checked, after timing; on failure its whole text becomes the error
    // message.
    if (response.find("\"error\":null") == std::string::npos)
        state.SkipWithError(response.c_str());
    state.counters["reviews"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OptimizeFsrs)->Arg(tavrel::bench::benchSize(10000))->Arg(tavrel::bench::benchSize(100000))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

void BM_OptimizeFsrsRequestFile(benchmark::State &state, std::string path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string request((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string response;
    for (auto _ : state) {
        response = tavrel::engine::execute_learning_engine_json(request);
        benchmark::DoNotOptimize(response.data());
    }
    // Written after the loop so that file output is not timed; request.json yields
    // request.json.response.json.
    std::ofstream(path + ".response.json", std::ios::binary) << response;
}

// The initialiser runs for its side effect: it registers the file benchmark during static
// initialisation, and only if the variable is set. The bool just gives the lambda something to
// initialise.
const bool kRequestFileRegistered = [] {
    if (const char *path = std::getenv("TAVREL_OPTIMIZER_REQUEST"))
        benchmark::RegisterBenchmark("BM_OptimizeFsrsRequestFile", BM_OptimizeFsrsRequestFile, std::string(path))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(tavrel::bench::benchIterations(3));
    return true;
}();

} // namespace
