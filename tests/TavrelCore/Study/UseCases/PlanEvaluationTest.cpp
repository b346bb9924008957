/*
 * Checks how a stored study plan is evaluated into a status, and how plans are saved, loaded and
 * deleted. The fixture wires in-memory stores, a fixed clock and a scripted engine into one use
 * case; a test adds decks and a plan, runs the use case, then reads both the status and the calls
 * the engine recorded. A status needs the deck in the repository as well as its plan in the store.
 * The load, save and delete tests work on a store alone.
 */
#include "Study/UseCases/StudyPlanEvaluation.h"

#include "Library/LibraryFixtures.h"
#include "Progress/ProgressRepository.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/PlanTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Answers a fixed streak and counts how often it was asked.
class StreakOnlyProgress final : public ProgressRepository {
public:
    mutable int streakReads = 0;
    std::int64_t streak = 6;

    DailyGoal dailyGoal() const override { return {}; }
    std::int64_t dayStreak(const QDateTime &) const override
    {
        ++streakReads;
        return streak;
    }
    QList<ActivityEvent> recentActivity(qsizetype) const override { return {}; }
    void recordActivity(const ActivityEvent &) override {}
    std::int64_t reviewCount(const QDateTime &) const override { return 0; }
    void setDailyGoalTarget(const DailyGoal &) override {}
    ProgressStats stats() const override { return {}; }
    std::int64_t totalReviewCount() const override { return 0; }
    QList<std::int64_t> weeklyReviewCounts() const override { return {}; }
    QList<std::int64_t> reviewCounts(const QDateTime &, const QDateTime &) const override { return {}; }
    QList<Flashcard> unmasteredCards(qsizetype) const override { return {}; }
    MasteryListPage masteryList(MasteryLevel, qsizetype, const std::optional<MasteryListCursor> &) const override
    {
        return {};
    }
};

// Reads work and writes throw. Since save() cannot succeed, a starting plan has to be put in
// through inner, which is also where plan() looks.
class FailingSaveStore final : public DeckStudyPlanStore {
public:
    InMemoryDeckStudyPlanStore inner;
    std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override { return inner.plan(scope); }
    QList<DeckStudyPlan> allPlans() const override { return inner.allPlans(); }
    void save(const DeckStudyPlan &) override { throw std::runtime_error("disk full"); }
    void remove(const StudyPlanScope &) override { throw std::runtime_error("disk full"); }
};

// The pacing is behind whatever the cards are, so a result that came from here can be recognised.
// totalNewCards counts the whole list, reviewed cards included: the four cards of the folder test
// give 4.
StudyPlanSimulation simulationOf(const ScriptedEngine::SimulateCall &call)
{
    StudyPlanSimulation simulation;
    simulation.pacing = StudyPlanPacing::behind;
    simulation.totalNewCards = static_cast<std::int64_t>(call.cards.size());
    return simulation;
}

class PlanEvaluationTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([] { return kNow; });
    std::shared_ptr<InMemoryDeckStudyPlanStore> store = std::make_shared<InMemoryDeckStudyPlanStore>();
    std::shared_ptr<StreakOnlyProgress> progress = std::make_shared<StreakOnlyProgress>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kNow);
    // Declared last because members are initialised in declaration order and this one is built
    // from the pointers above. It shares those objects with the test, so a later change to a plan
    // or script takes effect.
    EvaluateDeckStudyPlanUseCase evaluate{store, repository, progress, engine, clock};

    void SetUp() override { engine->onSimulate = simulationOf; }

    Deck addDeck(const char *title, std::optional<QUuid> folderID, QList<Flashcard> cards)
    {
        Deck d = deck(QString::fromLatin1(title), folderID, std::move(cards));
        repository->createDeck(d);
        // Reads d.cards because the cards argument has been moved from.
        for (const Flashcard &c : d.cards)
            repository->createFlashcard(c);
        return d;
    }
};

// A status comes back in every case. Only the simulation is left out, when the plan is disabled,
// the exam day has passed or the exam lies beyond the horizon. isExamPassed does not depend on the
// plan being enabled: the disabled plan with an exam three days ago counts as passed.
TEST_F(PlanEvaluationTest, StatusesByPlanStateAndExamDay)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    struct Case {
        const char *name;
        DeckStudyPlan plan;
        bool simulated;
        bool examPassed;
    };
    // The rows share one deck scope, so saving a row replaces the plan of the row before. The 2100
    // exam is too far off to simulate and yet not passed, so both its flags are false.
    const Case cases[] = {
        {"disabled, future exam", planFor(StudyPlanScope::deck(d.id), kNow.addDays(30), "UTC", false), false, false},
        {"disabled, passed exam", planFor(StudyPlanScope::deck(d.id), kNow.addDays(-3), "UTC", false), false, true},
        // Tuesday 21:00 in Tokyo: yesterday there.
        {"exam yesterday in the plan's zone", planFor(StudyPlanScope::deck(d.id), instant("2026-03-10T12:00:00.000Z"),
                                                      "Asia/Tokyo"),
         false, true},
        {"exam today", planFor(StudyPlanScope::deck(d.id), instant("2026-03-10T23:59:00.000Z")), true, false},
        {"future exam", planFor(StudyPlanScope::deck(d.id), kNow.addDays(40)), true, false},
        {"exam beyond the planning horizon", planFor(StudyPlanScope::deck(d.id), instant("2100-01-01T00:00:00.000Z")),
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded calls pile up across cases; without this the count below would include earlier
        // simulations.
        engine->simulateCalls.clear();
        store->save(c.plan);
        const auto status = evaluate.execute(d.id);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->plan, c.plan);
        EXPECT_EQ(status->currentStreak, 6);
        EXPECT_EQ(status->isExamPassed, c.examPassed);
        EXPECT_EQ(status->simulation.has_value(), c.simulated);
        EXPECT_EQ(engine->simulateCalls.size(), c.simulated ? 1u : 0u);
        if (c.simulated) {
            EXPECT_EQ(engine->simulateCalls[0].plan, c.plan);
            EXPECT_EQ(engine->simulateCalls[0].now, kNow);
        }
    }
}

// Neither an unknown zone name nor an empty one stops the evaluation. The system's zone takes its
// place in the plan the engine receives, so both sides reckon days alike, and each evaluation logs
// one message.
TEST_F(PlanEvaluationTest, APlanWithAnUnknownZoneIsSimulatedInTheZoneItIsEvaluatedIn)
{
    engine->refusesUnknownZones = true;
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    const QString systemZone = QString::fromUtf8(QTimeZone::systemTimeZone().id());
    for (const char *stored : {"Nowhere/Atlantis", ""}) {
        SCOPED_TRACE(stored);
        // Twenty days ahead, the exam is still to come whatever zone the machine running the test
        // is set to.
        const DeckStudyPlan plan = planFor(StudyPlanScope::deck(d.id), kNow.addDays(20), stored);
        store->save(plan);
        const CapturedLog log;
        const auto status = evaluate.execute(d.id);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->simulation);
        EXPECT_EQ(status->plan, plan); // the status shows the plan as stored
        EXPECT_EQ(engine->simulateCalls.back().plan.timezoneID, systemZone);
        EXPECT_EQ(log.messages("study.plan.evaluation").size(), 1);
    }
}

// A folder plan makes one engine call with the cards of the whole subtree: two from A in the
// nested folder, one from B and one from C. Cards already reviewed are sent too, as C shows.
TEST_F(PlanEvaluationTest, AFolderPlanSimulatesEveryDeckInRepositoryOrder)
{
    Folder f = folder(QStringLiteral("Folder"));
    repository->createFolder(f);
    Folder sub = folder(QStringLiteral("Sub"), f.id);
    repository->createFolder(sub);
    const Deck a = addDeck("A", sub.id, {basicCard({}), basicCard({})});
    const Deck b = addDeck("B", f.id, {basicCard({})});
    const Deck c = addDeck("C", f.id, {basicCard({}, reviewed(4, kNow))});
    const DeckStudyPlan plan = planFor(StudyPlanScope::folder(f.id), kNow.addDays(10));
    store->save(plan);

    const auto status = evaluate.execute(StudyPlanScope::folder(f.id));
    ASSERT_TRUE(status);
    ASSERT_EQ(engine->simulateCalls.size(), 1u);
    std::vector<StudyPlanCard> expected;
    for (const Deck &d : {a, b, c}) {
        for (const Flashcard &card : d.cards)
            expected.push_back(studyPlanCard(card));
    }
    EXPECT_EQ(engine->simulateCalls[0].cards, expected);
    EXPECT_EQ(status->simulation->pacing, StudyPlanPacing::behind);

    // The deck scope of a deck governed only by the folder plan has no plan of its own.
    EXPECT_FALSE(evaluate.execute(a.id));
}

// A saved plan is not enough: once its deck is archived or deleted there is no status. The checks
// at the end show that evaluation stops before it reads the streak or calls the engine.
TEST_F(PlanEvaluationTest, AGoneDeckGivesNoStatusWithoutReadingStreakOrEngine)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    store->save(planFor(StudyPlanScope::deck(d.id), kNow.addDays(10)));
    repository->archiveDeck(d.id, kNow);
    EXPECT_FALSE(evaluate.execute(d.id));
    repository->deleteDeck(d.id);
    EXPECT_FALSE(evaluate.execute(d.id));
    EXPECT_FALSE(evaluate.execute(StudyPlanScope::folder(QUuid::createUuid())));
    EXPECT_EQ(progress->streakReads, 0);
    EXPECT_TRUE(engine->simulateCalls.empty());
}

// execute() lets the engine's exception through, while pacing() turns the same failure into an
// empty result, which its caller cannot tell from a missing plan.
TEST_F(PlanEvaluationTest, AnEngineFailureIsPassedOnUnchanged)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    store->save(planFor(StudyPlanScope::deck(d.id), kNow.addDays(10)));
    // A type of its own, because EXPECT_THROW matches as a catch clause does: an error rethrown as
    // a plain std::runtime_error would fail the test.
    struct EngineDown : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit onSimulate.
    engine->onSimulate = [](const ScriptedEngine::SimulateCall &) -> StudyPlanSimulation {
        throw EngineDown("engine down");
    };
    EXPECT_THROW((void)evaluate.execute(d.id), EngineDown);
    // The analytics' reading of the same plan: no pacing, no error.
    EXPECT_EQ(evaluate.pacing(d.id), std::nullopt);
}

TEST_F(PlanEvaluationTest, PacingComesFromTheDecksOwnSimulatedPlanOnly)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    EXPECT_EQ(evaluate.pacing(d.id), std::nullopt);
    store->save(planFor(StudyPlanScope::deck(d.id), kNow.addDays(10), "UTC", false));
    EXPECT_EQ(evaluate.pacing(d.id), std::nullopt);
    store->save(planFor(StudyPlanScope::deck(d.id), kNow.addDays(10)));
    EXPECT_EQ(evaluate.pacing(d.id), StudyPlanPacing::behind);
}

TEST_F(PlanEvaluationTest, LoadSaveAndDelete)
{
    const QUuid deckID = QUuid::createUuid();
    SaveDeckStudyPlanUseCase save{store};
    LoadDeckStudyPlanUseCase load{store};
    DeleteDeckStudyPlanUseCase remove{store};

    DeckStudyPlan plan = planFor(StudyPlanScope::deck(deckID), kNow.addDays(10), "UTC", false);
    plan.title = QStringLiteral("  Finals \n");
    // Saving normalises the plan: the title loses its surrounding white space and a retention of
    // 0.5 is raised to 0.7. execute() returns the plan as stored, which can differ from the one
    // passed in.
    plan.targetRetention = 0.5;
    const DeckStudyPlan saved = save.execute(plan);
    EXPECT_EQ(saved.title, QStringLiteral("Finals"));
    EXPECT_EQ(saved.targetRetention, 0.7);
    EXPECT_EQ(load.execute(deckID), saved); // disabled plans load too
    EXPECT_EQ(load.execute(StudyPlanScope::deck(deckID)), saved);

    // A title of nothing but spaces is stored as no title, not as an empty string.
    plan.title = QStringLiteral("   ");
    EXPECT_EQ(save.execute(plan).title, std::nullopt);
    EXPECT_EQ(load.execute(deckID)->title, std::nullopt);

    remove.execute(deckID);
    EXPECT_FALSE(load.execute(deckID));
    // Deleting again, or deleting a scope that has no plan, is not an error.
    EXPECT_NO_THROW(remove.execute(deckID));
    EXPECT_NO_THROW(remove.execute(StudyPlanScope::folder(QUuid::createUuid())));
}

// A failed write reaches the caller as an exception, and the plan stored earlier can still be
// read.
TEST_F(PlanEvaluationTest, StoreFailuresArePassedOnAndKeepThePreviousPlan)
{
    auto failing = std::make_shared<FailingSaveStore>();
    const DeckStudyPlan stored = planFor(StudyPlanScope::deck(QUuid::createUuid()), kNow.addDays(3));
    failing->inner.save(stored);
    DeckStudyPlan changed = stored;
    changed.targetRetention = 0.8;
    EXPECT_THROW((void)SaveDeckStudyPlanUseCase{failing}.execute(changed), std::runtime_error);
    EXPECT_EQ(failing->plan(stored.scope), stored);
    EXPECT_THROW(DeleteDeckStudyPlanUseCase{failing}.execute(stored.scope), std::runtime_error);
}

// b is set back to a before each further change, so one field alone has to make the two unequal.
// Equal values must hash alike, or QHash and QSet could not find them.
TEST(DeckStudyPlanStatusValue, EqualityAndHashCoverEveryField)
{
    const DeckStudyPlanStatus a{DeckStudyPlan(StudyPlanScope::deck(QUuid::createUuid())), StudyPlanSimulation{}, 3,
                                false};
    DeckStudyPlanStatus b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.simulation.reset();
    EXPECT_NE(a, b);
    b = a;
    b.currentStreak = 4;
    EXPECT_NE(a, b);
    b = a;
    b.isExamPassed = true;
    EXPECT_NE(a, b);
}

} // namespace
