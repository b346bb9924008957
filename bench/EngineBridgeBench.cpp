// One review scheduled through the application's bridge end to end: the request encoded from the
// domain values, the engine call through the binding layer, and the reply decoded back.
#include "Engine/BridgedLearningEngine.h"
#include "Engine/BridgedReviewScheduler.h"
#include "Library/ReviewState.h"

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

// A library's worth of states classified in one request, as the progress analytics ask: half
// legacy SM-2, half FSRS, so both payload forms are encoded.
void BM_BridgeClassify100kStates(benchmark::State &state)
{
    const tavrel::BridgedLearningEngine engine;
    tavrel::SchedulerState fresh;
    fresh.scheduler = tavrel::SchedulerDescriptor::fsrs6();
    const tavrel::SchedulerState fsrs =
        engine.schedule(fresh, tavrel::ReviewRating::good, benchNow().addDays(-7), "UTC", 0.9, {}).state;
    const tavrel::SchedulerState sm2 = tavrel::SchedulerState::legacySM2(
        tavrel::ReviewState::make(4, 10, 2.5, 1, benchNow().addDays(-10), benchNow()));
    std::vector<tavrel::SchedulerState> states;
    for (int i = 0; i < 100000; ++i)
        states.push_back(i % 2 == 0 ? sm2 : fsrs);
    for (auto _ : state) {
        auto statuses = engine.classifyStates(states, benchNow(), 0.9, {});
        benchmark::DoNotOptimize(statuses);
    }
}
BENCHMARK(BM_BridgeClassify100kStates)->Unit(benchmark::kMillisecond);

} // namespace
