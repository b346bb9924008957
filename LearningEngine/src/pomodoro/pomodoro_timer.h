#pragma once

// The Pomodoro timer as one pure step: a command, the caller's "now" and the run it stored in; the run to
// store next and what the timer shows at "now" out. The engine reads no clock, so a phase that has run out
// is moved on (or the run ended) by whichever call comes next.

#include "model/engine_error.h"
#include "model/pomodoro_messages.h"
#include "time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::engine {

// Settings with every value clamped to the range the timer works in; received values are never refused.
[[nodiscard]] PomodoroSettings effective_pomodoro_settings(const PomodoroSettings &settings);

// The effective length of the run's current phase, in seconds.
[[nodiscard]] std::uint32_t pomodoro_phase_length(const PomodoroRun &run);

// The phase after `phase`, given the completed focus phases counting the current one if it counts.
[[nodiscard]] PomodoroPhase next_pomodoro_phase(PomodoroPhase phase, std::uint32_t completedFocusPhases,
                                                std::uint32_t focusPhasesPerCycle);

// An RFC 3339 text with its offset; a refused text is "invalidRequest" with the parser's description.
[[nodiscard]] EngineResult<Timestamp> parse_rfc3339(std::string_view text);

// Whole seconds the phase has run at `now` (up to "pausedAt" while paused), less earlier pauses, limited to
// 0 ... 4294967295.
[[nodiscard]] EngineResult<std::uint32_t> pomodoro_elapsed_seconds(const PomodoroRun &run, const Timestamp &now);
[[nodiscard]] EngineResult<bool> pomodoro_phase_finished(const PomodoroRun &run, const Timestamp &now);

// Moves an unpaused, auto-continuing run whose phase has run out into the next phase, which begins when the
// old one ran out; ends the run (none) when that next phase has run out as well.
[[nodiscard]] EngineResult<std::optional<PomodoroRun>> pomodoro_auto_advance(const PomodoroRun &run,
                                                                             const Timestamp &now);

[[nodiscard]] EngineResult<PomodoroRun> pomodoro_resume(const PomodoroRun &run, const Timestamp &now);
[[nodiscard]] EngineResult<PomodoroRun> pomodoro_advance(const PomodoroRun &run, const Timestamp &now);

// The projection of a run (or of no run, under the request's settings) at `now`.
[[nodiscard]] EngineResult<PomodoroSnapshot> project_pomodoro_run(const PomodoroRun &run, const Timestamp &now);
[[nodiscard]] PomodoroSnapshot idle_pomodoro_snapshot(const std::optional<PomodoroSettings> &requestSettings);

[[nodiscard]] EngineResult<PomodoroResult> apply_pomodoro_command(PomodoroRequest request);

} // namespace tavrel::engine
