/*
 * Checks how a plan becomes one day's queue: the use case finds the governing plan, lists a
 * capacity for each day up to the exam, sends both with the cards to the engine and narrows the
 * answer to the deck asked for. The scripted engine records each request and answers by a fixed
 * rule, so a test can work out the same answer again and compare. When no plan governs, the exam
 * day has passed or the engine fails, the queue is simply absent. Capacities, card conversion and
 * time zones also have tests of their own.
 */
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"

#include "Library/LibraryFixtures.h"
#include "Study/UseCases/PlanTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Answers from the request by rule: one item per card, in order, and fixed figures that all
// differ, so one lost or swapped on the way back shows up. Without capacities the date stays
// empty, since front() must not be called on an empty list.
StudyPlanDay dayOf(const ScriptedEngine::PlanDayCall &call)
{
    StudyPlanDay day;
    day.localDate = call.capacities.empty() ? QString() : call.capacities.front().localDate;
    for (const StudyPlanCard &card : call.cards)
        day.items.push_back({card.memoryUnitID, card.isNew ? StudyPlanItemReason::newIntroduction
                                                           : StudyPlanItemReason::due});
    day.plannedNewQuota = 7;
    day.selectedNewCount = 3;
    day.unscheduledNew = 2;
    day.currentCoverage = 0.25;
    day.projectedCoverage = 0.75;
    day.atRiskCount = 4;
    day.requiredDailyWorkload = 12;
    day.introductionDeadline = QStringLiteral("2026-04-01");
    return day;
}

class PlanQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([] { return kNow; });
    std::shared_ptr<InMemoryDeckStudyPlanStore> store = std::make_shared<InMemoryDeckStudyPlanStore>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kNow);
    // Takes the objects declared above, so it has to come after them. Tests change plans and
    // scripts through the same pointers.
    BuildStudyPlanQueueUseCase useCase{store, repository, engine, clock};

    void SetUp() override { engine->onPlanDay = dayOf; }

    Folder addFolder(const char *name, std::optional<QUuid> parent = std::nullopt)
    {
        Folder f = folder(QString::fromLatin1(name), parent);
        repository->createFolder(f);
        return f;
    }
    Deck addDeck(const char *title, std::optional<QUuid> folderID, QList<Flashcard> cards)
    {
        Deck d = deck(QString::fromLatin1(title), folderID, std::move(cards));
        repository->createDeck(d);
        for (const Flashcard &c : d.cards)
            repository->createFlashcard(c);
        return d;
    }
};

// Both ends count, so Friday to Tuesday gives five entries, and a rest day stays in the list at
// 0.0 instead of being skipped. A single day gives one entry, and an end before the start gives
// none.
TEST(DayCapacities, OneEntryPerDayWithRestDaysAtZero)
{
    // Friday 2026-03-13 to Tuesday 2026-03-17, resting on Saturday and Sunday.
    const auto capacities = BuildStudyPlanQueueUseCase::dayCapacities({2026, 3, 13}, {2026, 3, 17},
                                                                      {Weekday::saturday, Weekday::sunday});
    const std::vector<DayCapacity> expected{{"2026-03-13", 1.0}, {"2026-03-14", 0.0}, {"2026-03-15", 0.0},
                                            {"2026-03-16", 1.0}, {"2026-03-17", 1.0}};
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(BuildStudyPlanQueueUseCase::dayCapacities({2026, 3, 13}, {2026, 3, 13}, {}),
              (std::vector<DayCapacity>{{"2026-03-13", 1.0}}));
    EXPECT_TRUE(BuildStudyPlanQueueUseCase::dayCapacities({2026, 3, 13}, {2026, 3, 12}, {}).empty());
}

TEST(DayCapacities, AFarExamIsListedOnlyUpToTheHorizon)
{
    const auto capacities = BuildStudyPlanQueueUseCase::dayCapacities({2026, 3, 10}, LocalDate::distantFuture(),
                                                                      {Weekday::sunday});
    ASSERT_EQ(capacities.size(), static_cast<std::size_t>(studyPlanHorizonDays));
    EXPECT_EQ(capacities.front().localDate, "2026-03-10");
    // The first day counts towards the horizon, hence the minus one: 10 March 2026 to 9 March
    // 2036, both included, is 3653 days, with leap days in 2028, 2032 and 2036.
    const LocalDate lastDay = LocalDate{2026, 3, 10}.adding(studyPlanHorizonDays - 1);
    EXPECT_EQ(lastDay, (LocalDate{2036, 3, 9}));
    EXPECT_EQ(capacities.back().localDate, lastDay.isoString());
    // An exam exactly on the last listed day is listed whole.
    EXPECT_EQ(BuildStudyPlanQueueUseCase::dayCapacities({2026, 3, 10}, lastDay, {}).size(),
              static_cast<std::size_t>(studyPlanHorizonDays));
}

// The state and the new flag come from different fields. The second card has a scheduler state
// last reviewed yesterday but untouched legacy fields, so it is sent with that state and still
// counts as new.
TEST(StudyPlanCardConversion, LegacyStateWhenNoSchedulerStateAndNewByTheLegacyFields)
{
    const QUuid deckID = QUuid::createUuid();
    Flashcard legacy = basicCard(deckID, reviewed(5, kNow.addDays(2)));
    const StudyPlanCard fromLegacy = studyPlanCard(legacy);
    EXPECT_EQ(fromLegacy.memoryUnitID, legacy.memoryUnitID);
    EXPECT_EQ(fromLegacy.state, SchedulerState::legacySM2(legacy.reviewState));
    EXPECT_FALSE(fromLegacy.isNew);

    Flashcard migrated = basicCard(deckID);
    SchedulerState fsrs;
    fsrs.scheduler = SchedulerDescriptor::fsrs6();
    fsrs.lastReviewedAt = kNow.addDays(-1);
    migrated.schedulerState = fsrs;
    const StudyPlanCard fromScheduler = studyPlanCard(migrated);
    EXPECT_EQ(fromScheduler.state, fsrs);
    EXPECT_TRUE(fromScheduler.isNew);
}

TEST_F(PlanQueueTest, ADeckPlanSendsItsCardsAndCapacitiesAndReturnsTheDay)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({}), basicCard({}, reviewed(3, kNow))});
    DeckStudyPlan plan = planFor(StudyPlanScope::deck(d.id), instant("2026-03-16T12:00:00.000Z"));
    plan.restDays = {6}; // Sunday, stored Monday 0 to Sunday 6
    store->save(plan);

    const auto day = useCase.execute(d.id);
    ASSERT_TRUE(day);
    ASSERT_EQ(engine->planDayCalls.size(), 1u);
    // A reference into the engine's list, usable here because no further call is recorded or
    // cleared while it is in use.
    const auto &call = engine->planDayCalls[0];
    EXPECT_EQ(call.plan, plan);
    EXPECT_EQ(call.now, kNow);
    EXPECT_EQ(call.cards, (std::vector<StudyPlanCard>{studyPlanCard(d.cards[0]), studyPlanCard(d.cards[1])}));
    // The list runs from today through the exam day, 10 to 16 March, and the 15th is the Sunday
    // that rest day 6 sets to zero.
    const std::vector<DayCapacity> expected{{"2026-03-10", 1.0}, {"2026-03-11", 1.0}, {"2026-03-12", 1.0},
                                            {"2026-03-13", 1.0}, {"2026-03-14", 1.0}, {"2026-03-15", 0.0},
                                            {"2026-03-16", 1.0}};
    EXPECT_EQ(call.capacities, expected);
    EXPECT_EQ(*day, dayOf(call));
}

// Today and the exam day are both taken in the plan's zone. The clock stands on 10 March in UTC
// but already on 11 March in Tokyo, nine hours ahead, so an exam at 12:00 UTC on the 10th has
// passed in one zone and is today in the other.
TEST_F(PlanQueueTest, ExamDaysAreJudgedInThePlansZone)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    // Later today in Tokyo (Wednesday 19:00 there): one day planned.
    store->save(planFor(StudyPlanScope::deck(d.id), instant("2026-03-11T10:00:00.000Z"), "Asia/Tokyo"));
    ASSERT_TRUE(useCase.execute(d.id));
    EXPECT_EQ(engine->planDayCalls.back().capacities, (std::vector<DayCapacity>{{"2026-03-11", 1.0}}));

    // Tuesday 21:00 in Tokyo is yesterday there, though still today in UTC: no queue, no request.
    engine->planDayCalls.clear();
    store->save(planFor(StudyPlanScope::deck(d.id), instant("2026-03-10T12:00:00.000Z"), "Asia/Tokyo"));
    EXPECT_FALSE(useCase.execute(d.id));
    EXPECT_TRUE(engine->planDayCalls.empty());

    // The same exam in UTC is today.
    store->save(planFor(StudyPlanScope::deck(d.id), instant("2026-03-10T12:00:00.000Z"), "UTC"));
    EXPECT_TRUE(useCase.execute(d.id));
}

// The folder's plan governs, so the engine plans all four cards of both decks, and only afterwards
// are the items cut down to the two of the deck asked for. The counts and coverage still describe
// the whole folder.
TEST_F(PlanQueueTest, AFolderPlanNarrowsItemsToTheDeckButKeepsTheFolderFigures)
{
    const Folder f = addFolder("Folder");
    const Deck mine = addDeck("Mine", f.id, {basicCard({}), basicCard({})});
    const Deck other = addDeck("Other", f.id, {basicCard({}), basicCard({})});
    store->save(planFor(StudyPlanScope::folder(f.id), kNow.addDays(20)));

    const auto day = useCase.execute(mine.id);
    ASSERT_TRUE(day);
    ASSERT_EQ(engine->planDayCalls.size(), 1u);
    EXPECT_EQ(engine->planDayCalls[0].cards.size(), 4u);
    const StudyPlanDay whole = dayOf(engine->planDayCalls[0]);
    ASSERT_EQ(day->items.size(), 2u);
    for (const StudyPlanItem &item : day->items)
        EXPECT_TRUE(item.memoryUnitID == mine.cards[0].memoryUnitID || item.memoryUnitID == mine.cards[1].memoryUnitID);
    // With the full item list put back, a difference from whole can only lie in the other fields.
    StudyPlanDay figures = *day;
    figures.items = whole.items;
    EXPECT_EQ(figures, whole);

    // A deck id that is not among the given decks leaves the day unchanged instead of emptying it.
    EXPECT_EQ(BuildStudyPlanQueueUseCase::itemsForDeck(whole, QUuid::createUuid(), {mine, other}), whole);
}

// An engine failure is swallowed here, and the caller gets the same empty result as without a
// plan. The one recorded call belongs to the second attempt: with no plan the engine is not asked.
TEST_F(PlanQueueTest, NoQueueWithoutAGoverningPlanOrWhenTheEngineFails)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    EXPECT_FALSE(useCase.execute(d.id));
    store->save(planFor(StudyPlanScope::deck(d.id), kNow.addDays(3)));
    engine->onPlanDay = [](const ScriptedEngine::PlanDayCall &) -> StudyPlanDay {
        throw std::runtime_error("engine down");
    };
    EXPECT_FALSE(useCase.execute(d.id));
    EXPECT_EQ(engine->planDayCalls.size(), 1u);
}

// executeForScope() looks at the given folder alone. Inner does not inherit the plan of Outer,
// though that plan covers its deck, and a disabled plan of its own counts as none.
TEST_F(PlanQueueTest, AFolderQueueUsesOnlyTheFoldersOwnEnabledPlan)
{
    const Folder outer = addFolder("Outer");
    const Folder inner = addFolder("Inner", outer.id);
    addDeck("Deck", inner.id, {basicCard({})});
    store->save(planFor(StudyPlanScope::folder(outer.id), kNow.addDays(5)));
    EXPECT_FALSE(useCase.executeForScope(inner.id));
    store->save(planFor(StudyPlanScope::folder(inner.id), kNow.addDays(5), "UTC", false));
    EXPECT_FALSE(useCase.executeForScope(inner.id));
    EXPECT_TRUE(engine->planDayCalls.empty());

    ASSERT_TRUE(useCase.executeForScope(outer.id));
    EXPECT_EQ(engine->planDayCalls.back().cards.size(), 1u);

    // A plan whose folder is gone is still planned, with no cards.
    const QUuid gone = QUuid::createUuid();
    store->save(planFor(StudyPlanScope::folder(gone), kNow.addDays(5)));
    EXPECT_TRUE(useCase.executeForScope(gone));
    EXPECT_TRUE(engine->planDayCalls.back().cards.empty());
}

// An exam past the horizon still gets a queue, whereas evaluation leaves out the simulation for
// one. Only the list of capacities is cut, so it does not run through thousands of years of days.
TEST_F(PlanQueueTest, AnExamCenturiesAwayKeepsTheRequestBounded)
{
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    store->save(planFor(StudyPlanScope::deck(d.id), instant("9999-12-31T12:00:00.000Z")));
    ASSERT_TRUE(useCase.execute(d.id));
    EXPECT_EQ(engine->planDayCalls.back().capacities.size(), static_cast<std::size_t>(studyPlanHorizonDays));
}

// An unknown or empty zone is replaced only in the plan sent to the engine, and one message naming
// the replacement is logged. The stored plan keeps its own text. Tokyo shows that a known zone
// passes through without a message.
TEST_F(PlanQueueTest, APlanWithAnUnknownZoneIsSentInTheZoneItIsPlannedIn)
{
    engine->refusesUnknownZones = true;
    const Deck d = addDeck("Deck", std::nullopt, {basicCard({})});
    const QString systemZone = QString::fromUtf8(QTimeZone::systemTimeZone().id());
    struct Case {
        const char *stored;
        QString sent;
        bool logged;
    };
    const Case cases[] = {
        {"Asia/Tokyo", QStringLiteral("Asia/Tokyo"), false},
        {"Nowhere/Atlantis", systemZone, true},
        {"", systemZone, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const DeckStudyPlan plan = planFor(StudyPlanScope::deck(d.id), kNow.addDays(20), c.stored);
        store->save(plan);
        const CapturedLog log;
        ASSERT_TRUE(useCase.execute(d.id));
        ASSERT_EQ(engine->planDayCalls.back().plan.timezoneID, c.sent);
        DeckStudyPlan sentAsStored = engine->planDayCalls.back().plan;
        sentAsStored.timezoneID = plan.timezoneID;
        EXPECT_EQ(sentAsStored, plan); // nothing else changes
        EXPECT_EQ(store->plan(plan.scope), plan);
        const QStringList messages = log.messages("study.plan.queue");
        ASSERT_EQ(messages.size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(messages[0].contains(systemZone));
        }
    }
}

// An empty name is treated like an unknown one: both give the system's zone.
TEST(StudyPlanTimeZone, AnUnknownNameFallsBackToTheSystemZone)
{
    DeckStudyPlan plan;
    plan.timezoneID = QStringLiteral("Asia/Tokyo");
    EXPECT_EQ(studyPlanTimeZone(plan).id(), "Asia/Tokyo");
    plan.timezoneID = QStringLiteral("Nowhere/Atlantis");
    EXPECT_EQ(studyPlanTimeZone(plan), QTimeZone::systemTimeZone());
    plan.timezoneID.clear();
    EXPECT_EQ(studyPlanTimeZone(plan), QTimeZone::systemTimeZone());
}

} // namespace
