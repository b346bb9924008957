// The progress repository at 100k cards in 100 decks and 1M review events (10,000 sessions of 100
// reviews over the last 90 days), the stored repositories beside the in-memory twins holding the same
// library and history, in one run: the progress analytics over the stored repositories (a fresh
// background instance per run, as the home refresh builds; its in-memory baseline is
// BM_ProgressAnalytics_100kCards_1MReviews, and the same analytics folding every stored review summary
// show what the history's tallies save; the deck repository's scheduling view instead of the progress
// store's survey read shows what the card scheduling table saves, with either classifier; and the
// table's one-time fill), the warm daily goal and day streak, the per-day table
// built cold, and one 60-card mastery page deep into each list. The store is filled with prepared
// SQL inserts in one transaction.
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/CardSchedulingStateTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "ProgressAnalyticsBenchSetup.h"
#include "ProgressBenchLibrary.h"
#include "ProgressBenchStores.h"
#include "ProgressWithoutSurveyRead.h"
#include "Repositories/LocalDeckRepository.h"
#include "Stores/LocalProgressRepository.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Stores/SurveySchedulingStates.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "BenchScale.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::bench_support;

namespace {

LoadProgressAnalyticsUseCase progressBenchAnalytics(const ProgressBenchStores &stored)
{
    return bench_support::benchProgressAnalytics(stored.decks, stored.progress, stored.history,
                                                 progressBenchLibrary().clock, progressBenchZone());
}

// ---- The progress analytics, each run on the repositories of a fresh refresh.

// How the analytics read and classify the cards: the progress store's survey read or, as before it,
// the deck repository's scheduling view; statuses by the benchmarks' rule or by the engine, as the
// application classifies them.
enum class ProgressBenchSurvey { progressStore, deckRepository };
enum class ProgressBenchClassifier { rule, engine };

ProgressAnalytics progressBenchSurveyedAnalytics(const ProgressBenchStores &stored, ProgressBenchSurvey survey,
                                                 ProgressBenchClassifier classifier)
{
    std::shared_ptr<ProgressRepository> progress = stored.progress;
    if (survey == ProgressBenchSurvey::deckRepository)
        progress = std::make_shared<tavrel::testing::ProgressWithoutSurveyRead>(stored.progress);
    LoadProgressAnalyticsUseCase useCase = bench_support::benchProgressAnalytics(
        stored.decks, std::move(progress), stored.history, progressBenchLibrary().clock, progressBenchZone());
    if (classifier == ProgressBenchClassifier::engine) {
        static const ClassifyCardStatusUseCase classify(std::make_shared<BridgedLearningEngine>(), 0.9);
        useCase.classifyStatuses = [](const QList<CardSchedulingState> &states, const QDateTime &now) {
            return classify.execute(states, now);
        };
    }
    return useCase.execute();
}

// Args: the survey (0 the progress store's read, 1 the deck repository's), the classifier (0 the rule,
// 1 the engine). The deck repository's read with the rule is the figure before the survey read.
void BM_ProgressStore_Analytics_Stored(benchmark::State &state)
{
    const auto survey = static_cast<ProgressBenchSurvey>(state.range(0));
    const auto classifier = static_cast<ProgressBenchClassifier>(state.range(1));
    progressBenchLibrary();
    auto container = progressBenchContainer();
    {
        const ProgressBenchStores stored(*container);
        const ProgressAnalytics other = progressBenchSurveyedAnalytics(
            stored,
            survey == ProgressBenchSurvey::progressStore ? ProgressBenchSurvey::deckRepository
                                                         : ProgressBenchSurvey::progressStore,
            classifier);
        if (progressBenchSurveyedAnalytics(stored, survey, classifier) != other)
            state.SkipWithError("the two survey reads give different figures");
    }
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        const ProgressAnalytics analytics = progressBenchSurveyedAnalytics(stored, survey, classifier);
        if (analytics.mastery.masteredCount == 0 || !analytics.retention.recent)
            state.SkipWithError("unexpected analytics");
        benchmark::DoNotOptimize(analytics);
    }
}
BENCHMARK(BM_ProgressStore_Analytics_Stored)
    ->ArgNames({"deckRepositoryRead", "engine"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(5));

// The stored history as the analytics read it before it kept its tallies: every summary streamed and
// folded (the default of the history contract), beside the tallies read in SQL above.
class ProgressBenchFoldedHistory final : public bench_support::ReadOnlyBenchHistory {
public:
    explicit ProgressBenchFoldedHistory(const LearningHistoryStore &stored) : m_stored(stored) {}

    void forEachReviewSummary(const std::function<void(const ReviewEventSummary &)> &visit) const override
    {
        m_stored.forEachReviewSummary(visit);
    }

private:
    const LearningHistoryStore &m_stored;
};

void BM_ProgressStore_Analytics_StoredFoldingEverySummary(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    const auto folded = [](const ProgressBenchStores &stored) {
        return bench_support::benchProgressAnalytics(stored.decks, stored.progress,
                                                     std::make_shared<ProgressBenchFoldedHistory>(*stored.history),
                                                     progressBenchLibrary().clock, progressBenchZone())
            .execute();
    };
    {
        const ProgressBenchStores stored(*container);
        if (folded(stored) != progressBenchAnalytics(stored).execute())
            state.SkipWithError("the folded figures differ from the tallied ones");
    }
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        benchmark::DoNotOptimize(folded(stored));
    }
}
BENCHMARK(BM_ProgressStore_Analytics_StoredFoldingEverySummary)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// What the analytics read, each alone: the history's tallies over the analytics' windows, the review
// summaries that the fold reads instead, and the scheduling view of every deck that the library survey
// reads.
void BM_ProgressStore_AnalyticsReadTallies_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    const qint64 now = progressBenchNow().toMSecsSinceEpoch();
    constexpr qint64 dayMs = progressBenchDay * 1000;
    const ReviewTallyWindows windows{now - 30 * dayMs, now - 60 * dayMs, now - 14 * dayMs, now - 7 * dayMs};
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        benchmark::DoNotOptimize(stored.history->reviewTallies(windows));
    }
}
BENCHMARK(BM_ProgressStore_AnalyticsReadTallies_Stored)->Unit(benchmark::kMillisecond);

void BM_ProgressStore_AnalyticsReadSummaries_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        benchmark::DoNotOptimize(stored.history->reviewSummaries());
    }
}
BENCHMARK(BM_ProgressStore_AnalyticsReadSummaries_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

void BM_ProgressStore_AnalyticsReadSchedulingStates_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        for (const Deck &deck : stored.decks->allDeckMetadata())
            benchmark::DoNotOptimize(stored.decks->cardSchedulingStates(deck.id));
    }
}
BENCHMARK(BM_ProgressStore_AnalyticsReadSchedulingStates_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// The same cards through the progress store's survey read, from the card scheduling table.
void BM_ProgressStore_AnalyticsReadSurveyStates_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        for (const Deck &deck : stored.decks->allDeckMetadata())
            benchmark::DoNotOptimize(stored.progress->surveySchedulingStates(deck.id));
    }
}
BENCHMARK(BM_ProgressStore_AnalyticsReadSurveyStates_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// The one-time fill of the card scheduling table from the 100,000 card rows, as the first open of a
// library made before the table runs it; rolled back after each run.
void BM_ProgressStore_CardSchedulingTableFill(benchmark::State &state)
{
    auto &library = progressBenchLibrary();
    sqlite3 *db = nullptr;
    sqlite3_open(library.path.toUtf8().constData(), &db);
    // The fill calls the derived tables' functions, which a connection of the store's own has.
    store::detail::registerDerivedFunctions(db, progressBenchOptions().derivedTables);
    const store::DerivedTableDeclaration table = persistence::cardSchedulingStateTable();
    for (auto _ : state) {
        progressBenchExec(db, "BEGIN");
        progressBenchExec(db, (std::string("DELETE FROM \"") + CardSchedulingStateTable::name + "\"").c_str());
        for (const std::string &statement : table.fill)
            progressBenchExec(db, statement.c_str());
        progressBenchExec(db, "ROLLBACK");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_ProgressStore_CardSchedulingTableFill)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// ---- The daily goal and the streak once the per-day table is cached.

void BM_ProgressStore_DailyGoalWarm_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    const ProgressBenchStores stored(*container);
    benchmark::DoNotOptimize(stored.progress->dailyGoal());
    for (auto _ : state)
        benchmark::DoNotOptimize(stored.progress->dailyGoal());
}
BENCHMARK(BM_ProgressStore_DailyGoalWarm_Stored)->Unit(benchmark::kMicrosecond);

void BM_ProgressStore_DailyGoalWarm_Twin(benchmark::State &state)
{
    auto &library = progressBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(library.twinProgress->dailyGoal());
}
BENCHMARK(BM_ProgressStore_DailyGoalWarm_Twin)->Unit(benchmark::kMicrosecond);

void BM_ProgressStore_DayStreakWarm_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    const ProgressBenchStores stored(*container);
    const std::int64_t streak = stored.progress->dayStreak(progressBenchNow());
    if (streak < 80)
        state.SkipWithError("unexpected streak");
    for (auto _ : state)
        benchmark::DoNotOptimize(stored.progress->dayStreak(progressBenchNow()));
}
BENCHMARK(BM_ProgressStore_DayStreakWarm_Stored)->Unit(benchmark::kMicrosecond);

void BM_ProgressStore_DayStreakWarm_Twin(benchmark::State &state)
{
    auto &library = progressBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(library.twinProgress->dayStreak(progressBenchNow()));
}
BENCHMARK(BM_ProgressStore_DayStreakWarm_Twin)->Unit(benchmark::kMicrosecond);

// The per-day table built from nothing: what a fresh refresh's first figure costs.
void BM_ProgressStore_DailyGoalCold_Stored(benchmark::State &state)
{
    progressBenchLibrary();
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stored(*container);
        benchmark::DoNotOptimize(stored.progress->dailyGoal());
    }
}
BENCHMARK(BM_ProgressStore_DailyGoalCold_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

// ---- One 60-card page deep into a mastery list, after the cursor of the row at 50,000 (mastered) or 10,000
// (learning and new).

qsizetype progressBenchOffset(MasteryLevel level)
{
    // The small library's learning list is too short for a page after its hundredth row.
    if (level != MasteryLevel::mastered)
        return tavrel::bench::benchSmall() ? 20 : 10'000;
    return tavrel::bench::benchSize(50'000);
}

// The cursor after the level's first rows, as paging there would leave it.
std::optional<MasteryListCursor> progressBenchCursor(const ProgressRepository &progress, MasteryLevel level)
{
    return progress.masteryList(level, progressBenchOffset(level), std::nullopt).last;
}

void BM_ProgressStore_MasteryPage_Stored(benchmark::State &state)
{
    const auto level = static_cast<MasteryLevel>(state.range(0));
    progressBenchLibrary();
    auto container = progressBenchContainer();
    const ProgressBenchStores stored(*container);
    const std::optional<MasteryListCursor> after = progressBenchCursor(*stored.progress, level);
    if (stored.progress->masteryList(level, progressBenchPage, after).entries.size() != progressBenchPage)
        state.SkipWithError("short page");
    for (auto _ : state)
        benchmark::DoNotOptimize(stored.progress->masteryList(level, progressBenchPage, after));
}
BENCHMARK(BM_ProgressStore_MasteryPage_Stored)
    ->Arg(int(MasteryLevel::mastered))
    ->Arg(int(MasteryLevel::learning))
    ->Arg(int(MasteryLevel::new_))
    ->Unit(benchmark::kMillisecond);

void BM_ProgressStore_MasteryPage_Twin(benchmark::State &state)
{
    const auto level = static_cast<MasteryLevel>(state.range(0));
    auto &library = progressBenchLibrary();
    const std::optional<MasteryListCursor> after = progressBenchCursor(*library.twinProgress, level);
    if (library.twinProgress->masteryList(level, progressBenchPage, after).entries.size() != progressBenchPage)
        state.SkipWithError("short page");
    for (auto _ : state)
        benchmark::DoNotOptimize(library.twinProgress->masteryList(level, progressBenchPage, after));
}
BENCHMARK(BM_ProgressStore_MasteryPage_Twin)
    ->Arg(int(MasteryLevel::mastered))
    ->Arg(int(MasteryLevel::learning))
    ->Arg(int(MasteryLevel::new_))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(3));

} // namespace
