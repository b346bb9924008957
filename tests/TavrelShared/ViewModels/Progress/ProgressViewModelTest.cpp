// The progress view model over the in-memory progress store, read on the spot or through a background
// loader whose loads end when the test says so.

#include "ProgressScreenFixture.h"
#include "SignalCounter.h"
#include "TestGate.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tavrel;
using tavrel::signal_testing::SignalCounter;

// Background loads that wait until finishLoads(); each then reads the figures as they are at that moment.
class HeldProgressLoads {
public:
    // Shares the store with the test, so a load can see reviews recorded after it was started.
    explicit HeldProgressLoads(std::shared_ptr<ProgressRepository> progress) : m_progress(std::move(progress)) {}

    [[nodiscard]] ProgressViewModel::Loader loader()
    {
        // The loader captures this object, which must therefore outlive the view models that may
        // still call it.
        return [this] { return load(); };
    }

    // Releases the waiting loads, then runs the event loop so their results reach the view model
    // before the test looks. A load started in response waits for the next call, which lets a test
    // check the state between two loads.
    void finishLoads()
    {
        m_gate.open();
        QCoreApplication::processEvents();
    }

    // Counts loads as they begin, before they wait, so a test can see a load that has not ended
    // yet.
    int started = 0;
    bool answersNothing = false;
    bool fails = false;

private:
    QCoro::Task<std::optional<ProgressLoad>> load()
    {
        ++started;
        // Nothing is read before this point. The two flags and the store are looked at only after
        // the release, so a test may change them while the load is waiting.
        co_await m_gate.next();
        if (fails)
            throw std::runtime_error("store unavailable");
        if (answersNothing)
            co_return std::nullopt;
        ProgressLoad load{LoadProgressUseCase(m_progress).execute(), ProgressAnalytics::empty()};
        // Puts the goal's completed count into the analytics too, so a test can tell that snapshot
        // and analytics both came from the same load.
        load.analytics.today.reviewedToday = load.snapshot.dailyGoal.completed;
        co_return load;
    }

    std::shared_ptr<ProgressRepository> m_progress;
    testing_support::TestGate m_gate;
};

class ProgressViewModelTest : public ::testing::Test, protected tavrel::testing::ProgressScreenFixture {
protected:
    // Declared before the view model that takes its loader, and so destroyed after it.
    HeldProgressLoads loads{progress};
    ProgressViewModel figures{LoadProgressUseCase(progress), std::nullopt, updateDailyGoal(), &notifier,
                              loads.loader()};
};

TEST_F(ProgressViewModelTest, AForcedCallDuringTheFirstLoadCountsAsUnforced)
{
    SignalCounter loaded(&figures, &ProgressViewModel::hasLoadedProgressChanged);
    figures.reload();
    // No figures exist yet and the load under way will bring the first ones, so forcing asks for
    // nothing more.
    figures.refreshProgress(true, true);
    EXPECT_FALSE(figures.isReloadPending());
    loads.finishLoads();
    EXPECT_EQ(loads.started, 1);
    EXPECT_TRUE(figures.hasLoadedProgress());
    EXPECT_EQ(loaded.count(), 1);

    // Once loaded, a forced call during a load asks again: that load's figures are dropped.
    figures.reload();
    figures.refreshProgress(true, true);
    EXPECT_TRUE(figures.isReloadPending());
    // Recorded in the store without a notice, so the pending reload comes from the forced call
    // alone.
    progress->recordReview(storeClock->now());
    loads.finishLoads();
    // The first load, the second one whose figures were dropped, and the pending one that started
    // when the second ended.
    EXPECT_EQ(loads.started, 3);
    loads.finishLoads();
    EXPECT_FALSE(figures.isLoading());
    EXPECT_EQ(figures.snapshot().dailyGoal.completed, 1);
    EXPECT_EQ(figures.analytics().today.reviewedToday, 1);
}

TEST_F(ProgressViewModelTest, AChangeDuringTheFirstLoadDropsItsFiguresAndLoadsAgain)
{
    SignalCounter snapshots(&figures, &ProgressViewModel::snapshotChanged);
    figures.reload();
    // Unlike a forced call, a change makes even the first load's figures out of date, so another
    // load is due.
    recordReviewAndNotify();
    EXPECT_TRUE(figures.isReloadPending());
    loads.finishLoads();
    EXPECT_EQ(loads.started, 2);
    EXPECT_FALSE(figures.hasLoadedProgress());
    // The dropped figures never reach the snapshot, not even for a moment.
    EXPECT_EQ(snapshots.count(), 0);

    loads.finishLoads();
    EXPECT_TRUE(figures.hasLoadedProgress());
    EXPECT_EQ(figures.snapshot().dailyGoal.completed, 1);
    EXPECT_EQ(snapshots.count(), 1);
}

TEST_F(ProgressViewModelTest, OffScreenOnlyRecordsAndAPendingReloadWaitsForTheScreen)
{
    figures.reload();
    loads.finishLoads();

    // A change off screen is only recorded.
    figures.refreshProgress(false, false);
    recordReviewAndNotify();
    EXPECT_EQ(loads.started, 1);
    EXPECT_TRUE(figures.gate().hasMissedChange);
    figures.refreshProgress(true, false);
    EXPECT_EQ(loads.started, 2);
    EXPECT_FALSE(figures.gate().hasMissedChange);

    // Asked again during that load, then off screen: the load's figures are dropped and the pending
    // reload waits until the figures are on screen again.
    recordReviewAndNotify();
    figures.refreshProgress(false, false);
    loads.finishLoads();
    EXPECT_EQ(loads.started, 2);
    EXPECT_TRUE(figures.isReloadPending());
    EXPECT_EQ(figures.snapshot().dailyGoal.completed, 0);

    // Neither forced nor preceded by a new change: the reload left pending is enough to start the
    // load.
    figures.refreshProgress(true, false);
    EXPECT_EQ(loads.started, 3);
    loads.finishLoads();
    // Both reviews arrive together, as the load that followed the first one was dropped.
    EXPECT_EQ(figures.snapshot().dailyGoal.completed, 2);
}

TEST_F(ProgressViewModelTest, TwoHoldsAndThreeChangesLoadOnce)
{
    figures.reload();
    loads.finishLoads();
    notifier.beginHold();
    notifier.beginHold();
    for (int i = 0; i < 3; ++i)
        recordReviewAndNotify();
    notifier.endHold();
    // One hold is left, so the three changes have not started a load yet.
    EXPECT_EQ(loads.started, 1);
    notifier.endHold();
    loads.finishLoads();
    EXPECT_EQ(loads.started, 2);
    EXPECT_EQ(figures.snapshot().dailyGoal.completed, 3);
}

TEST_F(ProgressViewModelTest, ALoadThatGivesNothingOrFailsPublishesNothing)
{
    figures.reload();
    loads.finishLoads();
    // No notice goes out, so the store is now one review ahead of the figures on show. A completed
    // count of 0 below then proves that an unsuccessful load changed nothing.
    progress->recordReview(storeClock->now());
    SignalCounter snapshots(&figures, &ProgressViewModel::snapshotChanged);

    // The first round ends its load with no value, the second with an exception.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        loads.answersNothing = !failing;
        loads.fails = failing;
        figures.reload();
        loads.finishLoads();
        // The loading state has to end on both paths, as the next round starts a new load with the
        // same view model.
        EXPECT_FALSE(figures.isLoading());
        EXPECT_EQ(snapshots.count(), 0);
        EXPECT_EQ(figures.snapshot().dailyGoal.completed, 0);
    }

    // An equal load publishes nothing either.
    loads.answersNothing = loads.fails = false;
    figures.reload();
    loads.finishLoads();
    // This first good load brings in the review recorded above; the next one finds the same
    // figures and leaves the count at 1.
    EXPECT_EQ(snapshots.count(), 1);
    figures.reload();
    loads.finishLoads();
    EXPECT_EQ(snapshots.count(), 1);
}

TEST_F(ProgressViewModelTest, ALoadOutlivingItsViewModelEndsUnseen)
{
    auto gone = std::make_unique<ProgressViewModel>(LoadProgressUseCase(progress), std::nullopt, updateDailyGoal(),
                                                    &notifier, loads.loader());
    gone->reload();
    // The load is still waiting when its view model goes away. Releasing it afterwards must
    // neither touch the destroyed object nor start another load.
    gone.reset();
    loads.finishLoads();
    EXPECT_EQ(loads.started, 1);
}

TEST_F(ProgressViewModelTest, WithoutALoaderFiguresAreReadOnTheSpot)
{
    // With the loader argument left out, reload() has its figures in place when it returns, so no
    // event loop has to run before the checks.
    ProgressViewModel onTheSpot(LoadProgressUseCase(progress), std::nullopt, updateDailyGoal(), &notifier);
    SignalCounter snapshots(&onTheSpot, &ProgressViewModel::snapshotChanged);
    SignalCounter analytics(&onTheSpot, &ProgressViewModel::analyticsChanged);
    onTheSpot.reload();
    EXPECT_TRUE(onTheSpot.hasLoadedProgress());
    EXPECT_EQ(onTheSpot.snapshot().weeklyReviewCounts.size(), 7);
    EXPECT_EQ(snapshots.count(), 1);
    EXPECT_EQ(analytics.count(), 0);

    onTheSpot.updateDailyGoal(900);
    // The clamped goal is visible straight after the save, again without any waiting.
    EXPECT_EQ(onTheSpot.snapshot().dailyGoal.target, 500);
    failGoalSaves();
    onTheSpot.updateDailyGoal(30);
    EXPECT_EQ(onTheSpot.persistenceErrorMessage(), QStringLiteral("The daily goal could not be saved. Please try again."));
    EXPECT_EQ(onTheSpot.snapshot().dailyGoal.target, 500);
}

TEST_F(ProgressViewModelTest, ASavedGoalStartsOneLoadWhoseFiguresArePublished)
{
    figures.reload();
    loads.finishLoads();
    ASSERT_EQ(loads.started, 1);

    SignalCounter snapshots(&figures, &ProgressViewModel::snapshotChanged);
    const QUuid refreshBefore = notifier.refreshID();
    figures.updateDailyGoal(60);
    // The save sends out a change notice too. If the view model took it as a request of its own,
    // the load just started would be dropped and a third one would follow.
    EXPECT_NE(notifier.refreshID(), refreshBefore);
    EXPECT_EQ(loads.started, 2);
    EXPECT_FALSE(figures.isReloadPending()) << "nothing asks to drop the one load";
    loads.finishLoads();
    EXPECT_EQ(loads.started, 2);
    EXPECT_EQ(figures.snapshot().dailyGoal.target, 60);
    EXPECT_EQ(snapshots.count(), 1);
}
