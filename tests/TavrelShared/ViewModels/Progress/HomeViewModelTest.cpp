// The home dashboard's view model over the in-memory library and progress store.

#include "ProgressScreenFixture.h"
#include "SignalCounter.h"
#include "Study/ResumableSessionStore.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/ProgressScreenRules.h"

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::signal_testing::SignalCounter;

// Outside an anonymous namespace: unity batches include this file, and GCC refuses fixtures of
// anonymous types there.
class HomeViewModelTest : public ::testing::Test, protected tavrel::testing::ProgressScreenFixture {
protected:
    HomeViewModel home{LoadHomeUseCase(decks, progress, std::make_shared<InMemoryResumableSessionStore>()),
                       updateDailyGoal(), screenClock, &notifier};

    [[nodiscard]] int reloads() const { return screenClock->reads; }
};

TEST_F(HomeViewModelTest, AnEqualReloadPublishesNothing)
{
    SignalCounter published(&home, &HomeViewModel::snapshotChanged);
    home.reload();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(home.snapshot().dailyGoal.target, ProgressRepository::defaultDailyGoalTarget);

    home.reload();
    EXPECT_EQ(reloads(), 2);
    EXPECT_EQ(published.count(), 1);

    progress->recordReview(storeClock->now());
    home.reload();
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(home.snapshot().dailyGoal.completed, 1);
}

TEST_F(HomeViewModelTest, TwoHoldsAndThreeChangesReloadOnceAtTheLastEnd)
{
    home.reload();
    const int before = reloads();
    notifier.beginHold();
    notifier.beginHold();
    for (int i = 0; i < 3; ++i)
        recordReviewAndNotify();
    notifier.endHold();
    EXPECT_EQ(reloads(), before);

    notifier.endHold();
    EXPECT_EQ(reloads(), before + 1);
    EXPECT_EQ(home.snapshot().dailyGoal.completed, 3);
}

TEST_F(HomeViewModelTest, OffScreenOnlyRecordsAndReloadsOnceWhenShownAgain)
{
    home.reload();
    home.refreshProgress(false, true);
    recordReviewAndNotify();
    recordReviewAndNotify();
    EXPECT_EQ(reloads(), 1);
    EXPECT_TRUE(home.gate().hasMissedChange);

    home.refreshProgress(true, false);
    EXPECT_EQ(reloads(), 2);
    EXPECT_EQ(home.snapshot().dailyGoal.completed, 2);
    EXPECT_FALSE(home.gate().hasMissedChange);

    // Nothing missed and not forced: nothing to do; forced: a reload.
    home.refreshProgress(true, false);
    EXPECT_EQ(reloads(), 2);
    home.refreshProgress(true, true);
    EXPECT_EQ(reloads(), 3);

    // On screen a change reloads at once.
    recordReviewAndNotify();
    EXPECT_EQ(reloads(), 4);
}

TEST_F(HomeViewModelTest, ANewGoalIsClampedAndAFailedSaveKeepsTheSnapshot)
{
    home.reload();
    home.updateDailyGoal(900);
    EXPECT_EQ(progress->storedDailyGoalTarget(), 500);
    EXPECT_EQ(home.snapshot().dailyGoal.target, 500);
    EXPECT_EQ(home.persistenceErrorMessage(), std::nullopt);

    failGoalSaves();
    SignalCounter published(&home, &HomeViewModel::snapshotChanged);
    home.updateDailyGoal(20);
    EXPECT_EQ(home.persistenceErrorMessage(), dailyGoalSaveFailureMessage);
    EXPECT_EQ(home.snapshot().dailyGoal.target, 500);
    EXPECT_EQ(progress->storedDailyGoalTarget(), 500);
    EXPECT_EQ(published.count(), 0);

    healGoalSaves();
    home.updateDailyGoal(20);
    EXPECT_EQ(home.persistenceErrorMessage(), std::nullopt);
    EXPECT_EQ(home.snapshot().dailyGoal.target, 20);
}

TEST_F(HomeViewModelTest, ASavedGoalReloadsTheSaverOnceAndOtherScreensThroughTheNotice)
{
    // Another screen over the same stores, with a clock of its own so its reloads count apart.
    const auto otherClock = std::make_shared<tavrel::testing::CountingDateProvider>(tavrel::testing::kReferenceNow);
    HomeViewModel other{LoadHomeUseCase(decks, progress, std::make_shared<InMemoryResumableSessionStore>()),
                        updateDailyGoal(), otherClock, &notifier};
    home.reload();
    other.reload();
    const QUuid refreshBefore = notifier.refreshID();

    home.updateDailyGoal(35);
    EXPECT_NE(notifier.refreshID(), refreshBefore) << "the save is a change of progress data";
    EXPECT_EQ(reloads(), 2) << "the save's own notice does not reload the saver a second time";
    EXPECT_EQ(home.snapshot().dailyGoal.target, 35);
    EXPECT_EQ(otherClock->reads, 2);
    EXPECT_EQ(other.snapshot().dailyGoal.target, 35);

    // Off screen the other one only records the change; a failed save reports none.
    other.refreshProgress(false, false);
    home.updateDailyGoal(40);
    EXPECT_EQ(reloads(), 3);
    EXPECT_TRUE(other.gate().hasMissedChange);
    EXPECT_FALSE(home.gate().hasMissedChange);
    failGoalSaves();
    home.updateDailyGoal(50);
    EXPECT_EQ(reloads(), 3);

    // Changes reported outside a save still reload the screen that saved before.
    recordReviewAndNotify();
    EXPECT_EQ(reloads(), 4);
}
