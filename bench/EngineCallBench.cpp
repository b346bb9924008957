#include "tavrel_learning_engine.h"

#include <benchmark/benchmark.h>

// The cheapest crossing of the engine's C ABI: the floor under every engine request.
static void BM_EngineContractVersion(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel_learning_engine_contract_version());
}
BENCHMARK(BM_EngineContractVersion);
