#include "App/AppContainerProgress.h"

#include "App/OffMainReads.h"
#include "App/PoolFanOut.h"
#include "Foundation/DateProvider.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ModelContext.h"
#include "Progress/ProgressSnapshot.h"
#include "Repositories/LocalDeckRepository.h"
#include "Stores/LocalProgressRepository.h"
#include "Stores/StoredDeckStudyPlanStore.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Stores/SurveySchedulingStates.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <functional>

namespace tavrel {

namespace {

// The retention at which the progress figures and the review screens classify cards.
constexpr double kProgressFiguresRetention = 0.9;

// Read-only stores over one pinned context, for one background run: no outbox, callback or fault
// point. The history store needs a learning outbox on its context; reads never touch it.
struct PinnedProgressFigureStores {
    PinnedProgressFigureStores(PinnedScope &scope, const std::shared_ptr<DateProvider> &clock, const QTimeZone &zone)
        : outbox(scope.context, scope.provider, identity, [clock] { return clock->now(); }, zone)
    {
        // Due counts at the load's instant, as the container's own repository counts them at its clock.
        LocalDeckRepository::Collaborators readOnly;
        readOnly.now = [clock] { return clock->now(); };
        auto decks = std::make_shared<LocalDeckRepository>(scope.context, scope.provider, std::move(readOnly));
        stores.decks = decks;
        stores.progress = std::make_shared<LocalProgressRepository>(decks, scope.context, clock,
                                                                    LocalProgressCalendar(zone), scope.provider);
        stores.history = std::make_shared<StoredLearningHistoryStore>(scope.context, scope.provider, outbox);
        stores.studyPlans = std::make_shared<StoredDeckStudyPlanStore>(scope.context, scope.provider);
    }

    InMemoryInstallationIdentity identity;
    StoredLearningOutbox outbox;
    ProgressFigureStores stores;
};

// Past this many, more threads made a 100,000-card survey slower, not faster: each brings a connection
// and engine buffers of its own.
constexpr int kSurveyHelpersAtMost = 7;

// The survey's decks shared with helper threads of the run's pool, each reading on a context of its
// own in the run's scope.
LoadProgressAnalyticsUseCase::SurveyFanOut pinnedSurveyFanOut(PinnedScope &scope)
{
    using Analytics = LoadProgressAnalyticsUseCase;
    const int helpers = std::clamp(QThread::idealThreadCount() - 1, 0, kSurveyHelpersAtMost);
    return [container = scope.container, &pool = scope.pool, scopeID = scope.provider.selectedScopeId(),
            helpers](qsizetype count, const Analytics::ReadSurveyStates &own, const Analytics::SurveyDeck &survey) {
        const PlacedJob ownJob = [&](qsizetype place) { survey(place, own); };
        const PlacedJobMaker makeHelper = [&]() -> PlacedJob {
            auto context = std::make_shared<store::ModelContext>(container->newReadOnlyContext());
            const Analytics::ReadSurveyStates read = [context, &scopeID](const QUuid &deckID) {
                return readSurveySchedulingStates(*context, scopeID, deckID);
            };
            return [read, &survey](qsizetype place) { survey(place, read); };
        };
        fanOutOnPool(pool, helpers, count, ownJob, makeHelper);
    };
}

// The progress snapshot over read-only stores on a context of their own, on whichever thread runs it.
struct PinnedSnapshotRead {
    std::optional<ProgressSnapshot> snapshot;
    std::exception_ptr failure;
};

PinnedSnapshotRead readProgressSnapshotAside(const std::shared_ptr<store::ModelContainer> &container,
                                             QThreadPool &pool, const LocalDataScope &dataScope,
                                             const CancellationToken &cancellation,
                                             const std::shared_ptr<DateProvider> &clock, const QTimeZone &zone)
{
    PinnedSnapshotRead read;
    try {
        LocalDataScopeProvider provider(dataScope);
        store::ModelContext context = container->newReadOnlyContext();
        PinnedScope scope{context, provider, cancellation, container, pool};
        const PinnedProgressFigureStores pinned(scope, clock, zone);
        read.snapshot = LoadProgressUseCase(pinned.stores.progress).execute();
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

ProgressLoad readProgressFiguresPinned(const std::shared_ptr<LearningEngine> &engine, const QDateTime &now,
                                       const QTimeZone &zone, PinnedScope &scope)
{
    // The instant the load was asked at, for every figure of the run.
    const auto clock = std::make_shared<FixedDateProvider>(now);
    // The snapshot is read on another thread of the pool while the analytics are computed here; when
    // no thread comes free first, the wait below reads it on this one.
    QFuture<PinnedSnapshotRead> snapshot =
        QtConcurrent::run(&scope.pool, &readProgressSnapshotAside, scope.container, std::ref(scope.pool),
                          scope.provider.currentScope(), scope.cancellation, clock, zone);
    const PinnedProgressFigureStores pinned(scope, clock, zone);
    LoadProgressAnalyticsUseCase analytics = progressAnalyticsOver(pinned.stores, engine, clock, zone);
    analytics.surveyFanOut = pinnedSurveyFanOut(scope);
    std::optional<ProgressAnalytics> figures;
    std::exception_ptr failure;
    try {
        figures = analytics.execute();
    } catch (...) {
        failure = std::current_exception();
    }
    snapshot.waitForFinished();
    PinnedSnapshotRead read = snapshot.result();
    if (read.failure)
        std::rethrow_exception(read.failure);
    if (failure)
        std::rethrow_exception(failure);
    return ProgressLoad{*std::move(read.snapshot), *std::move(figures)};
}

// Cancels the loads of a loader once the last copy of that loader is gone.
class ProgressLoaderLifetime {
public:
    ProgressLoaderLifetime() = default;
    ~ProgressLoaderLifetime() { m_token.cancel(); }
    ProgressLoaderLifetime(const ProgressLoaderLifetime &) = delete;
    ProgressLoaderLifetime &operator=(const ProgressLoaderLifetime &) = delete;

    [[nodiscard]] const CancellationToken &token() const { return m_token; }

private:
    CancellationToken m_token;
};

} // namespace

CardStatusClassifier cardStatusClassifierOver(std::shared_ptr<LearningEngine> engine)
{
    const ClassifyCardStatusUseCase classify(std::move(engine), kProgressFiguresRetention);
    return [classify](const QList<CardSchedulingState> &states, const QDateTime &now) {
        return classify.execute(states, now);
    };
}

LoadProgressAnalyticsUseCase::PlanQueue todayPlanQueueOver(const ProgressFigureStores &stores,
                                                           std::shared_ptr<LearningEngine> engine,
                                                           std::shared_ptr<DateProvider> clock)
{
    const BuildStudyPlanQueueUseCase planQueue(stores.studyPlans, stores.decks, std::move(engine), std::move(clock));
    return [planQueue](const QUuid &deck) { return planQueue.execute(deck); };
}

LoadProgressAnalyticsUseCase progressAnalyticsOver(const ProgressFigureStores &stores,
                                                   std::shared_ptr<LearningEngine> engine,
                                                   std::shared_ptr<DateProvider> clock, QTimeZone zone)
{
    const EvaluateDeckStudyPlanUseCase evaluate(stores.studyPlans, stores.decks, stores.progress, engine, clock);
    return LoadProgressAnalyticsUseCase(
        stores.decks, stores.progress, stores.history, cardStatusClassifierOver(engine), stores.studyPlans,
        todayPlanQueueOver(stores, engine, clock), [evaluate](const QUuid &deck) { return evaluate.pacing(deck); },
        clock, std::move(zone));
}

ProgressViewModel::Loader pinnedProgressLoader(PinnedScopeRunner &runner, std::shared_ptr<LearningEngine> engine,
                                               std::shared_ptr<DateProvider> clock)
{
    auto lifetime = std::make_shared<ProgressLoaderLifetime>();
    return [&runner, engine = std::move(engine), clock = std::move(clock), lifetime] {
        std::function<std::optional<ProgressLoad>(PinnedScope &)> read =
            [engine, now = clock->now(), zone = QTimeZone::systemTimeZone()](PinnedScope &scope) {
                return std::optional<ProgressLoad>(readProgressFiguresPinned(engine, now, zone, scope));
            };
        return offMainReadOrNothing(runner.performInPinnedScope(lifetime->token(), std::move(read)),
                                    "off-main progress figures read");
    };
}

} // namespace tavrel
