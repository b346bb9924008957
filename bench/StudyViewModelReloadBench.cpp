// The home, progress and profile view models' reloads over the stored stores at 100k cards in 100
// decks and 1M review events (the shared progress bench library), beside the same reloads over the
// in-memory twins holding the same library and history. Home and profile reload on the main thread's
// stores, kept for the run: once warm (nothing changed since the last reload) and once cold (stores
// and caches made afresh, as after a start or a scope change). The progress figures load on a fresh
// store context per reload, as the background loader does, and once on stores kept warm; the snapshot
// and the analytics are also measured alone on fresh stores, to show where the time goes.
#include "Library/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Library/LocalPreferencesStore.h"
#include "Library/ProfileRepository.h"
#include "Library/ResumableSessionStore.h"
#include "Progress/StudyActivity.h"
#include "ProgressAnalyticsBenchSetup.h"
#include "ProgressBenchStores.h"
#include "ViewModels/Study/HomeViewModel.h"
#include "ViewModels/Study/LocalProfileCoordinator.h"
#include "ViewModels/Study/ProfileViewModel.h"
#include "ViewModels/Study/ProgressViewModel.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::bench_support;

namespace {

std::unique_ptr<HomeViewModel> reloadBenchHome(std::shared_ptr<DeckRepository> decks,
                                               std::shared_ptr<ProgressRepository> progress)
{
    return std::make_unique<HomeViewModel>(
        LoadHomeUseCase(std::move(decks), progress, std::make_shared<InMemoryResumableSessionStore>()),
        UpdateDailyGoalUseCase(progress), progressBenchLibrary().clock);
}

struct ReloadBenchProfile {
    explicit ReloadBenchProfile(std::shared_ptr<ProgressRepository> progress)
        : viewModel(LoadProfileStatsUseCase(std::make_shared<InMemoryProfileRepository>(), progress,
                                            progressBenchLibrary().clock),
                    UpdateDailyGoalUseCase(progress), &localProfile)
    {
    }

    LocalProfileCoordinator localProfile{std::make_shared<InMemoryLocalPreferencesStore>()};
    ProfileViewModel viewModel;
};

ProgressViewModel reloadBenchProgress(const ProgressBenchStores &stores)
{
    return ProgressViewModel(LoadProgressUseCase(stores.progress),
                             benchProgressAnalytics(stores.decks, stores.progress, stores.history,
                                                    progressBenchLibrary().clock, progressBenchZone()),
                             UpdateDailyGoalUseCase(stores.progress));
}

// ---- Home.

void BM_StudyReload_HomeWarm_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    const ProgressBenchStores stores(*container);
    const auto home = reloadBenchHome(stores.decks, stores.progress);
    home->reload();
    for (auto _ : state)
        home->reload();
    if (home->snapshot().recentDecks.isEmpty())
        state.SkipWithError("no decks");
}
BENCHMARK(BM_StudyReload_HomeWarm_Stored)->Unit(benchmark::kMillisecond);

void BM_StudyReload_HomeCold_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stores(*container);
        reloadBenchHome(stores.decks, stores.progress)->reload();
    }
}
BENCHMARK(BM_StudyReload_HomeCold_Stored)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StudyReload_Home_Twin(benchmark::State &state)
{
    auto &library = progressBenchLibrary();
    const auto home = reloadBenchHome(library.twinDecks, library.twinProgress);
    for (auto _ : state)
        home->reload();
}
BENCHMARK(BM_StudyReload_Home_Twin)->Unit(benchmark::kMillisecond);

// ---- Profile.

void BM_StudyReload_ProfileWarm_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    const ProgressBenchStores stores(*container);
    ReloadBenchProfile profile(stores.progress);
    profile.viewModel.reload();
    for (auto _ : state)
        profile.viewModel.reload();
    if (profile.viewModel.profile().totalCardsStudied == 0)
        state.SkipWithError("no reviews");
}
BENCHMARK(BM_StudyReload_ProfileWarm_Stored)->Unit(benchmark::kMillisecond);

void BM_StudyReload_ProfileCold_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stores(*container);
        ReloadBenchProfile(stores.progress).viewModel.reload();
    }
}
BENCHMARK(BM_StudyReload_ProfileCold_Stored)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StudyReload_Profile_Twin(benchmark::State &state)
{
    ReloadBenchProfile profile(progressBenchLibrary().twinProgress);
    for (auto _ : state)
        profile.viewModel.reload();
}
BENCHMARK(BM_StudyReload_Profile_Twin)->Unit(benchmark::kMillisecond);

// ---- Progress: each reload on a fresh context, as the background loader runs it.

void BM_StudyReload_Progress_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stores(*container);
        ProgressViewModel progress = reloadBenchProgress(stores);
        progress.reload();
        if (progress.analytics().mastery.masteredCount == 0)
            state.SkipWithError("unexpected analytics");
    }
}
BENCHMARK(BM_StudyReload_Progress_Stored)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same reload on stores kept between reloads (caches warm): what a background context kept for
// the run would give.
void BM_StudyReload_ProgressWarm_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    const ProgressBenchStores stores(*container);
    ProgressViewModel progress = reloadBenchProgress(stores);
    progress.reload();
    for (auto _ : state)
        progress.reload();
}
BENCHMARK(BM_StudyReload_ProgressWarm_Stored)->Unit(benchmark::kMillisecond)->Iterations(3);

// Its two halves alone: the progress snapshot, and the analytics.
void BM_StudyReload_ProgressSnapshotOnly_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stores(*container);
        benchmark::DoNotOptimize(LoadProgressUseCase(stores.progress).execute());
    }
}
BENCHMARK(BM_StudyReload_ProgressSnapshotOnly_Stored)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StudyReload_ProgressAnalyticsOnly_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stores(*container);
        benchmark::DoNotOptimize(benchProgressAnalytics(stores.decks, stores.progress, stores.history,
                                                        progressBenchLibrary().clock, progressBenchZone())
                                     .execute());
    }
}
BENCHMARK(BM_StudyReload_ProgressAnalyticsOnly_Stored)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
