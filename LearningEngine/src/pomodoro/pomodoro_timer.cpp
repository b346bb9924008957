/*
 * Steps a work-and-break timer whose whole state is a stored run, with the current time passed in.
 * A command first brings the stored run up to date, then changes it, brings the outcome up to date
 * again and projects it into the figures to show. Elapsed time is recomputed on every call from
 * the start text, the pause text and the summed pauses, so those three have to agree with each
 * other. Lengths and cycle size are clamped before use, and a time that cannot be parsed or
 * written ends the command with an error.
 */
#include "pomodoro/pomodoro_timer.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

namespace tavrel::engine {

namespace {

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Stays at 4294967295 once there; wrapping to 0 would lose the count and the position in the
// cycle.
std::uint32_t saturatingPhaseIncrement(std::uint32_t value)
{
    return value == kMaxCount ? value : value + 1;
}

// Whole seconds from `from` to `to`, truncated toward zero (negative when `to` is earlier).
std::int64_t wholeSecondsBetween(const Instant &from, const Instant &to)
{
    std::int64_t seconds = to.seconds - from.seconds;
    const std::int64_t nanos = static_cast<std::int64_t>(to.nanoseconds) - static_cast<std::int64_t>(from.nanoseconds);
    // Seconds and nanoseconds are subtracted separately, so opposite signs mean one second too
    // many. From 10.9 s to 12.1 s gives 2 and -800000000, corrected to 1; the reverse gives -2 and
    // 800000000, corrected to -1. A difference of 0 seconds needs no correction.
    if (seconds > 0 && nanos < 0)
        --seconds;
    else if (seconds < 0 && nanos > 0)
        ++seconds;
    return seconds;
}

// A negative value, as when "now" lies before the start, becomes 0 instead of wrapping to a huge
// count.
std::uint32_t limitToCount(std::int64_t value)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kMaxCount));
}

// An instant the timer creates: milliseconds, in the offset it was computed from. Instants are read with
// four-digit years only, so one that would need a fifth digit is refused rather than written unreadably.
EngineResult<std::string> formatCreated(const Instant &instant, std::int32_t offsetSeconds)
{
    std::optional<std::string> text = formatRfc3339(instant, offsetSeconds, FractionDigits::Milliseconds);
    if (!text)
        return EngineError::invalidRequest(std::string(describe(TimestampParseError::OutOfRange)));
    return std::move(*text);
}

// The first run of a fresh focus phase beginning at `now`, or at the end of a phase that was advanced.
EngineResult<PomodoroRun> freshPhase(const PomodoroSettings &effectiveSettings, PomodoroPhase phase,
                                     std::uint32_t completedFocusPhases, const Timestamp &now)
{
    EngineResult<std::string> startedAt = formatCreated(now.instant, now.offsetSeconds);
    if (!startedAt)
        return startedAt.error();
    // "pausedAt" is not set here, so the new phase is running from its first instant.
    PomodoroRun run;
    run.schemaVersion = kPomodoroSchemaVersion;
    run.settings = effectiveSettings;
    run.phase = phase;
    run.startedAt = std::move(*startedAt);
    run.pausedSeconds = 0;
    run.completedFocusPhases = completedFocusPhases;
    return run;
}

const PomodoroSettings &defaultSettings()
{
    static const PomodoroSettings settings{};
    return settings;
}

} // namespace

// The lower bounds also protect later arithmetic: a phase length is never 0 when progress divides
// by it, nor the cycle size when a remainder is taken. A focus length of 30 becomes 60 and 20000
// becomes 10800; settings not named here are copied as received.
PomodoroSettings effective_pomodoro_settings(const PomodoroSettings &settings)
{
    PomodoroSettings effective = settings;
    effective.focusSeconds = std::clamp<std::uint32_t>(settings.focusSeconds, 60, 10800);
    effective.shortBreakSeconds = std::clamp<std::uint32_t>(settings.shortBreakSeconds, 60, 3600);
    effective.longBreakSeconds = std::clamp<std::uint32_t>(settings.longBreakSeconds, 60, 3600);
    effective.focusPhasesPerCycle = std::clamp<std::uint32_t>(settings.focusPhasesPerCycle, 1, 12);
    return effective;
}

std::uint32_t pomodoro_phase_length(const PomodoroRun &run)
{
    // Clamped here as well, because a run handed in may carry settings that were never clamped.
    const PomodoroSettings settings = effective_pomodoro_settings(run.settings);
    switch (run.phase) {
    case PomodoroPhase::focus: return settings.focusSeconds;
    case PomodoroPhase::shortBreak: return settings.shortBreakSeconds;
    case PomodoroPhase::longBreak: return settings.longBreakSeconds;
    }
    // Reached only if the phase holds a value outside the three enumerators.
    return settings.focusSeconds;
}

PomodoroPhase next_pomodoro_phase(PomodoroPhase phase, std::uint32_t completedFocusPhases,
                                  std::uint32_t focusPhasesPerCycle)
{
    if (phase != PomodoroPhase::focus)
        return PomodoroPhase::focus;
    // Zero needs its own answer, since 0 % perCycle is 0 and would otherwise earn a long break
    // before any focus phase was completed.
    if (completedFocusPhases == 0)
        return PomodoroPhase::shortBreak;
    const std::uint32_t perCycle = std::max<std::uint32_t>(focusPhasesPerCycle, 1);
    // With 4 per cycle, a count of 4 or 8 gives a long break, and 3 or 5 a short one.
    return completedFocusPhases % perCycle == 0 ? PomodoroPhase::longBreak : PomodoroPhase::shortBreak;
}

EngineResult<Timestamp> parse_rfc3339(std::string_view text)
{
    auto parsed = parseRfc3339(text);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return EngineError::invalidRequest(std::string(describe(*error)));
    return std::get<Timestamp>(parsed);
}

EngineResult<std::uint32_t> pomodoro_elapsed_seconds(const PomodoroRun &run, const Timestamp &now)
{
    EngineResult<Timestamp> startedAt = parse_rfc3339(run.startedAt);
    if (!startedAt)
        return startedAt.error();
    Instant end = now.instant;
    // While paused the measurement ends at the pause, so the elapsed time stands still however
    // late "now" is.
    if (run.pausedAt) {
        EngineResult<Timestamp> pausedAt = parse_rfc3339(*run.pausedAt);
        if (!pausedAt)
            return pausedAt.error();
        end = pausedAt->instant;
    }
    // Started 12:00:00, now 12:10:00 and 120 seconds paused gives 600 - 120 = 480. The subtraction
    // is signed, so pauses longer than the span end at 0.
    return limitToCount(wholeSecondsBetween(startedAt->instant, end) - static_cast<std::int64_t>(run.pausedSeconds));
}

EngineResult<bool> pomodoro_phase_finished(const PomodoroRun &run, const Timestamp &now)
{
    EngineResult<std::uint32_t> elapsed = pomodoro_elapsed_seconds(run, now);
    if (!elapsed)
        return elapsed.error();
    // Reaching the exact length already counts as finished.
    return *elapsed >= pomodoro_phase_length(run);
}

EngineResult<std::optional<PomodoroRun>> pomodoro_auto_advance(const PomodoroRun &run, const Timestamp &now)
{
    // Such a run comes back as it is, before its time texts are read. A filled optional means the
    // run goes on; an empty one means it has ended.
    if (run.pausedAt || !run.settings.autoContinue)
        return std::optional<PomodoroRun>(run);
    EngineResult<bool> finished = pomodoro_phase_finished(run, now);
    if (!finished)
        return finished.error();
    if (!*finished)
        return std::optional<PomodoroRun>(run);

    // The next phase begins at the instant the old one ran out, not at "now", so time spent away from the
    // timer is not lost; it is written in the offset the old phase was started in.
    EngineResult<Timestamp> oldStart = parse_rfc3339(run.startedAt);
    if (!oldStart)
        return oldStart.error();
    Instant boundary = oldStart->instant;
    // Earlier pauses push the end back: a start at 09:00:00 with 60 seconds paused and 1500
    // seconds of focus ends at 09:26:00.
    boundary.seconds += static_cast<std::int64_t>(run.pausedSeconds) + pomodoro_phase_length(run);
    EngineResult<std::string> startedAt = formatCreated(boundary, oldStart->offsetSeconds);
    if (!startedAt)
        return startedAt.error();

    const PomodoroSettings settings = effective_pomodoro_settings(run.settings);
    // The phase is known to have run out here, so a focus phase counts without another check of
    // its elapsed time.
    const std::uint32_t count =
        run.phase == PomodoroPhase::focus ? saturatingPhaseIncrement(run.completedFocusPhases) : run.completedFocusPhases;
    // The copy cannot carry a pause along, as paused runs returned at the top.
    PomodoroRun moved = run;
    moved.schemaVersion = kPomodoroSchemaVersion;
    moved.settings = settings;
    moved.phase = next_pomodoro_phase(run.phase, count, settings.focusPhasesPerCycle);
    moved.startedAt = std::move(*startedAt);
    moved.pausedSeconds = 0;
    moved.completedFocusPhases = count;

    // Moved once only: a caller away for the whole next phase as well finds the timer stopped.
    EngineResult<bool> movedFinished = pomodoro_phase_finished(moved, now);
    if (!movedFinished)
        return movedFinished.error();
    // With 1500 seconds of focus from 09:00:00 and a 300 second break, a call at 09:27:00 lands
    // 120 seconds into the break, while one at 09:30:00 ends the run.
    if (*movedFinished)
        return std::optional<PomodoroRun>();
    return std::optional<PomodoroRun>(std::move(moved));
}

EngineResult<PomodoroRun> pomodoro_resume(const PomodoroRun &run, const Timestamp &now)
{
    if (!run.pausedAt)
        return run;
    EngineResult<Timestamp> pausedAt = parse_rfc3339(*run.pausedAt);
    if (!pausedAt)
        return pausedAt.error();
    // A "now" earlier than the pause adds nothing, so the pause total never shrinks.
    const std::int64_t paused = std::max<std::int64_t>(wholeSecondsBetween(pausedAt->instant, now.instant), 0);
    // Built field by field rather than copied and cleared: the pause is gone, everything else kept.
    PomodoroRun resumed;
    resumed.schemaVersion = run.schemaVersion;
    resumed.settings = run.settings;
    resumed.phase = run.phase;
    resumed.startedAt = run.startedAt;
    // The start stays put and the pause total grows instead: 30 seconds already paused plus a
    // pause from 12:05:00 to 12:07:00 makes 150. The sum is taken in 64 bits so it cannot wrap
    // before being limited.
    resumed.pausedSeconds = limitToCount(static_cast<std::int64_t>(run.pausedSeconds) + paused);
    resumed.completedFocusPhases = run.completedFocusPhases;
    return resumed;
}

// Unlike the automatic move, the next phase begins at "now", even when the old one ran out earlier
// or was paused. Leaving a break keeps the count.
EngineResult<PomodoroRun> pomodoro_advance(const PomodoroRun &run, const Timestamp &now)
{
    const PomodoroSettings settings = effective_pomodoro_settings(run.settings);
    std::uint32_t count = run.completedFocusPhases;
    if (run.phase == PomodoroPhase::focus) {
        // Only a focus phase that ran its full length counts; one skipped early does not.
        EngineResult<std::uint32_t> elapsed = pomodoro_elapsed_seconds(run, now);
        if (!elapsed)
            return elapsed.error();
        if (*elapsed >= settings.focusSeconds)
            count = saturatingPhaseIncrement(count);
    }
    return freshPhase(settings, next_pomodoro_phase(run.phase, count, settings.focusPhasesPerCycle), count, now);
}

EngineResult<PomodoroSnapshot> project_pomodoro_run(const PomodoroRun &run, const Timestamp &now)
{
    EngineResult<std::uint32_t> elapsed = pomodoro_elapsed_seconds(run, now);
    if (!elapsed)
        return elapsed.error();
    const std::uint32_t length = pomodoro_phase_length(run);
    const std::uint32_t perCycle = effective_pomodoro_settings(run.settings).focusPhasesPerCycle;
    const bool finished = *elapsed >= length;
    const bool paused = run.pausedAt.has_value();

    PomodoroSnapshot snapshot;
    snapshot.phase = run.phase;
    snapshot.isPaused = paused;
    snapshot.isFinished = finished;
    snapshot.isRunning = !paused && !finished;
    snapshot.phaseSeconds = length;
    snapshot.elapsedSeconds = std::min(*elapsed, length);
    // The finished case is split off because the unsigned subtraction would wrap once elapsed
    // exceeds length.
    snapshot.remainingSeconds = finished ? 0 : length - *elapsed;
    snapshot.progress = std::min(static_cast<double>(snapshot.elapsedSeconds) / static_cast<double>(length), 1.0);
    snapshot.completedFocusPhases = run.completedFocusPhases;
    // After 5 completed phases with 4 per cycle this is 1; after exactly 4 it is back to 0.
    snapshot.completedFocusPhasesInCycle = run.completedFocusPhases % perCycle;
    snapshot.focusPhasesPerCycle = perCycle;
    // A finished focus phase is counted ahead of the stored run, matching what moving on would do.
    // With 3 completed of 4 per cycle, the next phase reads as a short break while focus runs and
    // as a long break once it has run out.
    const std::uint32_t countAfter = (run.phase == PomodoroPhase::focus && finished)
                                         ? saturatingPhaseIncrement(run.completedFocusPhases)
                                         : run.completedFocusPhases;
    snapshot.nextPhase = next_pomodoro_phase(run.phase, countAfter, perCycle);
    // Only a running phase has a foreseeable end; paused and finished ones leave "endsAt" unset.
    if (snapshot.isRunning) {
        Instant end = now.instant;
        end.seconds += snapshot.remainingSeconds;
        EngineResult<std::string> endsAt = formatCreated(end, now.offsetSeconds);
        if (!endsAt)
            return endsAt.error();
        snapshot.endsAt = std::move(*endsAt);
    }
    return snapshot;
}

PomodoroSnapshot idle_pomodoro_snapshot(const std::optional<PomodoroSettings> &requestSettings)
{
    const PomodoroSettings settings = effective_pomodoro_settings(requestSettings.value_or(defaultSettings()));
    PomodoroSnapshot snapshot;
    snapshot.phase = PomodoroPhase::focus;
    snapshot.phaseSeconds = settings.focusSeconds;
    snapshot.remainingSeconds = settings.focusSeconds;
    snapshot.focusPhasesPerCycle = settings.focusPhasesPerCycle;
    // With no run, the next thing to happen is a start, which begins with focus.
    snapshot.nextPhase = PomodoroPhase::focus;
    return snapshot;
}

EngineResult<PomodoroResult> apply_pomodoro_command(PomodoroRequest request)
{
    if (request.schemaVersion != kPomodoroSchemaVersion)
        return EngineError::unsupportedVersion(request.schemaVersion);
    EngineResult<Timestamp> parsedNow = parse_rfc3339(request.now);
    if (!parsedNow)
        return parsedNow.error();
    const Timestamp now = *parsedNow;

    std::optional<PomodoroRun> current;
    // Done before the command, so that it acts on the phase in force at "now": a pause sent after
    // focus ran out pauses the break that followed. Afterwards "current" is empty both when no run
    // was sent and when the run ended here.
    if (request.run) {
        EngineResult<std::optional<PomodoroRun>> advanced = pomodoro_auto_advance(*request.run, now);
        if (!advanced)
            return advanced.error();
        current = std::move(*advanced);
    }

    std::optional<PomodoroSettings> requestSettings;
    if (request.settings)
        requestSettings = effective_pomodoro_settings(*request.settings);

    std::optional<PomodoroRun> next;
    switch (request.command) {
    case PomodoroCommand::start: {
        // The request's settings win, then those of the current run. A run that has just ended no
        // longer supplies any, so the defaults apply.
        const PomodoroSettings settings = requestSettings ? *requestSettings
                                          : current       ? effective_pomodoro_settings(current->settings)
                                                          : defaultSettings();
        EngineResult<PomodoroRun> started = freshPhase(settings, PomodoroPhase::focus, 0, now);
        if (!started)
            return started.error();
        next = std::move(*started);
        break;
    }
    case PomodoroCommand::pause:
        // A run already paused keeps its first pause instant, and a finished phase is left
        // unpaused.
        if (current && !current->pausedAt) {
            EngineResult<bool> finished = pomodoro_phase_finished(*current, now);
            if (!finished)
                return finished.error();
            if (!*finished) {
                EngineResult<std::string> pausedAt = formatCreated(now.instant, now.offsetSeconds);
                if (!pausedAt)
                    return pausedAt.error();
                current->pausedAt = std::move(*pausedAt);
            }
        }
        next = std::move(current);
        break;
    case PomodoroCommand::resume:
        if (current) {
            EngineResult<PomodoroRun> resumed = pomodoro_resume(*current, now);
            if (!resumed)
                return resumed.error();
            next = std::move(*resumed);
        }
        break;
    case PomodoroCommand::advance:
        if (current) {
            EngineResult<PomodoroRun> advanced = pomodoro_advance(*current, now);
            if (!advanced)
                return advanced.error();
            next = std::move(*advanced);
        }
        break;
    // Leaving "next" empty is what ends the run; the idle snapshot follows.
    case PomodoroCommand::stop: break;
    case PomodoroCommand::project: next = std::move(current); break;
    case PomodoroCommand::applySettings:
        // Start and pauses are kept, so new lengths apply to the phase already under way and may
        // finish it at once.
        if (current && requestSettings)
            current->settings = *requestSettings;
        next = std::move(current);
        break;
    }

    // Needed again because the command may have changed the picture: 18 minutes into focus, a new
    // length of 900 seconds moves an auto-continuing run 180 seconds into its break.
    if (next) {
        EngineResult<std::optional<PomodoroRun>> advanced = pomodoro_auto_advance(*next, now);
        if (!advanced)
            return advanced.error();
        next = std::move(*advanced);
    }

    PomodoroResult result;
    if (next) {
        EngineResult<PomodoroSnapshot> snapshot = project_pomodoro_run(*next, now);
        if (!snapshot)
            return snapshot.error();
        result.snapshot = std::move(*snapshot);
    } else {
        result.snapshot = idle_pomodoro_snapshot(requestSettings);
    }
    // Moved only after the projection has read it; an empty run tells the caller that none is
    // left.
    result.run = std::move(next);
    return result;
}

} // namespace tavrel::engine
