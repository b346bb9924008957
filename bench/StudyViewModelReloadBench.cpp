// The home, progress and profile view models' reloads over the stored stores at 100k cards in 100
// decks and 1M review events (the shared progress bench library), beside the same reloads over the
// in-memory twins holding the same library and history. Home and profile reload on the main thread's
// stores, kept for the run: once warm (nothing changed since the last reload) and once cold (stores
// and caches made afresh, as after a start or a scope change). The progress figures load on a fresh
// store context per reload, as the background loader does, and once on stores kept warm; the snapshot
// and the analytics are also measured alone on fresh stores, to show where the time goes.
//
// The progress reload as the application container wires it (the engine classifying the cards, the
// plans evaluated) is measured twice: with every read on the main thread over stores kept for the run,
// as the forms without a pinned scope do, and through the live container's background loader, each
// load in a pinned scope on read-only stores of its own. For the latter the time is until the figures
// are published, and the counter mainThreadMs is the main thread's own CPU time in that span: what the
// reload blocks it for. That load shares the decks between threads of the pool and reads the snapshot
// beside them, so its time depends on the cores it may use: run it unpinned, or on as many cores as
// the figure is for.
#include "App/AppContainerProgress.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Library/ProfileRepository.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "Progress/StudyActivity.h"
#include "ProgressAnalyticsBenchSetup.h"
#include "ProgressBenchStores.h"
#include "Stores/StoredDeckStudyPlanStore.h"
#include "Study/LocalPreferencesStore.h"
#include "Study/ResumableSessionStore.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProfileViewModel.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <ctime>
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
BENCHMARK(BM_StudyReload_HomeCold_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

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
BENCHMARK(BM_StudyReload_ProfileCold_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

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
BENCHMARK(BM_StudyReload_Progress_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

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
BENCHMARK(BM_StudyReload_ProgressWarm_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// Its two halves alone: the progress snapshot, and the analytics.
void BM_StudyReload_ProgressSnapshotOnly_Stored(benchmark::State &state)
{
    auto container = progressBenchContainer();
    for (auto _ : state) {
        const ProgressBenchStores stores(*container);
        benchmark::DoNotOptimize(LoadProgressUseCase(stores.progress).execute());
    }
}
BENCHMARK(BM_StudyReload_ProgressSnapshotOnly_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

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
BENCHMARK(BM_StudyReload_ProgressAnalyticsOnly_Stored)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// ---- Progress as the application container wires it: on the main thread, and in a pinned scope.

double reloadBenchMainThreadCpuSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

std::shared_ptr<LearningEngine> reloadBenchEngine()
{
    static const auto engine = std::make_shared<BridgedLearningEngine>();
    return engine;
}

// Every read on the main thread, over stores kept for the run.
void BM_StudyReload_ContainerProgress_MainThread(benchmark::State &state)
{
    auto container = progressBenchContainer();
    const ProgressBenchStores stores(*container);
    const auto clock = progressBenchLibrary().clock;
    ProgressViewModel progress(
        LoadProgressUseCase(stores.progress),
        progressAnalyticsOver({stores.decks, stores.progress, stores.history, std::make_shared<StoredDeckStudyPlanStore>(stores.context, stores.scope)},
                              reloadBenchEngine(), clock, progressBenchZone()),
        UpdateDailyGoalUseCase(stores.progress));
    for (auto _ : state)
        progress.reload();
    if (progress.analytics().mastery.masteredCount == 0)
        state.SkipWithError("unexpected analytics");
}
BENCHMARK(BM_StudyReload_ContainerProgress_MainThread)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

// Through the live container's background loader, each load on a pool thread in a fresh context.
void BM_StudyReload_ContainerProgress_Pinned(benchmark::State &state)
{
    auto container = progressBenchContainer();
    const ProgressBenchStores stores(*container);
    QThreadPool pool;
    const LocalDataScopeProvider selection(LocalDataScope::account(QStringLiteral("progress-bench")));
    PinnedScopeRunner runner(container, selection, pool);
    ProgressViewModel progress(LoadProgressUseCase(stores.progress), std::nullopt, UpdateDailyGoalUseCase(stores.progress),
                               nullptr, pinnedProgressLoader(runner, reloadBenchEngine(), progressBenchLibrary().clock));
    double mainThreadSeconds = 0;
    for (auto _ : state) {
        const double cpuBefore = reloadBenchMainThreadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        progress.reload();
        while (progress.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        mainThreadSeconds += reloadBenchMainThreadCpuSeconds() - cpuBefore;
    }
    if (progress.analytics().mastery.masteredCount == 0)
        state.SkipWithError("unexpected analytics");
    state.counters["mainThreadMs"] = benchmark::Counter(mainThreadSeconds * 1e3 / double(state.iterations()));
}
BENCHMARK(BM_StudyReload_ContainerProgress_Pinned)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

} // namespace
