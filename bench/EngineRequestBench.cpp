// Engine requests through the C ABI, and the reader's throughput on a large request.
#include "entry/engine_entry.h"
#include "model/request_envelope.h"
#include "model/schedule_messages.h"
#include "tavrel_learning_engine.h"

#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSmallRequest =
    R"({"operation":"schedule","schemaVersion":1,"state":{"schemaVersion":1,)"
    R"("scheduler":{"algorithmID":"sm2","algorithmVersion":1},"dueAt":"2024-01-07T10:00:00Z",)"
    R"("lastReviewedAt":"2024-01-01T10:00:00Z","payload":{"repetitions":2,"intervalDays":6,"easeFactor":2.5,"lapses":0}},)"
    R"("rating":"good","reviewedAt":"2024-01-07T10:00:00Z","timezoneID":"Europe/Berlin"})";

// A "classifyStates" request of about 10 MB: FSRS and SM-2 states with escaped texts and every number shape.
const std::string &largeRequest()
{
    static const std::string text = [] {
        std::string request = R"({"operation":"classifyStates","schemaVersion":1,"now":"2024-05-01T12:00:00Z",)"
                              R"("desiredRetention":0.9,"fsrsParameters":[],"states":[)";
        const std::string fsrs =
            R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)"
            R"("dueAt":"2024-05-03T08:15:30.250+02:00","lastReviewedAt":"2024-04-20T08:15:30.250+02:00",)"
            R"("payload":{"stability":12.345678,"difficulty":5.5e0,"repetitions":7,"lapses":1,"desiredRetention":0.9,)"
            R"("note":"caf\u00e9 \"quoted\" \ud83d\ude00"}})";
        const std::string sm2 =
            R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"dueAt":null,)"
            R"("lastReviewedAt":"2024-04-28T19:00:00Z","payload":{"repetitions":3,"intervalDays":-12,)"
            R"("easeFactor":2.36,"lapses":0}})";
        bool first = true;
        for (std::size_t i = 0; request.size() < tavrel::bench::benchSize(std::size_t{10} * 1024 * 1024); ++i) {
            if (!first)
                request += ',';
            first = false;
            request += (i % 2 == 0) ? fsrs : sm2;
        }
        request += "]}";
        return request;
    }();
    return text;
}

EngineBuffer bufferOf(std::string_view text)
{
    EngineCallStatus status{};
    return tavrel_learning_engine_buffer_from_bytes(
        EngineBytes{static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t *>(text.data())}, &status);
}

// The cheapest crossing of the C ABI: the floor under every engine request.
void BM_EngineContractVersion(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel_learning_engine_contract_version());
}
BENCHMARK(BM_EngineContractVersion);

// One small request as the application makes it: copy in, execute, release the response.
void BM_EngineSmallRequestThroughCAbi(benchmark::State &state)
{
    for (auto _ : state) {
        EngineCallStatus status{};
        EngineBuffer response = tavrel_learning_engine_execute_learning_engine_json(bufferOf(kSmallRequest), &status);
        benchmark::DoNotOptimize(response.data);
        tavrel_learning_engine_buffer_free(response, &status);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineSmallRequestThroughCAbi);

// Reading the 10 MB request text into the buffered body (strict syntax, UTF-8, nesting, number kinds).
void BM_EngineParse10MBRequest(benchmark::State &state)
{
    const std::string &text = largeRequest();
    for (auto _ : state) {
        auto request = tavrel::engine::deserialize_engine_request(text);
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EngineParse10MBRequest)->Unit(benchmark::kMillisecond);

// The same, followed by reading the operation's record from the buffered body.
void BM_EngineDecode10MBRequest(benchmark::State &state)
{
    const std::string &text = largeRequest();
    for (auto _ : state) {
        auto request = tavrel::engine::deserialize_engine_request(text);
        auto record = request->body.read<tavrel::engine::ClassifyStatesRequest>();
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EngineDecode10MBRequest)->Unit(benchmark::kMillisecond);

// The whole call on the 10 MB request through the C ABI, classification and response included.
void BM_EngineExecute10MBRequestThroughCAbi(benchmark::State &state)
{
    const std::string &text = largeRequest();
    for (auto _ : state) {
        EngineCallStatus status{};
        EngineBuffer response = tavrel_learning_engine_execute_learning_engine_json(bufferOf(text), &status);
        benchmark::DoNotOptimize(response.data);
        tavrel_learning_engine_buffer_free(response, &status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EngineExecute10MBRequestThroughCAbi)->Unit(benchmark::kMillisecond);

} // namespace
