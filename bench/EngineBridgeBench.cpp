// One review scheduled through the application's bridge end to end: the request encoded from the
// domain values, the engine call through the binding layer, and the reply decoded back.
#include "Engine/BridgedLearningEngine.h"
#include "Engine/BridgedReviewScheduler.h"
#include "Engine/ClassifyStatesRequest.h"
#include "Engine/EngineEnvelope.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/QtJson.h"
#include "Library/ReviewState.h"

#include "BenchScale.h"

#include <benchmark/benchmark.h>

namespace {

const QDateTime &benchNow()
{
    static const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T09:30:00.000Z"), Qt::ISODateWithMs);
    return now;
}

void BM_BridgeScheduleSM2Review(benchmark::State &state)
{
    const tavrel::BridgedLearningEngine engine;
    const tavrel::SchedulerState current = tavrel::SchedulerState::legacySM2(
        tavrel::ReviewState::make(4, 10, 2.5, 1, benchNow().addDays(-10), benchNow()));
    const QString zone = QStringLiteral("Europe/Berlin");
    for (auto _ : state) {
        auto result = engine.schedule(current, tavrel::ReviewRating::good, benchNow(), zone, 0.9, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BridgeScheduleSM2Review);

void BM_BridgeScheduleFSRSReview(benchmark::State &state)
{
    const tavrel::BridgedLearningEngine engine;
    tavrel::SchedulerState fresh;
    fresh.scheduler = tavrel::SchedulerDescriptor::fsrs6();
    const tavrel::SchedulerState current =
        engine.schedule(fresh, tavrel::ReviewRating::good, benchNow().addDays(-7), "UTC", 0.9, {}).state;
    const QString zone = QStringLiteral("Europe/Berlin");
    for (auto _ : state) {
        auto result = engine.schedule(current, tavrel::ReviewRating::good, benchNow(), zone, 0.9, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BridgeScheduleFSRSReview);

// The legacy path as the rating use case meets it: conversion, engine step and mapping back.
void BM_BridgeLegacyReviewScheduler(benchmark::State &state)
{
    const tavrel::BridgedReviewScheduler scheduler;
    const tavrel::ReviewState current = tavrel::ReviewState::make(4, 10, 2.5, 1, benchNow().addDays(-10), benchNow());
    for (auto _ : state) {
        auto next = scheduler.schedule(current, tavrel::ReviewRating::good, benchNow());
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_BridgeLegacyReviewScheduler);

// A library's worth of started states, as the progress analytics send them: half legacy SM-2, half
// FSRS, so both payload forms are encoded.
const std::vector<tavrel::SchedulerState> &bridgeBench100kStates()
{
    static const std::vector<tavrel::SchedulerState> states = [] {
        const tavrel::BridgedLearningEngine engine;
        tavrel::SchedulerState fresh;
        fresh.scheduler = tavrel::SchedulerDescriptor::fsrs6();
        const tavrel::SchedulerState fsrs =
            engine.schedule(fresh, tavrel::ReviewRating::good, benchNow().addDays(-7), "UTC", 0.9, {}).state;
        const tavrel::SchedulerState sm2 = tavrel::SchedulerState::legacySM2(
            tavrel::ReviewState::make(4, 10, 2.5, 1, benchNow().addDays(-10), benchNow()));
        std::vector<tavrel::SchedulerState> built;
        for (int i = 0; i < tavrel::bench::benchSize(100000); ++i)
            built.push_back(i % 2 == 0 ? sm2 : fsrs);
        return built;
    }();
    return states;
}

// The whole call: request, engine, reply.
void BM_BridgeClassify100kStates(benchmark::State &state)
{
    const tavrel::BridgedLearningEngine engine;
    const std::vector<tavrel::SchedulerState> &states = bridgeBench100kStates();
    for (auto _ : state) {
        auto statuses = engine.classifyStates(states, benchNow(), 0.9, {});
        benchmark::DoNotOptimize(statuses);
    }
}
BENCHMARK(BM_BridgeClassify100kStates)->Unit(benchmark::kMillisecond);

// The request's text alone: written straight from the values (what the bridge sends), beside the
// JSON tree built from the same key table and dumped, as the other requests are written.
void BM_BridgeClassifyRequest100kStates(benchmark::State &state)
{
    const bool tree = state.range(0) == 1;
    tavrel::ClassifyStatesRequest request;
    request.states = bridgeBench100kStates();
    request.now = benchNow();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = tree ? tavrel::ContractCoders::text(tavrel::fieldcoding::encodeFields(request))
                                : tavrel::classifyStatesRequestText(request);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["request_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_BridgeClassifyRequest100kStates)->ArgName("tree")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
