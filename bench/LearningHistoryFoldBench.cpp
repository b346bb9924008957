// Folding one memory unit's 10,000-event history (reviews with a policy change every
// thousand events) from scratch and from the checkpoint of the fold before the last review.
// The scheduling step is a constant-time stand-in, so the figures are the fold's own cost.
#include "LearningHistory/LearningEventFold.h"
#include "BenchScale.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

const int eventCount = tavrel::bench::benchSize(10'000);

QUuid idOf(int n) { return QUuid(static_cast<uint>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

const QUuid unit = idOf(9'000'000);

LearningFoldInput history()
{
    LearningFoldInput input;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000LL, QTimeZone::utc());
    const SchedulerState initial = LearningEventFold::initialState(SchedulerAlgorithmID::sm2, 1);
    for (int n = 1; n <= eventCount; ++n) {
        if (n % 1000 == 0) {
            SchedulerPolicyPayloadV1 policy = SchedulerPolicyPayloadV1::sm2Default();
            policy.desiredRetention = n % 2000 == 0 ? 0.85 : 0.9;
            input.policyEvents.push_back({idOf(n), idOf(1), start, policy});
        } else {
            ReviewEvent review;
            review.id = idOf(n);
            review.memoryUnitID = unit;
            review.previousState = initial;
            review.resultingState = initial;
            review.occurredAt = start.addSecs(n * 3600LL);
            input.reviews.push_back(review);
        }
        // Keys from two installations, handed over in reverse so that the fold really sorts.
        input.orderKeys.insert(idOf(n), LearningEventOrderKey{{eventCount - n, 0}, idOf(n % 2), n, idOf(n)});
    }
    return input;
}

LearningEventFold fold()
{
    return {[](const SchedulerState &state, ReviewRating, const QDateTime &at, const QString &, double,
               const std::vector<double> &) {
        SchedulerState next = state;
        next.lastReviewedAt = at;
        return LearningScheduleResult{next, 1};
    }};
}

void BM_LearningHistoryFoldFromScratch(benchmark::State &state)
{
    const LearningFoldInput input = history();
    const LearningEventFold folding = fold();
    for (auto _ : state)
        benchmark::DoNotOptimize(folding.fold(unit, input));
}
BENCHMARK(BM_LearningHistoryFoldFromScratch)->Unit(benchmark::kMillisecond);

void BM_LearningHistoryFoldFromCheckpoint(benchmark::State &state)
{
    LearningFoldInput input = history();
    const LearningEventFold folding = fold();
    input.checkpoint = folding.fold(unit, input)->checkpoint;
    const LearningFoldInput pending = input.appendingPendingReview(
        [] {
            ReviewEvent review;
            review.id = idOf(eventCount + 1);
            review.memoryUnitID = unit;
            review.occurredAt = QDateTime::fromSecsSinceEpoch(1'800'000'000LL, QTimeZone::utc());
            return review;
        }(),
        QStringLiteral("UTC"));
    for (auto _ : state)
        benchmark::DoNotOptimize(folding.fold(unit, pending));
}
BENCHMARK(BM_LearningHistoryFoldFromCheckpoint)->Unit(benchmark::kMillisecond);

} // namespace
