// The application container's start over a library of 100,000 cards and 1,000,000 review events that
// is already at the current schema (goal: under 500 ms): the store container with its repair, legacy
// pass and scope provider, every store on the main context, the media store's index, and the start-up
// move of earlier study settings. Its raw baseline in the same run opens the store file alone.

#include "App/AppContainer.h"
#include "ProgressBenchLibrary.h"
#include "Study/PomodoroStore.h"
#include "Stores/UserDefaults.h"
#include "BenchScale.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::bench_support;

namespace {

class AppStartSilentChime final : public PomodoroChime {
public:
    void play(PomodoroPhase) override {}
};

// A copy of the large library whose registry makes its scope the settled, selected one, so the legacy
// pass opens it as it is.
struct AppStartLibrary {
    QTemporaryDir dir;
    QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    QString mediaFolder = dir.filePath(QStringLiteral("Media"));
    QString userDefaultsFile = dir.filePath(QStringLiteral("defaults.json"));

    AppStartLibrary()
    {
        copySettledProgressBenchLibrary(storeFile);
    }

    [[nodiscard]] AppContainer::Environment environment() const
    {
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = userDefaultsFile] { return UserDefaults::open(path); };
        environment.makeChime = [] { return std::make_shared<AppStartSilentChime>(); };
        return environment;
    }
};

AppStartLibrary &appStartLibrary()
{
    static AppStartLibrary library;
    return library;
}

void BM_AppStart_Container_100kCards_1MReviews(benchmark::State &state)
{
    const AppStartLibrary &library = appStartLibrary();
    for (auto _ : state) {
        auto container = std::make_unique<AppContainer>(library.storeFile, library.mediaFolder, std::nullopt,
                                                        std::nullopt, nullptr, library.environment());
        state.PauseTiming();
        if (container->deckRepository()->allDeckMetadata().size() != progressBenchDecks)
            state.SkipWithError("the library's scope was not selected");
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppStart_Container_100kCards_1MReviews)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

// The raw baseline: the store file opened at the current schema, nothing else.
void BM_AppStart_StoreOpenOnly_100kCards_1MReviews(benchmark::State &state)
{
    const AppStartLibrary &library = appStartLibrary();
    for (auto _ : state) {
        auto container = store::ModelContainer::open(store::StoreLocation::file(library.storeFile),
                                                     progressBenchSchema(), nullptr, progressBenchOptions());
        benchmark::DoNotOptimize(container);
    }
}
BENCHMARK(BM_AppStart_StoreOpenOnly_100kCards_1MReviews)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(5));

} // namespace
