// The completion celebration's timing on a fake clock, and the seeded salute script.

#include "ViewModels/Study/SessionCelebrationChoreography.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavrel;

namespace {

// Collects the waits begin() asks for; the test ends them one at a time.
struct FakeCelebrationClock {
    // Durations stay here after advance() has ended their waits, so a test can check the whole
    // timeline once the run is over.
    std::vector<double> requested;
    std::vector<std::function<void()>> pending;

    // The returned callable captures this clock by pointer, so the clock has to outlive the
    // choreography that uses it. The tests declare the clock first for that reason: locals are
    // destroyed in reverse order.
    SessionCelebrationChoreography::Wait wait()
    {
        return [this](double seconds, std::function<void()> resume) {
            requested.push_back(seconds);
            pending.push_back(std::move(resume));
        };
    }
    // Ends the oldest pending wait and reports whether there was one, so a loop on advance() plays
    // a celebration to its end.
    bool advance()
    {
        if (pending.empty())
            return false;
        // The callback is moved out and erased before it runs, because resuming may carry the
        // choreography to its next wait, which appends to pending. Calling the element in place
        // would let that append reallocate the vector underneath the running function.
        auto resume = std::move(pending.front());
        pending.erase(pending.begin());
        resume();
        return true;
    }
};

constexpr std::uint64_t celebrationSeed = 0x5EED;

} // namespace

TEST(SessionSaluteScript, TheSameSeedDrawsTheSameScript)
{
    const SessionSaluteScript script = SessionSaluteScript::make(celebrationSeed);
    EXPECT_EQ(script, SessionSaluteScript::make(celebrationSeed));
    EXPECT_NE(script, SessionSaluteScript::make(celebrationSeed + 1));
    ASSERT_FALSE(script.shells.empty());

    const std::vector<double> bursts = script.burstTimes();
    ASSERT_EQ(bursts.size(), script.shells.size());
    EXPECT_TRUE(std::is_sorted(bursts.begin(), bursts.end()));
    double latestEnd = 0.0;
    for (const auto &shell : script.shells) {
        EXPECT_DOUBLE_EQ(shell.burstAt(), shell.launchAt + 0.42);
        EXPECT_GE(shell.centre.x(), 0.0);
        EXPECT_LE(shell.centre.x(), 1.0);
        // The script's duration must equal the latest end of its shells, so the maximum is
        // gathered over all of them instead of reading the last shell: launch order says nothing
        // about which one ends last.
        latestEnd = std::max(latestEnd, shell.endsAt());
    }
    EXPECT_DOUBLE_EQ(script.duration(), latestEnd);
    EXPECT_EQ(SessionSaluteScript{}.duration(), 0.0);
    EXPECT_TRUE(SessionSaluteScript{}.burstTimes().empty());
}

TEST(SessionCelebrationChoreography, MarkValuesByPhase)
{
    EXPECT_EQ(SessionCelebrationChoreography::settledMarkScale, 0.29473684210526313);
    FakeCelebrationClock clock;
    SessionCelebrationChoreography celebration(clock.wait(), [] { return celebrationSeed; });
    EXPECT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::idle);
    EXPECT_EQ(celebration.markScale(), 0.06);
    EXPECT_EQ(celebration.markOpacity(), 0.0);
    EXPECT_FALSE(celebration.isMarkLit());

    auto running = celebration.begin(false, false, {}, {});
    // The first wait takes the mark from its idle scale of 0.06 to the full 1.0 and lights it; the
    // second shrinks it to the settled scale. The scales are compared exactly, so they must be set
    // values and not the result of rounding arithmetic.
    clock.advance();
    EXPECT_EQ(celebration.markScale(), 1.0);
    EXPECT_TRUE(celebration.isMarkLit());
    clock.advance();
    EXPECT_TRUE(celebration.isSettled());
    EXPECT_EQ(celebration.markScale(), 0.29473684210526313);
    EXPECT_EQ(celebration.markOpacity(), 1.0);
    while (clock.advance()) {
    }
}

TEST(SessionCelebrationChoreography, ALaterSessionFiresTheSaluteAndRevealsTheRows)
{
    FakeCelebrationClock clock;
    SessionCelebrationChoreography celebration(clock.wait(), [] { return celebrationSeed; });
    const SessionSaluteScript expected = SessionSaluteScript::make(celebrationSeed);
    std::vector<SessionSaluteScript> saluted;
    int flames = 0;

    auto running = celebration.begin(
        false, false, [&](const SessionSaluteScript &script) { saluted.push_back(script); }, [&] { ++flames; });
    // The salute fires inside begin(), before a wait has ended. That is why the script is already
    // stored and running while the phase is still idle.
    EXPECT_EQ(saluted, std::vector<SessionSaluteScript>{expected});
    EXPECT_EQ(flames, 0);
    EXPECT_EQ(celebration.script(), expected);
    EXPECT_TRUE(celebration.isSaluteRunning());
    EXPECT_FALSE(celebration.isFlameFlickering());
    EXPECT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::idle);

    clock.advance();
    EXPECT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::revealed);
    // The second wait settles the mark but leaves the rows hidden; only the third reveals them.
    // The salute goes on past that point until the fourth wait ends.
    clock.advance();
    EXPECT_FALSE(celebration.isContentRevealed());
    clock.advance();
    EXPECT_TRUE(celebration.isContentRevealed());
    EXPECT_TRUE(celebration.isSaluteRunning());
    clock.advance();
    EXPECT_FALSE(celebration.isSaluteRunning());
    EXPECT_FALSE(clock.advance());

    ASSERT_EQ(clock.requested.size(), 4u);
    EXPECT_DOUBLE_EQ(clock.requested[0], 0.42);
    EXPECT_DOUBLE_EQ(clock.requested[1], 0.36);
    EXPECT_DOUBLE_EQ(clock.requested[2], 0.08);
    // The first three waits add up to 0.42 + 0.36 + 0.08 = 0.86 seconds, so the last one covers
    // what remains of the script. The subtraction can round, hence the tolerance.
    EXPECT_NEAR(clock.requested[3], expected.duration() - 0.86, 1e-9);
    EXPECT_TRUE(running.isReady());
}

TEST(SessionCelebrationChoreography, TheFirstSessionOfTheDayFlickersTheFlameWithoutFireworks)
{
    FakeCelebrationClock clock;
    SessionCelebrationChoreography celebration(clock.wait(), [] { return celebrationSeed; });
    int salutes = 0;
    int flames = 0;
    auto running = celebration.begin(true, false, [&](const SessionSaluteScript &) { ++salutes; }, [&] { ++flames; });
    // The first session of the day takes the flame callback instead of the salute, also inside
    // begin(), and stores no script.
    EXPECT_EQ(flames, 1);
    EXPECT_EQ(salutes, 0);
    EXPECT_FALSE(celebration.script().has_value());
    EXPECT_FALSE(celebration.isSaluteRunning());
    EXPECT_TRUE(celebration.isFlameFlickering());

    while (clock.advance()) {
    }
    EXPECT_FALSE(celebration.isFlameFlickering());
    EXPECT_TRUE(celebration.isContentRevealed());
    ASSERT_EQ(clock.requested.size(), 5u);
    EXPECT_DOUBLE_EQ(clock.requested.front(), 0.12);
    EXPECT_DOUBLE_EQ(clock.requested.back(), 1.2);
    EXPECT_FALSE(celebration.script().has_value());
}

TEST(SessionCelebrationChoreography, ReduceMotionSettlesAtOnceAndStillPlaysTheHaptics)
{
    FakeCelebrationClock clock;
    SessionCelebrationChoreography celebration(clock.wait(), [] { return celebrationSeed; });
    int salutes = 0;
    auto running = celebration.begin(false, true, [&](const SessionSaluteScript &) { ++salutes; }, {});
    // Reduced motion asks the clock for nothing and is ready when begin() returns, with the rows
    // shown. The salute callback still runs once, although no script is kept and no salute counts
    // as running.
    EXPECT_TRUE(running.isReady());
    EXPECT_TRUE(clock.requested.empty());
    EXPECT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::settled);
    EXPECT_TRUE(celebration.isContentRevealed());
    EXPECT_FALSE(celebration.isSaluteRunning());
    EXPECT_FALSE(celebration.script().has_value());
    EXPECT_EQ(salutes, 1);
}

TEST(SessionCelebrationChoreography, ACancellationBeforeTheRowsStopsTheEffectsAndKeepsThePhase)
{
    FakeCelebrationClock clock;
    SessionCelebrationChoreography celebration(clock.wait(), [] { return celebrationSeed; });
    auto running = celebration.begin(false, false, {}, {});
    clock.advance();
    ASSERT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::revealed);

    // One wait has ended and the second is pending. Cancelling must complete the run at once,
    // without the clock's help, and leave the phase at revealed instead of jumping to settled.
    celebration.cancel();
    EXPECT_TRUE(running.isReady());
    EXPECT_FALSE(celebration.isSaluteRunning());
    EXPECT_FALSE(celebration.isFlameFlickering());
    EXPECT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::revealed);
    EXPECT_FALSE(celebration.isContentRevealed());
    // The wait that was pending when it was cancelled resumes nothing.
    EXPECT_TRUE(clock.advance());
    EXPECT_EQ(celebration.phase(), SessionCelebrationChoreography::Phase::revealed);
}

TEST(SessionCelebrationChoreography, DestroyingAWaitingCelebrationEndsIt)
{
    FakeCelebrationClock clock;
    // Held by pointer so that it can be destroyed in the middle of its first wait, while the clock
    // still owns the callback meant to resume it.
    auto celebration = std::make_unique<SessionCelebrationChoreography>(clock.wait(), [] { return celebrationSeed; });
    auto running = celebration->begin(true, false, {}, {});
    celebration.reset();
    EXPECT_TRUE(running.isReady());
    EXPECT_TRUE(clock.advance()); // a late timer finds nothing to resume
}
