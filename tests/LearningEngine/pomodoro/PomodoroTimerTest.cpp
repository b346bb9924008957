// The Pomodoro state machine: every command, clamps, pauses, automatic moves across phases and instants
// written in their offsets.
#include "pomodoro/pomodoro_timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::engine {
namespace {

// Builds an unpaused focus phase with default settings: 1500 s long, four focus phases per cycle,
// automatic continuation on. The start text is not checked here, which lets tests store unreadable
// instants on purpose. Tests for other phases change the phase afterwards.
PomodoroRun focusRun(std::string startedAt, std::uint32_t completed = 0)
{
    PomodoroRun run;
    run.phase = PomodoroPhase::focus;
    run.startedAt = std::move(startedAt);
    run.completedFocusPhases = completed;
    return run;
}

// Sends one command through the full path: version check, reading of "now", automatic move, then
// the command. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
// After a failure the test goes on with a default result, so callers assert that a run is present
// before they read through it.
PomodoroResult apply(PomodoroCommand command, std::string now, std::optional<PomodoroRun> run = std::nullopt,
                     std::optional<PomodoroSettings> settings = std::nullopt)
{
    PomodoroRequest request;
    request.command = command;
    request.now = std::move(now);
    request.run = std::move(run);
    request.settings = settings;
    EngineResult<PomodoroResult> result = apply_pomodoro_command(std::move(request));
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().detail);
    return result ? *result : PomodoroResult{};
}

// The counterpart of apply for requests that must fail. The request is taken by value, so a test
// can pass the same variable again after changing one field.
EngineError timerFailure(PomodoroRequest request)
{
    EngineResult<PomodoroResult> result = apply_pomodoro_command(std::move(request));
    EXPECT_FALSE(result.has_value());
    return result ? EngineError{} : result.error();
}

TEST(PomodoroTimerTest, StartWithoutSettingsOrRunUsesDefaults)
{
    const PomodoroResult result = apply(PomodoroCommand::start, "2025-03-10T10:00:00Z");
    ASSERT_TRUE(result.run);
    EXPECT_EQ(result.run->settings, PomodoroSettings{});
    EXPECT_EQ(result.run->phase, PomodoroPhase::focus);
    // The start is "now" rewritten with milliseconds, not a copy of the request's text.
    EXPECT_EQ(result.run->startedAt, "2025-03-10T10:00:00.000Z");
    EXPECT_FALSE(result.run->pausedAt);
    EXPECT_EQ(result.run->completedFocusPhases, 0u);

    const PomodoroSnapshot &s = result.snapshot;
    EXPECT_TRUE(s.isRunning);
    EXPECT_EQ(s.elapsedSeconds, 0u);
    EXPECT_EQ(s.remainingSeconds, 1500u);
    EXPECT_EQ(s.progress, 0.0);
    EXPECT_EQ(s.focusPhasesPerCycle, 4u);
    // The running focus phase would be the first of four, so a short break follows.
    EXPECT_EQ(s.nextPhase, PomodoroPhase::shortBreak);
    EXPECT_EQ(s.endsAt, "2025-03-10T10:25:00.000Z");
}

// Settings for a new run are looked for in the request first, then in the current run, then in the
// defaults. The existing run has used 60 of its 3000 s, so no automatic move comes before the
// start.
TEST(PomodoroTimerTest, StartKeepsTheCurrentRunsSettingsButResetsItsCount)
{
    PomodoroRun existing = focusRun("2025-03-10T09:59:00Z", 3);
    existing.settings.focusSeconds = 3000;
    existing.settings.shortBreakSeconds = 20;    // stored unclamped; a fresh run holds the clamped value
    const PomodoroResult result = apply(PomodoroCommand::start, "2025-03-10T10:00:00Z", existing);
    ASSERT_TRUE(result.run);
    EXPECT_EQ(result.run->settings.focusSeconds, 3000u);
    EXPECT_EQ(result.run->settings.shortBreakSeconds, 60u);
    EXPECT_EQ(result.run->completedFocusPhases, 0u);
    EXPECT_EQ(result.snapshot.remainingSeconds, 3000u);

    // Request settings win over the run's.
    PomodoroSettings requested;
    // The run's 3000 s would give a different answer, so 600 can come only from the request.
    requested.focusSeconds = 600;
    EXPECT_EQ(apply(PomodoroCommand::start, "2025-03-10T10:00:00Z", existing, requested).run->settings.focusSeconds,
              600u);
}

// Limits are applied at the place of use: a new run stores clamped values, and an idle snapshot
// shows them. The ranges are 60 to 10800 s for focus, 60 to 3600 s for both breaks, and 1 to 12
// focus phases per cycle.
TEST(PomodoroTimerTest, SettingsAreClampedWhereUsed)
{
    struct Case {
        PomodoroSettings given;
        PomodoroSettings effective;
    };
    // The values follow the field order focus, short break, long break, phases per cycle,
    // autoContinue. In the first row 30 rises to 60, 7200 falls to 3600 and 0 phases become 1. The
    // last row sits on limits and must come back unchanged.
    const Case cases[] = {
        {{30, 300, 7200, 0, true}, {60, 300, 3600, 1, true}},
        {{0, 0, 0, 40, false}, {60, 60, 60, 12, false}},
        {{99999, 3601, 59, 12, true}, {10800, 3600, 60, 12, true}},
        {{10800, 3600, 3600, 1, true}, {10800, 3600, 3600, 1, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.focusSeconds);
        EXPECT_EQ(effective_pomodoro_settings(c.given), c.effective);
        const PomodoroResult started = apply(PomodoroCommand::start, "2025-03-10T10:00:00Z", std::nullopt, c.given);
        EXPECT_EQ(started.run->settings, c.effective);
        // With no run, the snapshot shows the request's clamped focus length.
        const PomodoroResult idle = apply(PomodoroCommand::stop, "2025-03-10T10:00:00Z", std::nullopt, c.given);
        EXPECT_FALSE(idle.run);
        EXPECT_EQ(idle.snapshot.phaseSeconds, c.effective.focusSeconds);
        EXPECT_EQ(idle.snapshot.remainingSeconds, c.effective.focusSeconds);
        EXPECT_EQ(idle.snapshot.focusPhasesPerCycle, c.effective.focusPhasesPerCycle);
        // An idle timer is in none of the three states, so a caller can tell it from a finished
        // phase.
        EXPECT_FALSE(idle.snapshot.isRunning || idle.snapshot.isPaused || idle.snapshot.isFinished);
    }
}

// The next phase begins when the last one ended, not when somebody asked, so time between calls
// counts toward the new phase. The focus phase ends at 10:00:00.250 + 1500 s + 30 s paused =
// 10:25:30.250.
TEST(PomodoroTimerTest, RunOutFocusMovesToLongBreakAtTheInstantItRanOut)
{
    PomodoroRun run = focusRun("2025-03-10T10:00:00.250+02:00", 3);
    run.pausedSeconds = 30;
    run.schemaVersion = 9;
    // Ran out at 10:25:30.250+02:00; "now" is later and written in another offset.
    const PomodoroResult result = apply(PomodoroCommand::project, "2025-03-10T08:26:00Z", run);
    ASSERT_TRUE(result.run);
    EXPECT_EQ(result.run->phase, PomodoroPhase::longBreak);
    // The new start keeps the offset of the old start, not that of "now".
    EXPECT_EQ(result.run->startedAt, "2025-03-10T10:25:30.250+02:00");
    EXPECT_EQ(result.run->pausedSeconds, 0u);
    EXPECT_EQ(result.run->completedFocusPhases, 4u);
    // Moving on writes a new run in the current schema version. A run that is left alone keeps
    // whatever version it came with.
    EXPECT_EQ(result.run->schemaVersion, 1u);
    // The count within the cycle is the total modulo the cycle length: 4 modulo 4 is 0, which is
    // also why a long break was chosen.
    EXPECT_EQ(result.snapshot.completedFocusPhasesInCycle, 0u);
    EXPECT_EQ(result.snapshot.phaseSeconds, 900u);
    // In the run's offset "now" is 10:26:00, so 29.75 s of the break have passed and are cut to
    // 29.
    EXPECT_EQ(result.snapshot.elapsedSeconds, 29u);
    EXPECT_EQ(result.snapshot.nextPhase, PomodoroPhase::focus);
    // 900 - 29 leaves 871 s, and 08:26:00Z plus 14 min 31 s is 08:40:31Z. This instant is written
    // in the offset of "now".
    EXPECT_EQ(result.snapshot.endsAt, "2025-03-10T08:40:31.000Z");
}

TEST(PomodoroTimerTest, AutoContinueWalksAFullCycleOnePhasePerCall)
{
    PomodoroSettings settings;
    settings.focusSeconds = 600;
    settings.shortBreakSeconds = 120;
    settings.longBreakSeconds = 300;
    settings.focusPhasesPerCycle = 3;
    PomodoroResult result = apply(PomodoroCommand::start, "2025-03-10T10:00:00Z", std::nullopt, settings);

    // Pairs of the phase entered and the total count after it. Leaving a focus phase raises the
    // count and leaving a break does not. The total runs on after the long break: at 4, 4 modulo 3
    // is 1, so a short break follows.
    const std::vector<std::pair<PomodoroPhase, std::uint32_t>> expected = {
        {PomodoroPhase::shortBreak, 1}, {PomodoroPhase::focus, 1}, {PomodoroPhase::shortBreak, 2},
        {PomodoroPhase::focus, 2},      {PomodoroPhase::longBreak, 3}, {PomodoroPhase::focus, 3},
        {PomodoroPhase::shortBreak, 4},
    };
    // Each call comes 5 s after the phase ran out; the next phase still starts at the boundary.
    std::int64_t boundary = 600;
    for (const auto &[phase, count] : expected) {
        SCOPED_TRACE(boundary);
        ASSERT_TRUE(result.run);
        const std::int64_t at = boundary + 5;
        // Working on the parsed instant lets the offset in seconds grow without building clock
        // text by hand.
        Instant now = parse_rfc3339("2025-03-10T10:00:00Z")->instant;
        now.seconds += at;
        result = apply(PomodoroCommand::project, *formatRfc3339(now, 0, FractionDigits::None), result.run);
        ASSERT_TRUE(result.run);
        EXPECT_EQ(result.run->phase, phase);
        EXPECT_EQ(result.run->completedFocusPhases, count);
        // Five seconds on every pass proves that the late calls do not add up: a phase started at
        // "now" would show 0.
        EXPECT_EQ(result.snapshot.elapsedSeconds, 5u);
        // The length is read from the run just returned, so the boundary becomes the end of the
        // phase entered: 600, then 720, then 1320. Adding it before the call would use the length
        // of the phase being left.
        boundary += pomodoro_phase_length(*result.run);
    }
}

// A single call moves at most one phase. When the phase it would enter is over as well, the run is
// dropped, so a timer left alone for hours does not pile up focus phases.
TEST(PomodoroTimerTest, RunEndsWhenTheNextPhaseRanOutToo)
{
    // Focus ran out at 10:25, the short break at 10:30.
    const PomodoroRun run = focusRun("2025-03-10T10:00:00Z");
    EXPECT_TRUE(apply(PomodoroCommand::project, "2025-03-10T10:29:59Z", run).run);
    // The end instant already counts as run out: at 10:29:59 one second of the break is left, at
    // 10:30:00 none.
    const PomodoroResult ended = apply(PomodoroCommand::project, "2025-03-10T10:30:00Z", run);
    EXPECT_FALSE(ended.run);
    EXPECT_EQ(ended.snapshot, idle_pomodoro_snapshot(std::nullopt));
    EXPECT_EQ(ended.snapshot.phaseSeconds, 1500u);
}

// With automatic continuation off, a phase that ran out stays in place until the user advances it,
// however late that is.
TEST(PomodoroTimerTest, WithoutAutoContinueARunOutPhaseWaitsFinished)
{
    PomodoroRun run = focusRun("2025-03-10T10:00:00Z", 3);
    run.settings.autoContinue = false;
    const std::string later = "2025-03-10T11:00:00Z";

    const PomodoroResult projected = apply(PomodoroCommand::project, later, run);
    ASSERT_TRUE(projected.run);
    EXPECT_EQ(*projected.run, run);
    const PomodoroSnapshot &s = projected.snapshot;
    EXPECT_TRUE(s.isFinished);
    EXPECT_FALSE(s.isRunning);
    EXPECT_EQ(s.remainingSeconds, 0u);
    // An hour has passed, but elapsed time stops at the phase length. That keeps progress at 1.0
    // and remaining time at 0.
    EXPECT_EQ(s.elapsedSeconds, 1500u);
    EXPECT_EQ(s.progress, 1.0);
    EXPECT_FALSE(s.endsAt);
    // The finished phase is not counted until the run is advanced, although nextPhase already
    // looks ahead to it.
    EXPECT_EQ(s.completedFocusPhases, 3u);
    EXPECT_EQ(s.nextPhase, PomodoroPhase::longBreak);    // the count raised: 4 of 4

    // There is nothing left to pause in a finished phase, so the run comes back without a
    // pausedAt.
    EXPECT_EQ(*apply(PomodoroCommand::pause, later, run).run, run);

    const PomodoroResult advanced = apply(PomodoroCommand::advance, later, run);
    ASSERT_TRUE(advanced.run);
    EXPECT_EQ(advanced.run->phase, PomodoroPhase::longBreak);
    EXPECT_EQ(advanced.run->completedFocusPhases, 4u);
    // An advance starts the next phase at "now", 11:00, unlike an automatic move, which would have
    // used 10:25.
    EXPECT_EQ(advanced.run->startedAt, "2025-03-10T11:00:00.000Z");
}

TEST(PomodoroTimerTest, AdvanceCountsOnlyAFullFocusPhase)
{
    const PomodoroRun focus = focusRun("2025-03-10T10:00:00Z", 4);
    // 1490 of 1500 s is not a full phase, so the count stays at 4. Four of four then selects the
    // long break.
    const PomodoroResult early = apply(PomodoroCommand::advance, "2025-03-10T10:24:50Z", focus);
    ASSERT_TRUE(early.run);
    EXPECT_EQ(early.run->completedFocusPhases, 4u);
    EXPECT_EQ(early.run->phase, PomodoroPhase::longBreak);    // chosen from the count as it stands

    // Zero is also a multiple of four, but a run with no full focus phase behind it gets a short
    // break.
    PomodoroRun zero = focusRun("2025-03-10T10:00:00Z", 0);
    EXPECT_EQ(apply(PomodoroCommand::advance, "2025-03-10T10:00:01Z", zero).run->phase, PomodoroPhase::shortBreak);

    PomodoroRun shortBreak = focusRun("2025-03-10T10:00:00Z", 2);
    shortBreak.phase = PomodoroPhase::shortBreak;
    shortBreak.pausedAt = "2025-03-10T10:01:00Z";
    // The pause keeps the automatic move from acting on the run first. "Now" is in fact 09:02Z,
    // before the stored start, and the advance still works, since leaving a break needs no full
    // length.
    const PomodoroResult afterBreak = apply(PomodoroCommand::advance, "2025-03-10T10:02:00+01:00", shortBreak);
    ASSERT_TRUE(afterBreak.run);
    EXPECT_EQ(afterBreak.run->phase, PomodoroPhase::focus);
    EXPECT_EQ(afterBreak.run->completedFocusPhases, 2u);
    EXPECT_FALSE(afterBreak.run->pausedAt);    // the pause is dropped
    EXPECT_EQ(afterBreak.run->startedAt, "2025-03-10T10:02:00.000+01:00");

    // A paused focus phase counts up to its pause only.
    PomodoroRun paused = focusRun("2025-03-10T10:00:00Z", 1);
    // 1440 s up to the pause are too few to count, while the 1500 s up to 10:25 in the second case
    // are enough. "Now" at 12:00 matters for neither.
    paused.pausedAt = "2025-03-10T10:24:00Z";
    EXPECT_EQ(apply(PomodoroCommand::advance, "2025-03-10T12:00:00Z", paused).run->completedFocusPhases, 1u);
    paused.pausedAt = "2025-03-10T10:25:00Z";
    EXPECT_EQ(apply(PomodoroCommand::advance, "2025-03-10T12:00:00Z", paused).run->completedFocusPhases, 2u);
}

// A resume leaves startedAt alone and books the break in pausedSeconds, which elapsed time
// subtracts. Here 300.9 s are cut to 300 and added to the earlier 10.
TEST(PomodoroTimerTest, ResumeAddsWholePausedSeconds)
{
    PomodoroRun paused = focusRun("2025-03-10T09:59:00Z");
    paused.pausedAt = "2025-03-10T10:00:00Z";
    paused.pausedSeconds = 10;
    const PomodoroResult resumed = apply(PomodoroCommand::resume, "2025-03-10T10:05:00.900Z", paused);
    ASSERT_TRUE(resumed.run);
    EXPECT_EQ(resumed.run->pausedSeconds, 310u);
    EXPECT_FALSE(resumed.run->pausedAt);
    EXPECT_EQ(resumed.run->startedAt, paused.startedAt);

    // A pause that lies in the future adds nothing. A negative difference must not reduce the
    // seconds already booked.
    paused.pausedAt = "2025-03-10T10:06:00Z";    // after "now"
    EXPECT_EQ(apply(PomodoroCommand::resume, "2025-03-10T10:05:00Z", paused).run->pausedSeconds, 10u);

    paused.pausedSeconds = 4294967290u;    // saturates instead of wrapping
    paused.pausedAt = "2025-03-10T10:00:00Z";
    // Calls the resume step by itself, with an instant already parsed, so the sum is seen without
    // the rest of the command path. 4294967290 + 300 is more than 32 bits can hold.
    EngineResult<PomodoroRun> direct = pomodoro_resume(paused, *parse_rfc3339("2025-03-10T10:05:00Z"));
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->pausedSeconds, 4294967295u);
}

TEST(PomodoroTimerTest, PauseThenResumeKeepsTheRemainingTime)
{
    const PomodoroRun run = focusRun("2025-03-10T10:00:00Z");
    // The pause is written in the offset of its own "now"; 05:10:00.700-05:00 is 10:10:00.700Z.
    const PomodoroResult paused = apply(PomodoroCommand::pause, "2025-03-10T05:10:00.700-05:00", run);
    ASSERT_TRUE(paused.run);
    EXPECT_EQ(paused.run->pausedAt, "2025-03-10T05:10:00.700-05:00");
    EXPECT_EQ(paused.run->startedAt, run.startedAt);
    EXPECT_TRUE(paused.snapshot.isPaused);
    EXPECT_FALSE(paused.snapshot.isRunning);
    EXPECT_FALSE(paused.snapshot.endsAt);
    // 600.7 s have passed and count as 600, which leaves 900.
    EXPECT_EQ(paused.snapshot.remainingSeconds, 900u);

    // Time passes while paused: the run is left alone and the projection stays at the pause.
    const PomodoroResult later = apply(PomodoroCommand::project, "2025-03-10T12:00:00Z", paused.run);
    EXPECT_EQ(later.run, paused.run);
    EXPECT_EQ(later.snapshot.elapsedSeconds, 600u);
    // A second pause keeps the first instant. Replacing it would turn the paused time in between
    // into focus time.
    EXPECT_EQ(apply(PomodoroCommand::pause, "2025-03-10T12:00:00Z", paused.run).run, paused.run);

    const PomodoroResult resumed = apply(PomodoroCommand::resume, "2025-03-10T12:00:00.700Z", paused.run);
    ASSERT_TRUE(resumed.run);
    // From 10:10:00.700Z to 12:00:00.700Z is 6600 s. The 7200.7 s since the start less 6600 give
    // 600 whole seconds again, so the same 900 remain.
    EXPECT_EQ(resumed.run->pausedSeconds, 6600u);
    EXPECT_EQ(resumed.snapshot.remainingSeconds, 900u);
    EXPECT_EQ(resumed.snapshot.endsAt, "2025-03-10T12:15:00.700Z");
}

// New settings act on the phase in progress, so a shorter length can end it at once. The automatic
// move therefore has to follow the change of settings as well.
TEST(PomodoroTimerTest, ApplySettingsReplacesSettingsAndKeepsPhaseAndPause)
{
    PomodoroRun run = focusRun("2025-03-10T10:00:00Z", 2);
    PomodoroSettings shorter;
    shorter.focusSeconds = 300;
    shorter.shortBreakSeconds = 600;

    // Running: the shorter focus ran out at 10:05, so the call moves it into a break begun then.
    const PomodoroResult moved = apply(PomodoroCommand::applySettings, "2025-03-10T10:06:00Z", run, shorter);
    ASSERT_TRUE(moved.run);
    EXPECT_EQ(moved.run->phase, PomodoroPhase::shortBreak);
    // The break starts at 10:00 + 300 s and not at the 10:06 of the call. One of its ten minutes
    // is already used, so it is still running.
    EXPECT_EQ(moved.run->startedAt, "2025-03-10T10:05:00.000Z");
    EXPECT_EQ(moved.run->settings, effective_pomodoro_settings(shorter));
    EXPECT_EQ(moved.run->completedFocusPhases, 3u);

    // Paused: new settings, still paused; resuming moves on the phase that ran out before the pause.
    run.pausedAt = "2025-03-10T10:06:00Z";
    const PomodoroResult paused = apply(PomodoroCommand::applySettings, "2025-03-10T10:07:00Z", run, shorter);
    ASSERT_TRUE(paused.run);
    // 360 s had passed at the pause, more than the new 300, yet a paused run is not moved.
    EXPECT_EQ(paused.run->phase, PomodoroPhase::focus);
    EXPECT_EQ(paused.run->pausedAt, run.pausedAt);
    EXPECT_EQ(paused.run->settings, effective_pomodoro_settings(shorter));
    const PomodoroResult resumed = apply(PomodoroCommand::resume, "2025-03-10T10:07:00Z", paused.run);
    ASSERT_TRUE(resumed.run);
    EXPECT_EQ(resumed.run->phase, PomodoroPhase::shortBreak);
    EXPECT_EQ(resumed.run->startedAt, "2025-03-10T10:06:00.000Z");    // 10:00 + 60 paused + 300

    // Without settings the run is unchanged, settings as stored included.
    run.pausedAt.reset();
    run.settings.focusSeconds = 5;
    // The stored 5 s must not come back as 60: without new settings nothing is clamped in the
    // record.
    run.settings.autoContinue = false;
    EXPECT_EQ(apply(PomodoroCommand::applySettings, "2025-03-10T10:00:30Z", run).run, run);
    // Settings alone do not create a run.
    EXPECT_FALSE(apply(PomodoroCommand::applySettings, "2025-03-10T10:00:30Z", std::nullopt, shorter).run);
}

TEST(PomodoroTimerTest, CommandsWithoutARunLeaveTheTimerIdle)
{
    // Walking the enumeration covers commands added later too. Such a command must leave an idle
    // timer idle or be named here beside start.
    for (const PomodoroCommand command : allCases<PomodoroCommand>()) {
        SCOPED_TRACE(std::string(rawValue(command)));
        const PomodoroResult result = apply(command, "2025-03-10T10:00:00Z");
        EXPECT_EQ(result.run.has_value(), command == PomodoroCommand::start);
    }
    const PomodoroRun run = focusRun("2025-03-10T10:00:00Z");
    EXPECT_FALSE(apply(PomodoroCommand::stop, "2025-03-10T10:01:00Z", run).run);
    // Resuming a run that is not paused changes nothing, so a repeated resume does no harm.
    EXPECT_EQ(apply(PomodoroCommand::resume, "2025-03-10T10:01:00Z", run).run, run);
}

// Checks come in a fixed order: contract version, then "now", then the stored run. A request with
// several faults reports the first of them.
TEST(PomodoroTimerTest, FailuresNameTheirCauseInReadingOrder)
{
    // The fields are version, command, settings, run and now. The unreadable "now" is there to
    // show that the version is refused first.
    PomodoroRequest request{2, PomodoroCommand::stop, std::nullopt, std::nullopt, "garbage"};
    EXPECT_EQ(timerFailure(request), EngineError::unsupportedVersion(2));

    request.schemaVersion = 1;
    EXPECT_EQ(timerFailure(request), EngineError::invalidRequest("input contains invalid characters"));

    // The stored run is read in step 3 when it is unpaused and auto-continuing, even for "start".
    request.now = "2025-03-10T10:00:00Z";
    request.command = PomodoroCommand::start;
    request.run = focusRun("2025-03-10 10:00");
    EXPECT_EQ(timerFailure(request), EngineError::invalidRequest("premature end of input"));
    // The same request without the run succeeds, which proves that the failure came from the
    // stored start.
    request.run.reset();
    EXPECT_TRUE(apply_pomodoro_command(request).has_value());

    // A paused run with unreadable instants can still be stopped: nothing reads them.
    PomodoroRun broken = focusRun("never");
    broken.pausedAt = "never";
    EXPECT_FALSE(apply(PomodoroCommand::stop, "2025-03-10T10:00:00Z", broken).run);
    // Resuming needs the pause instant to measure the break, so here the unreadable text does
    // matter.
    request.command = PomodoroCommand::resume;
    request.run = broken;
    EXPECT_EQ(timerFailure(request).kind, EngineErrorKind::invalidRequest);
}

// "Now" itself is readable, but a 1500 s focus phase from there would end in year 10000, which the
// four-digit year of RFC 3339 cannot express. The call must fail and not return a text that cannot
// be read back.
TEST(PomodoroTimerTest, InstantsBeyondFourDigitYearsAreRefusedNotWritten)
{
    const EngineError error =
        timerFailure({1, PomodoroCommand::start, std::nullopt, std::nullopt, "9999-12-31T23:59:00Z"});
    EXPECT_EQ(error, EngineError::invalidRequest("input is out of range"));
}

TEST(PomodoroTimerTest, ElapsedSecondsAreLimitedAndTruncated)
{
    const Timestamp now = *parse_rfc3339("2025-03-10T10:00:10.999Z");
    PomodoroRun run = focusRun("2025-03-10T10:00:00.5Z");
    // 10.999 - 0.5 is 10.499 s. The difference is taken first and cut to whole seconds afterwards.
    EXPECT_EQ(*pomodoro_elapsed_seconds(run, now), 10u);
    run.startedAt = "2025-03-10T11:00:00Z";    // later than now
    EXPECT_EQ(*pomodoro_elapsed_seconds(run, now), 0u);
    run.startedAt = "2025-03-10T09:00:00Z";
    // 3610 s have passed but 4000 are booked as paused. The result stops at zero, as it does for a
    // start in the future.
    run.pausedSeconds = 4000;
    EXPECT_EQ(*pomodoro_elapsed_seconds(run, now), 0u);
}

} // namespace
} // namespace tavrel::engine
