// Study-plan queues and evaluations against the real learning engine through the bridge.

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/ProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/StudyPlanEvaluation.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// The trailing Z in the texts used here makes the result UTC. Text that does not parse gives an
// invalid date-time, not an error.
QDateTime instant(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Stands in for stored progress. Only the streak carries a telling value, 2, which the evaluation
// must pass on; the other reads give empty or zero results and writes are dropped.
class FixedStreak final : public ProgressRepository {
public:
    DailyGoal dailyGoal() const override { return {}; }
    std::int64_t dayStreak(const QDateTime &) const override { return 2; }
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

class StudyPlanEngineTest : public ::testing::Test {
protected:
    // The repository, the queue and the evaluation all share this clock, so one setNow() moves the
    // day for each of them. It is declared first because the members below are built from it.
    std::shared_ptr<FixedDateProvider> clock =
        std::make_shared<FixedDateProvider>(instant("2026-03-14T10:00:00.000Z")); // a Saturday
    // The lambda asks the clock at each call, so the repository follows later changes of the time.
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    std::shared_ptr<InMemoryDeckStudyPlanStore> store = std::make_shared<InMemoryDeckStudyPlanStore>();
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    BuildStudyPlanQueueUseCase queue{store, repository, engine, clock};
    EvaluateDeckStudyPlanUseCase evaluate{store, repository, std::make_shared<FixedStreak>(), engine, clock};
    Deck deck;

    void SetUp() override
    {
        deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Anatomy"), QString(),
                          QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        // The deck is stored before the cards that refer to its id.
        repository->createDeck(deck);
        // Twelve cards without any review: they supply the new introductions in the queue and the
        // total that the simulation reports.
        for (int i = 0; i < 12; ++i) {
            Flashcard card = Flashcard::make(QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {},
                                             std::nullopt, CardType::basic, CardContentDocument{});
            repository->createFlashcard(card);
        }
    }

    // Rest days are numbered from Monday as 0 to Sunday as 6. Days are meant in Berlin time; at
    // 10:00 UTC in mid-March it is 11:00 there, so the expected local dates match the UTC dates.
    DeckStudyPlan savePlan(const QDateTime &exam, std::set<std::int64_t> restDays)
    {
        DeckStudyPlan plan(StudyPlanScope::deck(deck.id));
        plan.id = QUuid::createUuid();
        plan.examDate = exam;
        plan.timezoneID = QStringLiteral("Europe/Berlin");
        plan.restDays = std::move(restDays);
        store->save(plan);
        return plan;
    }
};

TEST_F(StudyPlanEngineTest, ASundayRestDayStoredAsSixRestsOnSunday)
{
    savePlan(instant("2026-04-10T08:00:00.000Z"), {6}); // Sunday, numbered from Monday 0

    const auto saturday = queue.execute(deck.id);
    ASSERT_TRUE(saturday);
    EXPECT_EQ(saturday->localDate, "2026-03-14");
    EXPECT_FALSE(saturday->items.empty());

    // Only the clock moves; the saved plan stays the same for all three days.
    clock->setNow(instant("2026-03-15T10:00:00.000Z"));
    const auto sunday = queue.execute(deck.id);
    // A rest day still returns a queue with its date, only without items. That differs from a
    // passed exam, which returns no queue at all.
    ASSERT_TRUE(sunday);
    EXPECT_EQ(sunday->localDate, "2026-03-15");
    EXPECT_TRUE(sunday->items.empty()) << "a rest day takes no study";

    clock->setNow(instant("2026-03-16T10:00:00.000Z"));
    const auto monday = queue.execute(deck.id);
    ASSERT_TRUE(monday);
    EXPECT_FALSE(monday->items.empty());
    // No card has been reviewed in the meantime, so nothing but first introductions can be due.
    for (const StudyPlanItem &item : monday->items)
        EXPECT_EQ(item.reason, StudyPlanItemReason::newIntroduction);

    const auto status = evaluate.execute(deck.id);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->simulation);
    // This is the fixed value from FixedStreak, not something computed from reviews.
    EXPECT_EQ(status->currentStreak, 2);
    EXPECT_FALSE(status->isExamPassed);
    // Building queues on three days used up no cards: all twelve from SetUp still count as new.
    EXPECT_EQ(status->simulation->totalNewCards, 12);
}

TEST_F(StudyPlanEngineTest, AnExamInTheYear9999StillPlansTodayAndIsNotSimulated)
{
    // Days 5 and 6 are Saturday and Sunday, and the clock starts on a Saturday, so today's queue
    // exists but is empty.
    savePlan(instant("9999-12-31T08:00:00.000Z"), {5, 6});
    const auto day = queue.execute(deck.id);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->localDate, "2026-03-14");
    EXPECT_TRUE(day->items.empty()); // Saturday rests

    const auto status = evaluate.execute(deck.id);
    ASSERT_TRUE(status);
    // The evaluation itself succeeds; only its optional simulation is left out for an exam this
    // far away.
    EXPECT_FALSE(status->simulation);
    EXPECT_FALSE(status->isExamPassed);
}

TEST_F(StudyPlanEngineTest, APassedExamAsksNothing)
{
    // The exam lies one day before the clock's current date.
    savePlan(instant("2026-03-13T08:00:00.000Z"), {});
    const auto before = BridgedLearningEngine::requestCount();
    // No queue at all, as opposed to the empty one of a rest day.
    EXPECT_FALSE(queue.execute(deck.id));
    const auto status = evaluate.execute(deck.id);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isExamPassed);
    // Taken after both calls, so neither the queue nor the evaluation sent the engine a request.
    EXPECT_EQ(BridgedLearningEngine::requestCount(), before);
}

} // namespace
