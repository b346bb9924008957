// The study plan sheet's view model over the in-memory library and plan store and the real engine.

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "TestValues.h"
#include "ViewModels/Study/StudyPlanViewModel.h"

#include <gtest/gtest.h>

#include "SignalCounter.h"

#include <functional>
#include <stdexcept>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

// Test helpers live outside an anonymous namespace: unity batches include this file, and GCC
// refuses fixtures of anonymous types there.

// The in-memory plan store, made to fail its writes on request.
class FlakyStudyPlanStore final : public DeckStudyPlanStore {
public:
    // Reads ignore failWrites, so the view model can still load and compare a plan while its
    // writes fail.
    [[nodiscard]] std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override
    {
        return plans.plan(scope);
    }
    [[nodiscard]] QList<DeckStudyPlan> allPlans() const override { return plans.allPlans(); }
    void save(const DeckStudyPlan &plan) override
    {
        // The throw comes before the inner store is touched, so a failed save leaves the stored
        // plan as it was; remove() keeps the same order.
        if (failWrites)
            throw std::runtime_error("disk full");
        plans.save(plan);
    }
    void remove(const StudyPlanScope &scope) override
    {
        if (failWrites)
            throw std::runtime_error("disk full");
        plans.remove(scope);
    }

    // Public, so that a test can look at what was really stored without going through the view
    // model.
    InMemoryDeckStudyPlanStore plans;
    bool failWrites = false;
};

// The real engine whose simulation can be made to fail.
class SimulationFailingEngine final : public LearningEngine {
public:
    QString engineVersion() const override { return real.engineVersion(); }
    LearningScheduleResult schedule(const SchedulerState &state, ReviewRating rating, const QDateTime &reviewedAt,
                                    const QString &timezoneID, double retention,
                                    const std::vector<double> &parameters) const override
    {
        return real.schedule(state, rating, reviewedAt, timezoneID, retention, parameters);
    }
    PlannedLearningSession planSession(const SessionPlan &plan, const std::vector<LearningSessionCandidate> &candidates,
                                       const QDateTime &now) const override
    {
        return real.planSession(plan, candidates, now);
    }
    LearningInteractionDecision decideInteraction(const LearningInteraction &interaction) const override
    {
        return real.decideInteraction(interaction);
    }
    RecoveredLearningSession recoverSession(const LearningSessionSnapshot &snapshot) const override
    {
        return real.recoverSession(snapshot);
    }
    StudyPlanSimulation simulateStudyPlan(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                          const QDateTime &now) const override
    {
        // Only the simulation consults the flag. The other calls keep answering from the real
        // engine, which confines a failure to the evaluation of the plan.
        if (failSimulation)
            throw std::runtime_error("engine unavailable");
        return real.simulateStudyPlan(plan, cards, now);
    }
    StudyPlanDay planStudyPlanDay(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                  const std::vector<DayCapacity> &capacities, const QDateTime &now) const override
    {
        return real.planStudyPlanDay(plan, cards, capacities, now);
    }
    std::vector<double> optimizeFSRS(const std::vector<FSRSOptimizationHistory> &histories) const override
    {
        return real.optimizeFSRS(histories);
    }
    CardStatus classifyState(const SchedulerState &state, const QDateTime &now, double retention,
                             const std::vector<double> &parameters) const override
    {
        return real.classifyState(state, now, retention, parameters);
    }

    BridgedLearningEngine real;
    bool failSimulation = false;
};

// Members are initialised in declaration order, and the clock and the library must stay above the
// members built from them. The ids are drawn anew for each test.
struct StudyPlanViewModelFixture : ::testing::Test {
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kReferenceNow);
    // The lambda holds its own copy of the shared pointer, so the library and the view model read
    // the same fixed time and the clock lives as long as the callback.
    std::shared_ptr<InMemoryDeckRepository> library =
        std::make_shared<InMemoryDeckRepository>([c = clock] { return c->now(); });
    std::shared_ptr<FlakyStudyPlanStore> store = std::make_shared<FlakyStudyPlanStore>();
    std::shared_ptr<SimulationFailingEngine> engine = std::make_shared<SimulationFailingEngine>();
    std::shared_ptr<InMemoryProgressRepository> progress = std::make_shared<InMemoryProgressRepository>(
        library, clock, LocalProgressCalendar(QTimeZone::utc()));
    QUuid folderID = QUuid::createUuid();
    QUuid deckID = QUuid::createUuid();

    void SetUp() override
    {
        Folder folder;
        folder.id = folderID;
        folder.name = QStringLiteral("Biology");
        library->createFolder(folder);
        // The deck is put into the folder created just before it and gets no cards, so the plans
        // in these tests are evaluated over an empty deck.
        library->createDeck(Deck::full(deckID, folderID, QStringLiteral("Cells"), QString(), QStringLiteral("book"),
                                       DeckAccent::green, SchedulerDescriptor::fsrs6(), std::nullopt, {}));
    }

    // The use cases share the fixture's store and engine objects, so failWrites or failSimulation
    // set later still reaches a finished view model. It is reloaded before it is returned; tests
    // therefore start from a loaded state.
    std::unique_ptr<StudyPlanViewModel> makeViewModel(StudyPlanTarget target)
    {
        StudyPlanViewModel::Dependencies deps;
        deps.store = store;
        deps.dateProvider = clock;
        deps.evaluate.emplace(store, library, progress, engine, clock);
        deps.buildQueue.emplace(store, library, engine, clock);
        deps.resolve.emplace(store, library);
        deps.currentTimeZoneID = [] { return QStringLiteral("Europe/Berlin"); };
        auto viewModel = std::make_unique<StudyPlanViewModel>(target, SchedulerDescriptor::fsrs6(), std::move(deps));
        viewModel->reload();
        return viewModel;
    }
};


TEST_F(StudyPlanViewModelFixture, CreatingAPlanSavesItWithTheDefaultsAndEvaluatesIt)
{
    auto viewModel = makeViewModel(StudyPlanTarget::deck(deckID, folderID));
    EXPECT_FALSE(viewModel->hasPlan());
    // The default exam date is derived from the injected clock, thirty days after the reference
    // time, and not from the system time.
    EXPECT_EQ(viewModel->defaultExamDate(), kReferenceNow.addDays(30));

    viewModel->createPlan(viewModel->defaultExamDate(), false);
    ASSERT_TRUE(viewModel->hasPlan());
    const DeckStudyPlan &plan = *viewModel->plan();
    EXPECT_EQ(plan.scope, StudyPlanScope::deck(deckID));
    EXPECT_EQ(plan.timezoneID, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(plan.maximumNewCardsPerDay, 20);
    EXPECT_EQ(plan.maximumReviewsPerDay, 200);
    EXPECT_DOUBLE_EQ(plan.targetRetention, 0.9);
    EXPECT_TRUE(viewModel->isPlanEnabled());
    EXPECT_FALSE(viewModel->isPlanFolderScoped());
    EXPECT_TRUE(viewModel->status().has_value());
    EXPECT_FALSE(viewModel->evaluationFailed());
    EXPECT_EQ(viewModel->daysRemaining(), viewModel->status()->simulation->daysRemaining);
    // Read from the inner store, which shows that the plan was written and not merely held by the
    // view model.
    EXPECT_EQ(store->plans.plan(StudyPlanScope::deck(deckID)), plan);
}

TEST_F(StudyPlanViewModelFixture, ADeckAskingForItsFolderGetsAFolderPlanThatGovernsIt)
{
    auto viewModel = makeViewModel(StudyPlanTarget::deck(deckID, folderID));
    viewModel->createPlan(kReferenceNow.addDays(10), true);
    ASSERT_TRUE(viewModel->hasPlan());
    // Two different questions: the plan covers the folder because the second argument of
    // createPlan() was true, while the view model's own target is still the deck.
    EXPECT_TRUE(viewModel->isPlanFolderScoped());
    EXPECT_FALSE(viewModel->isFolderScoped());

    viewModel->removePlan();
    EXPECT_FALSE(viewModel->hasPlan());
    // Removing through the deck's view model deletes the folder plan itself. An empty store also
    // rules out a leftover plan scoped to the deck.
    EXPECT_TRUE(store->plans.allPlans().isEmpty());
}

TEST_F(StudyPlanViewModelFixture, AFailedSaveKeepsThePlanAndSaysSo)
{
    auto viewModel = makeViewModel(StudyPlanTarget::folder(folderID));
    viewModel->createPlan(kReferenceNow.addDays(10));
    // This is a copy, since auto drops references, so the later comparisons are against the state
    // before the failed edits.
    const auto saved = viewModel->plan();
    ASSERT_TRUE(saved);

    store->failWrites = true;
    // Each way of changing the plan runs against the failing store. Because a failed edit must
    // leave the plan equal to the saved copy, every following edit starts from the same state. An
    // edit that changed its plan before saving would be caught here.
    for (const auto &edit : std::initializer_list<std::function<void()>>{
             [&] { viewModel->updateDailyLimits(5, 50); }, [&] { viewModel->setPlanEnabled(false); },
             [&] { viewModel->updateExamDate(kReferenceNow.addDays(40)); }, [&] { viewModel->removePlan(); }}) {
        edit();
        EXPECT_EQ(viewModel->plan(), saved);
        EXPECT_EQ(viewModel->persistenceErrorMessage(),
                  QStringLiteral("The study plan could not be saved. Please try again."));
    }

    store->failWrites = false;
    // The first edit of the failed series is repeated and now goes through: a successful save
    // applies the limits and also clears the old error message.
    viewModel->updateDailyLimits(5, 50);
    EXPECT_FALSE(viewModel->persistenceErrorMessage().has_value());
    EXPECT_EQ(viewModel->plan()->maximumNewCardsPerDay, 5);
    EXPECT_EQ(viewModel->plan()->maximumReviewsPerDay, 50);
}

TEST_F(StudyPlanViewModelFixture, EditsWithoutAPlanDoNothing)
{
    auto viewModel = makeViewModel(StudyPlanTarget::deck(deckID, folderID));
    // Connected after makeViewModel() has done its first reload, so the count covers only the
    // calls below.
    tavrel::signal_testing::SignalCounter changed(viewModel.get(), &StudyPlanViewModel::stateChanged);
    viewModel->updateDailyLimits(1, 1);
    viewModel->setPlanEnabled(true);
    viewModel->updateExamDate(kReferenceNow);
    // Reloading when there is still no plan changes nothing, so it must not announce a change
    // either.
    viewModel->reload();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(store->plans.allPlans().isEmpty());
}

TEST_F(StudyPlanViewModelFixture, AFailedEvaluationShowsThePlanWithoutFigures)
{
    auto viewModel = makeViewModel(StudyPlanTarget::deck(deckID, folderID));
    viewModel->createPlan(kReferenceNow.addDays(10));
    // The plan was evaluated successfully when it was created. The failing reload must drop those
    // figures, not go on showing them as current: the status becomes empty and the counts fall
    // back to zero.
    engine->failSimulation = true;
    viewModel->reload();
    EXPECT_TRUE(viewModel->hasPlan());
    EXPECT_TRUE(viewModel->evaluationFailed());
    EXPECT_FALSE(viewModel->status().has_value());
    EXPECT_EQ(viewModel->cardsAtRisk(), 0);
    EXPECT_EQ(viewModel->currentStreak(), 0);
    EXPECT_FALSE(viewModel->pacing().has_value());

    engine->failSimulation = false;
    // The failure is not sticky; the next reload that succeeds clears the flag and brings the
    // figures back.
    viewModel->reload();
    EXPECT_FALSE(viewModel->evaluationFailed());
    EXPECT_TRUE(viewModel->pacing().has_value());
}
