#include "Progress/StudyActivity.h"

#include "Library/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/ResumableSessionStore.h"
#include "Progress/InMemoryProgressRepository.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>

using namespace tavrel;

namespace {

class ActivityGoalTest : public ::testing::Test {
protected:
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
    const Case cases[] = {{1, "Reviewed 1 card"}, {2, "Reviewed 2 cards"}, {12, "Reviewed 12 cards"}};
    const RecordStudyActivityUseCase record{progress, clock, [this] { ++callbacks; }};
    int expectedCallbacks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        clock->advance(60);
        record.execute(QStringLiteral("Spanish"), c.reviewed);
        EXPECT_EQ(callbacks, ++expectedCallbacks);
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
    EXPECT_EQ(progress->storedActivity().first().detail, QString());
}

TEST_F(ActivityGoalTest, TheGoalTargetIsClampedStoredAndReadBackWithTodaysReviews)
{
    struct Case {
        std::int64_t wanted;
        std::int64_t stored;
    };
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {40, 40}, {500, 500}, {501, 500}, {10000, 500}};
    progress->recordReview(now.addSecs(-120), 3);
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
    EXPECT_EQ(UpdateDailyGoalUseCase(progress).execute(30), (DailyGoal{30, 1}));
}

TEST_F(ActivityGoalTest, AFailedSaveReachesTheCallerAndLeavesTheTargetAndCallbackAlone)
{
    const UpdateDailyGoalUseCase update{progress, [this] { ++callbacks; }};
    update.execute(60);
    progress->setWriteHook([](QStringView) { throw std::runtime_error("disk full"); });
    EXPECT_THROW(update.execute(80), std::runtime_error);
    EXPECT_EQ(progress->storedDailyGoalTarget(), 60);
    EXPECT_EQ(progress->dailyGoal().target, 60);
    EXPECT_EQ(callbacks, 1);

    // An activity write that fails is dropped without a word, as the store does.
    EXPECT_NO_THROW(RecordStudyActivityUseCase(progress, clock).execute("Deck", 2));
    EXPECT_TRUE(progress->storedActivity().isEmpty());
}

TEST(InMemoryResumableSessionStore, KeepsOneSessionAndHandsOutCopies)
{
    ResumableSession first;
    first.deckId = QUuid::createUuid();
    first.cardIds = {QUuid::createUuid(), QUuid::createUuid()};
    first.completedCount = 1;
    ResumableSession second = first;
    second.deckId = QUuid::createUuid();

    InMemoryResumableSessionStore empty;
    EXPECT_EQ(empty.load(), std::nullopt);

    InMemoryResumableSessionStore store(first);
    EXPECT_EQ(store.load(), first);
    store.save(second);
    store.save(first);
    store.save(second);
    EXPECT_EQ(store.load(), second);

    std::optional<ResumableSession> loaded = store.load();
    loaded->completedCount = 2;
    loaded->cardIds.clear();
    EXPECT_EQ(store.load(), second);

    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    store.clear();
    EXPECT_EQ(store.current, std::nullopt);
}

} // namespace
