// The lifecycle coordinator on virtual time with observers the test drives: rising edges only, the
// foreground refresh one whole interval after each start and stopped by a resignation, start and
// stop idempotent, and the standard configuration.

#include "Foundation/Clock.h"
#include "Sync/SyncLifecycleCoordinator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace tavrel {
namespace {

// Keeps the handler it is given and calls it on the caller's own stack, so a test can check the
// resulting triggers right after report() returns. The two counters show how often the coordinator
// really subscribed and unsubscribed.
class DrivenNetwork final : public NetworkAvailabilityObserving {
public:
    void start(std::function<void(bool)> handler) override
    {
        ++starts;
        this->handler = std::move(handler);
    }
    void stop() override
    {
        ++stops;
        // With the handler emptied, a report() after stop() falls through the test there; calling
        // an empty std::function would throw std::bad_function_call.
        handler = nullptr;
    }
    void report(bool usable) const
    {
        if (handler)
            handler(usable);
    }

    int starts = 0;
    int stops = 0;
    std::function<void(bool)> handler;
};

// The counterpart for application activity. Its two callbacks are set and cleared together, so
// after stop() neither activation nor resignation reaches the coordinator.
class DrivenActivity final : public ApplicationActivityObserving {
public:
    void start(std::function<void()> didBecomeActive, std::function<void()> willResignActive) override
    {
        ++starts;
        active = std::move(didBecomeActive);
        resign = std::move(willResignActive);
    }
    void stop() override
    {
        ++stops;
        active = nullptr;
        resign = nullptr;
    }
    void becomeActive() const
    {
        if (active)
            active();
    }
    void resignActive() const
    {
        if (resign)
            resign();
    }

    int starts = 0;
    int stops = 0;
    std::function<void()> active;
    std::function<void()> resign;
};

class SyncLifecycleCoordinatorTest : public ::testing::Test {
protected:
    // The coordinator goes first, while the clock and the trigger list its closures reach through
    // the fixture still exist. Settling afterwards lets work it left in the event queue run out
    // before the fixture is destroyed.
    void TearDown() override
    {
        coordinator.reset();
        settle();
    }

    // Makes a fixed number of passes over the event queue, because a task that wakes can post
    // further work. No real time is waited for.
    static void settle()
    {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    // Moves virtual time on a second at a time, letting each waking task run.
    void advanceSeconds(int seconds)
    {
        // Settling before the first step lets a loop that was just started get to its sleep before
        // virtual time moves on.
        settle();
        for (int second = 0; second < seconds; ++second) {
            clock->advance(std::chrono::seconds(1));
            settle();
        }
    }

    // Builds the coordinator on driven observers and keeps raw pointers to them, taken before
    // ownership moves away. Those pointers are valid just as long as the coordinator lives, so a
    // test must not use them after coordinator.reset().
    SyncLifecycleCoordinator &make(bool usesForegroundRefresh = true)
    {
        SyncLifecycleCoordinator::Dependencies dependencies;
        dependencies.trigger = [this](SyncTriggerReason reason) { triggers.push_back(reason); };
        dependencies.configuration = SyncTriggerConfiguration::standard();
        dependencies.configuration.usesForegroundRefresh = usesForegroundRefresh;
        auto ownedNetwork = std::make_unique<DrivenNetwork>();
        auto ownedActivity = std::make_unique<DrivenActivity>();
        network = ownedNetwork.get();
        activity = ownedActivity.get();
        dependencies.network = std::move(ownedNetwork);
        dependencies.activity = std::move(ownedActivity);
        // The coordinator counts in seconds as a double, the clock in milliseconds: 900.0 becomes
        // 900000 ms. Rounding keeps a product that lands just under a whole millisecond from
        // losing one.
        dependencies.sleep = [this](double seconds, CancellationToken cancellation) {
            return clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), std::move(cancellation));
        };
        coordinator = std::make_unique<SyncLifecycleCoordinator>(std::move(dependencies));
        return *coordinator;
    }

    [[nodiscard]] long count(SyncTriggerReason reason) const
    {
        return std::count(triggers.begin(), triggers.end(), reason);
    }

    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00Z"), Qt::ISODate), false);
    std::vector<SyncTriggerReason> triggers;
    DrivenNetwork *network = nullptr;
    DrivenActivity *activity = nullptr;
    // Declared last and therefore destroyed before the other members, whose addresses its closures
    // use.
    std::unique_ptr<SyncLifecycleCoordinator> coordinator;
};

TEST(SyncTriggerConfiguration, TheStandardValues)
{
    const SyncTriggerConfiguration standard = SyncTriggerConfiguration::standard();
    EXPECT_EQ(standard.foregroundRefreshInterval, 900);
    EXPECT_TRUE(standard.usesForegroundRefresh);
    EXPECT_EQ(standard.backgroundRefreshEarliestInterval, 1800);
    EXPECT_EQ(standard.backgroundRefreshIdentifier, QStringLiteral("rir.quelto.app.sync.refresh"));
}

TEST(RisingEdgeGate, AnswersTrueOnlyOnARise)
{
    RisingEdgeGate gate;
    EXPECT_TRUE(gate.raise());
    EXPECT_FALSE(gate.raise());
    gate.lower();
    // The gate is a level, not a counter: after two lower() calls a single raise() answers true
    // again.
    gate.lower();
    EXPECT_TRUE(gate.raise());
}

TEST_F(SyncLifecycleCoordinatorTest, StartingTwiceObservesOnceAndRunsOneLoop)
{
    SyncLifecycleCoordinator &lifecycle = make();
    lifecycle.start();
    lifecycle.start();
    EXPECT_TRUE(lifecycle.isRunning());
    EXPECT_EQ(network->starts, 1);
    EXPECT_EQ(activity->starts, 1);
    // A second loop left by the second start() would make this count 2.
    advanceSeconds(900);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 1) << "one loop, one interval after the start";
    advanceSeconds(900);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 2);
}

TEST_F(SyncLifecycleCoordinatorTest, OnlyRisingEdgesTrigger)
{
    SyncLifecycleCoordinator &lifecycle = make();
    lifecycle.start();
    // Active already at start: the start-up task sent the first appActivated itself.
    activity->becomeActive();
    EXPECT_EQ(count(SyncTriggerReason::appActivated), 0);
    // The resignation lowers the gate, the first activation raises it and triggers, and the second
    // finds it raised already.
    activity->resignActive();
    activity->becomeActive();
    activity->becomeActive();
    EXPECT_EQ(count(SyncTriggerReason::appActivated), 1);

    // Traced through the gate: the first true rises, the second changes nothing, false lowers it
    // and the last true rises again, which gives two triggers for four reports.
    for (const bool usable : {true, true, false, true})
        network->report(usable);
    EXPECT_EQ(count(SyncTriggerReason::networkAvailable), 2) << "the first report and the return after the loss";
    // One activation and two network triggers make three, so no other reason was sent along the
    // way.
    EXPECT_EQ(triggers.size(), 3u);
}

TEST_F(SyncLifecycleCoordinatorTest, TheLoopStopsOnResignAndRestartsAFullIntervalAfterActivation)
{
    SyncLifecycleCoordinator &lifecycle = make();
    lifecycle.start();
    advanceSeconds(600);
    activity->resignActive();
    EXPECT_FALSE(lifecycle.isForegroundRefreshRunning());
    // Takes virtual time to 1500 s after the start, well past the 900 s at which the first loop
    // would have fired.
    advanceSeconds(900);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 0) << "none at 600 s, none while inactive";

    // Edits and the network still trigger while inactive.
    network->report(true);
    EXPECT_EQ(count(SyncTriggerReason::networkAvailable), 1);

    activity->becomeActive();
    EXPECT_EQ(count(SyncTriggerReason::appActivated), 1);
    EXPECT_TRUE(lifecycle.isForegroundRefreshRunning());
    // The 600 s that had passed before the resignation are not credited: 899 s bring nothing and
    // the 900th brings the trigger.
    advanceSeconds(899);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 0);
    advanceSeconds(1);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 1);
}

TEST_F(SyncLifecycleCoordinatorTest, WithoutForegroundRefreshActivationStillTriggers)
{
    SyncLifecycleCoordinator &lifecycle = make(false);
    lifecycle.start();
    EXPECT_FALSE(lifecycle.isForegroundRefreshRunning());
    activity->resignActive();
    activity->becomeActive();
    EXPECT_FALSE(lifecycle.isForegroundRefreshRunning());
    // Two whole standard intervals, so a loop that ran in spite of the setting would show up here.
    advanceSeconds(1800);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 0);
    EXPECT_EQ(count(SyncTriggerReason::appActivated), 1);
}

TEST_F(SyncLifecycleCoordinatorTest, StopThenStartSetsEverythingUpAgain)
{
    SyncLifecycleCoordinator &lifecycle = make();
    lifecycle.stop(); // not running: nothing
    EXPECT_EQ(network->stops, 0);
    lifecycle.start();
    network->report(true);
    lifecycle.stop();
    EXPECT_FALSE(lifecycle.isRunning());
    EXPECT_EQ(network->stops, 1);
    EXPECT_EQ(activity->stops, 1);
    EXPECT_FALSE(lifecycle.isForegroundRefreshRunning());
    // The raised gate outlives stop(). A network that is still usable after the next start() is
    // thus no new rise, and its report sends no second trigger.
    EXPECT_TRUE(lifecycle.reachability().isRaised) << "the gates keep their values";
    advanceSeconds(900);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 0);

    lifecycle.start();
    EXPECT_EQ(network->starts, 2);
    EXPECT_EQ(activity->starts, 2);
    network->report(true);
    EXPECT_EQ(count(SyncTriggerReason::networkAvailable), 1) << "still raised from before the stop";
    // The trigger list is not cleared between the two runs, so the one refresh counted below
    // belongs to the second.
    advanceSeconds(900);
    EXPECT_EQ(count(SyncTriggerReason::periodicRefresh), 1);
}

TEST_F(SyncLifecycleCoordinatorTest, ReportsAfterTheCoordinatorIsGoneAreDropped)
{
    make().start();
    // Copies are taken because the observers are destroyed with the coordinator, which leaves both
    // raw pointers dangling. The copies can still be called afterwards, like a platform callback
    // that arrives late.
    const std::function<void(bool)> handler = network->handler;
    const std::function<void()> active = activity->active;
    coordinator.reset();
    handler(true);
    active();
    settle();
    EXPECT_TRUE(triggers.empty());
}

} // namespace
} // namespace tavrel
