/*
 * Exercises the use cases that log a finished study session and change the daily goal, and the
 * store that keeps a session to resume. The fixture shares one fixed clock and one in-memory
 * repository with the use cases, so a test acts through execute() and then reads the repository
 * and the callback counter. The order under test is write first, callback after: a write that
 * throws must reach the caller and leave the counter as it was. Failures come from a write hook or
 * from a wrapper repository.
 */
#include "Progress/StudyActivity.h"

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Study/ResumableSessionStore.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>

using namespace tavrel;

namespace {

class ActivityGoalTest : public ::testing::Test {
protected:
    // It is 18:00 UTC and the repository's calendar is UTC too, so two minutes ago is still today
    // and one day ago is yesterday. The clock and the repository below are built from this value,
    // so it has to be declared before them.
    QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(18, 0), Qt::UTC);
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(now);
    std::shared_ptr<InMemoryProgressRepository> progress = std::make_shared<InMemoryProgressRepository>(
        std::make_shared<InMemoryDeckRepository>(), clock, LocalProgressCalendar(QTimeZone::utc()));
    int callbacks = 0;
};

TEST_F(ActivityGoalTest, AFinishedSessionAddsOneReviewedEntryAndCallsBack)
{
    struct Case {
        std::int64_t reviewed;
        const char *title;
    };
    // The count 1 takes the singular "card"; the other counts take the plural.
    const Case cases[] = {{1, "Reviewed 1 card"}, {2, "Reviewed 2 cards"}, {12, "Reviewed 12 cards"}};
    const RecordStudyActivityUseCase record{progress, clock, [this] { ++callbacks; }};
    int expectedCallbacks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Moving the clock gives each entry its own later time, so recentActivity(1) can return
        // the entry just written and the date check can tell it from the one before.
        clock->advance(60);
        record.execute(QStringLiteral("Spanish"), c.reviewed);
        EXPECT_EQ(callbacks, ++expectedCallbacks);
        // value(0) gives a default event when the list is empty, so a missing entry shows up as
        // failed comparisons and not as an out-of-range access.
        const ActivityEvent event = progress->recentActivity(1).value(0);
        EXPECT_EQ(event.title, QString::fromLatin1(c.title));
        EXPECT_EQ(event.kind, ActivityEvent::Kind::reviewed);
        EXPECT_EQ(event.detail, "Spanish");
        EXPECT_EQ(event.count, c.reviewed);
        EXPECT_EQ(event.date, clock->now());
        EXPECT_FALSE(event.id.isNull());
    }
    EXPECT_EQ(progress->storedActivity().size(), 3);

    // Nothing reviewed: no entry, no callback.
    for (std::int64_t none : {0, -3}) {
        record.execute(QStringLiteral("Spanish"), none);
        EXPECT_EQ(progress->storedActivity().size(), 3);
        EXPECT_EQ(callbacks, 3);
    }

    // Without a callback it still records.
    clock->advance(60);
    RecordStudyActivityUseCase(progress, clock).execute(QString(), 1);
    EXPECT_EQ(progress->storedActivity().size(), 4);
    // The earlier entries have the detail "Spanish", so an empty one in first place also shows
    // that the newest entry comes first.
    EXPECT_EQ(progress->storedActivity().first().detail, QString());
}

TEST_F(ActivityGoalTest, TheGoalTargetIsClampedStoredAndReadBackWithTodaysReviews)
{
    struct Case {
        std::int64_t wanted;
        std::int64_t stored;
    };
    // Targets are held within 1 to 500, both ends included: 0 and -5 become 1, 500 stays, and 501
    // becomes 500.
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {40, 40}, {500, 500}, {501, 500}, {10000, 500}};
    progress->recordReview(now.addSecs(-120), 3);
    // Yesterday's nine reviews must stay out of the goal: the completed count is 3, not 12.
    progress->recordReview(now.addDays(-1), 9);
    const UpdateDailyGoalUseCase update{progress, [this] { ++callbacks; }};
    int expectedCallbacks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        const DailyGoal goal = update.execute(c.wanted);
        EXPECT_EQ(goal, (DailyGoal{c.stored, 3}));
        EXPECT_EQ(progress->storedDailyGoalTarget(), c.stored);
        EXPECT_EQ(callbacks, ++expectedCallbacks);
    }
}

TEST_F(ActivityGoalTest, TheReturnedGoalIsReadAfterTheSaveWhateverCompletedWasSent)
{
    // A repository whose save itself records a review: the result must show it.
    progress->setWriteHook([this](QStringView operation) {
        if (operation == u"setDailyGoalTarget")
            progress->recordReview(clock->now());
    });
    // The hook adds one review during the save, so a completed count read before the save would
    // give 0 instead of 1.
    EXPECT_EQ(UpdateDailyGoalUseCase(progress).execute(30), (DailyGoal{30, 1}));
}

TEST_F(ActivityGoalTest, AFailedSaveReachesTheCallerAndLeavesTheTargetAndCallbackAlone)
{
    const UpdateDailyGoalUseCase update{progress, [this] { ++callbacks; }};
    update.execute(60);
    // This hook throws for whatever operation it is told of, so it also serves the activity write
    // further down; reading the goal still works with it in place.
    progress->setWriteHook([](QStringView) { throw std::runtime_error("disk full"); });
    EXPECT_THROW(update.execute(80), std::runtime_error);
    EXPECT_EQ(progress->storedDailyGoalTarget(), 60);
    EXPECT_EQ(progress->dailyGoal().target, 60);
    // The one call comes from the successful save of 60; the failed save of 80 added none.
    EXPECT_EQ(callbacks, 1);

    // An activity write that fails reaches the caller too, with nothing kept and no callback.
    EXPECT_THROW(RecordStudyActivityUseCase(progress, clock, [this] { ++callbacks; }).execute("Deck", 2),
                 std::runtime_error);
    EXPECT_TRUE(progress->storedActivity().isEmpty());
    EXPECT_EQ(callbacks, 1);
}

// A progress store whose activity writes fail as a stored one reports it: rolled back, then thrown.
class RefusingActivityRepository final : public ProgressRepository {
public:
    // The wrapped repository stays shared with the test, which can look into it after the failure.
    explicit RefusingActivityRepository(std::shared_ptr<ProgressRepository> inner) : m_inner(std::move(inner)) {}
    [[nodiscard]] DailyGoal dailyGoal() const override { return m_inner->dailyGoal(); }
    [[nodiscard]] std::int64_t dayStreak(const QDateTime &asOf) const override { return m_inner->dayStreak(asOf); }
    [[nodiscard]] QList<ActivityEvent> recentActivity(qsizetype limit) const override
    {
        return m_inner->recentActivity(limit);
    }
    // Throws without passing the event on, so the wrapped repository keeps no trace of it. The
    // other members forward to it unchanged.
    void recordActivity(const ActivityEvent &) override { throw std::runtime_error("disk full"); }
    [[nodiscard]] std::int64_t reviewCount(const QDateTime &on) const override { return m_inner->reviewCount(on); }
    void setDailyGoalTarget(const DailyGoal &goal) override { m_inner->setDailyGoalTarget(goal); }
    [[nodiscard]] ProgressStats stats() const override { return m_inner->stats(); }
    [[nodiscard]] std::int64_t totalReviewCount() const override { return m_inner->totalReviewCount(); }
    [[nodiscard]] QList<std::int64_t> weeklyReviewCounts() const override { return m_inner->weeklyReviewCounts(); }
    [[nodiscard]] QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const override
    {
        return m_inner->reviewCounts(from, to);
    }
    [[nodiscard]] QList<Flashcard> unmasteredCards(qsizetype limit) const override
    {
        return m_inner->unmasteredCards(limit);
    }
    [[nodiscard]] MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                              const std::optional<MasteryListCursor> &after) const override
    {
        return m_inner->masteryList(level, limit, after);
    }

private:
    std::shared_ptr<ProgressRepository> m_inner;
};

TEST_F(ActivityGoalTest, AFailedActivityWriteReachesTheCallerWithoutCallback)
{
    const RecordStudyActivityUseCase record{std::make_shared<RefusingActivityRepository>(progress), clock,
                                            [this] { ++callbacks; }};
    EXPECT_THROW(record.execute(QStringLiteral("Deck"), 2), std::runtime_error);
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(progress->storedActivity().isEmpty());
}

TEST(InMemoryResumableSessionStore, KeepsOneSessionAndHandsOutCopies)
{
    ResumableSession first;
    first.deckId = QUuid::createUuid();
    first.cardIds = {QUuid::createUuid(), QUuid::createUuid()};
    first.completedCount = 1;
    // The two sessions differ in the deck alone, so the comparisons below depend on deckId being
    // part of equality.
    ResumableSession second = first;
    second.deckId = QUuid::createUuid();

    InMemoryResumableSessionStore empty;
    EXPECT_EQ(empty.load(), std::nullopt);

    InMemoryResumableSessionStore store(first);
    EXPECT_EQ(store.load(), first);
    store.save(second);
    store.save(first);
    // Three saves in a row leave the last one, with nothing of the earlier ones kept.
    store.save(second);
    EXPECT_EQ(store.load(), second);

    std::optional<ResumableSession> loaded = store.load();
    // Changing the loaded session must not reach the store, which is why load() is compared with
    // the untouched second session afterwards.
    loaded->completedCount = 2;
    loaded->cardIds.clear();
    EXPECT_EQ(store.load(), second);

    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    // Clearing an already empty store is allowed and leaves it empty.
    store.clear();
    EXPECT_EQ(store.current, std::nullopt);
}

} // namespace
