#include "App/AppContainerProgress.h"

#include "App/OffMainReads.h"
#include "Library/DateProvider.h"
#include "Progress/ProgressSnapshot.h"
#include "Repositories/LocalDeckRepository.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContext.h"
#include "Stores/LocalProgressRepository.h"
#include "Stores/StoredDeckStudyPlanStore.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"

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

ProgressLoad readProgressFiguresPinned(const std::shared_ptr<LearningEngine> &engine, const QDateTime &now,
                                       const QTimeZone &zone, PinnedScope &scope)
{
    // The instant the load was asked at, for every figure of the run.
    const auto clock = std::make_shared<FixedDateProvider>(now);
    const PinnedProgressFigureStores pinned(scope, clock, zone);
    const LoadProgressAnalyticsUseCase analytics = progressAnalyticsOver(pinned.stores, engine, clock, zone);
    return loadProgressFigures(LoadProgressUseCase(pinned.stores.progress), &analytics);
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
