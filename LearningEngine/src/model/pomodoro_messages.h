/*
 * Pairs plain value types for a timer with constexpr descriptions, which the json layer picks by
 * json::Tag and uses to match keys or array positions to members. A decoded request carries a
 * command with optional settings and an optional run; the answer joins the run to store with the
 * snapshot to show. No limit on durations and no check of instants is applied here, so such values
 * pass through as they came. The texts of each enum stand in one spelling table, which the
 * rawValue helpers share with the JSON form.
 */
#pragma once

// The records of the "pomodoro" operation: the timer's settings, the run the caller stores between calls,
// the command, and the snapshot projected at the caller's "now". Instants stay texts until a step needs them,
// so a run comes back exactly as it was stored wherever the engine leaves it alone.

#include "json/json_value.h"
#include "json/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::engine {

// Starting value of "schemaVersion" in both the run and the request, so a record without that key
// reads as 1.
inline constexpr std::uint32_t kPomodoroSchemaVersion = 1;

// A new phase must also be entered by hand in describeEnum and allCases; nothing ties the three
// lists together.
enum class PomodoroPhase { focus, shortBreak, longBreak };

constexpr auto describeEnum(json::Tag<PomodoroPhase>)
{
    // A stored run carries one of these texts in "phase", so a changed spelling no longer matches
    // runs saved with the old one.
    return json::enumeration<PomodoroPhase>("enum PomodoroPhase", json::spelling("focus", PomodoroPhase::focus),
                                            json::spelling("shortBreak", PomodoroPhase::shortBreak),
                                            json::spelling("longBreak", PomodoroPhase::longBreak));
}

enum class PomodoroCommand { start, pause, resume, advance, stop, project, applySettings };

constexpr auto describeEnum(json::Tag<PomodoroCommand>)
{
    return json::enumeration<PomodoroCommand>(
        "enum PomodoroCommand", json::spelling("start", PomodoroCommand::start),
        json::spelling("pause", PomodoroCommand::pause), json::spelling("resume", PomodoroCommand::resume),
        json::spelling("advance", PomodoroCommand::advance), json::spelling("stop", PomodoroCommand::stop),
        json::spelling("project", PomodoroCommand::project),
        json::spelling("applySettings", PomodoroCommand::applySettings));
}

[[nodiscard]] constexpr std::string_view rawValue(PomodoroPhase phase)
{
    return json::spellingOf(phase);
}
// Goes through the same table as rawValue, so the two are inverses: "longBreak" gives
// PomodoroPhase::longBreak, whose rawValue is "longBreak" again. The empty optional stands for a
// text outside the table.
[[nodiscard]] constexpr std::optional<PomodoroPhase> pomodoroPhaseFromRawValue(std::string_view text)
{
    return json::enumFromSpelling<PomodoroPhase>(text);
}
[[nodiscard]] constexpr std::string_view rawValue(PomodoroCommand command)
{
    return json::spellingOf(command);
}
[[nodiscard]] constexpr std::optional<PomodoroCommand> pomodoroCommandFromRawValue(std::string_view text)
{
    return json::enumFromSpelling<PomodoroCommand>(text);
}

// Declared without a body, so that asking for an enum with no specialisation below fails to
// compile: its return type cannot be deduced.
template <class E>
constexpr auto allCases();

template <>
constexpr auto allCases<PomodoroPhase>()
{
    return std::array{PomodoroPhase::focus, PomodoroPhase::shortBreak, PomodoroPhase::longBreak};
}

template <>
constexpr auto allCases<PomodoroCommand>()
{
    // The array's size is deduced from this list, here seven. A command left out would still
    // compile and would just be missing from the result.
    return std::array{PomodoroCommand::start,   PomodoroCommand::pause, PomodoroCommand::resume,
                      PomodoroCommand::advance, PomodoroCommand::stop,  PomodoroCommand::project,
                      PomodoroCommand::applySettings};
}

// Held as received; the timer clamps each value where it uses it.
struct PomodoroSettings {
    // The three durations default to 25, 5 and 15 minutes.
    std::uint32_t focusSeconds = 1500;
    std::uint32_t shortBreakSeconds = 300;
    std::uint32_t longBreakSeconds = 900;
    // Zero is a readable value here, so code that divides by this count has to clamp it first.
    std::uint32_t focusPhasesPerCycle = 4;
    bool autoContinue = true;

    friend bool operator==(const PomodoroSettings &, const PomodoroSettings &) = default;
};

constexpr auto describeRecord(json::Tag<PomodoroSettings>)
{
    // A missing key keeps the member's initialiser: {"focusSeconds":600} reads as 600, 300, 900, 4
    // and true. The order of the fields is also their order in the array form, so moving one
    // changes what existing arrays mean.
    return json::record<PomodoroSettings>(
        "struct PomodoroSettings", json::defaulted("focusSeconds", &PomodoroSettings::focusSeconds),
        json::defaulted("shortBreakSeconds", &PomodoroSettings::shortBreakSeconds),
        json::defaulted("longBreakSeconds", &PomodoroSettings::longBreakSeconds),
        json::defaulted("focusPhasesPerCycle", &PomodoroSettings::focusPhasesPerCycle),
        json::defaulted("autoContinue", &PomodoroSettings::autoContinue));
}

// The stored state of a running timer.
struct PomodoroRun {
    std::uint32_t schemaVersion = kPomodoroSchemaVersion;    // carried, never checked
    // The run's own copy, separate from the optional settings of a request; one request may carry
    // both, with different values.
    PomodoroSettings settings;
    PomodoroPhase phase = PomodoroPhase::focus;
    std::string startedAt;                  // when the current phase began (RFC 3339)
    std::optional<std::string> pausedAt;    // set while paused
    std::uint32_t pausedSeconds = 0;        // whole seconds of earlier pauses in this phase
    std::uint32_t completedFocusPhases = 0;

    // Compares member by member, so instants compare as text: the same moment written with "Z" and
    // with "+00:00" makes two runs unequal.
    friend bool operator==(const PomodoroRun &, const PomodoroRun &) = default;
};

// "pausedAt" may be left off the end of the array form like the defaulted fields around it.
constexpr auto describeRecord(json::Tag<PomodoroRun>)
{
    // Only the settings, the phase and its start must be given, as the record has no meaningful
    // default for them. The empty text that "startedAt" starts with is therefore not what a
    // missing key yields: reading fails instead.
    return json::record<PomodoroRun>(
        "struct PomodoroRun", json::defaulted("schemaVersion", &PomodoroRun::schemaVersion),
        json::required("settings", &PomodoroRun::settings), json::required("phase", &PomodoroRun::phase),
        json::required("startedAt", &PomodoroRun::startedAt), json::defaulted("pausedAt", &PomodoroRun::pausedAt),
        json::defaulted("pausedSeconds", &PomodoroRun::pausedSeconds),
        json::defaulted("completedFocusPhases", &PomodoroRun::completedFocusPhases));
}

struct PomodoroRequest {
    std::uint32_t schemaVersion = kPomodoroSchemaVersion;
    // This initialiser matters only to a request built in code, since a decoded one must name its
    // command.
    PomodoroCommand command = PomodoroCommand::project;
    // Empty both for a missing key and for null, so later steps cannot tell the two apart; the
    // same holds for the run.
    std::optional<PomodoroSettings> settings;
    std::optional<PomodoroRun> run;
    std::string now;    // the caller's current time (RFC 3339)

    friend bool operator==(const PomodoroRequest &, const PomodoroRequest &) = default;
};

constexpr auto describeRecord(json::Tag<PomodoroRequest>)
{
    // "now" is required and comes last, so the array form cannot be shortened: a request without
    // settings or run still needs null in both places before the time.
    return json::record<PomodoroRequest>(
        "struct PomodoroRequest", json::defaulted("schemaVersion", &PomodoroRequest::schemaVersion),
        json::required("command", &PomodoroRequest::command),
        json::defaulted("settings", &PomodoroRequest::settings), json::defaulted("run", &PomodoroRequest::run),
        json::required("now", &PomodoroRequest::now));
}

// What a timer screen shows at "now".
struct PomodoroSnapshot {
    PomodoroPhase phase = PomodoroPhase::focus;
    // The three flags are independent members. The record does not keep them consistent with each
    // other, so the code that fills the snapshot must.
    bool isRunning = false;
    bool isPaused = false;
    bool isFinished = false;
    std::uint32_t phaseSeconds = 0;
    std::uint32_t elapsedSeconds = 0;
    std::uint32_t remainingSeconds = 0;
    double progress = 0.0;
    std::uint32_t completedFocusPhases = 0;
    std::uint32_t completedFocusPhasesInCycle = 0;
    std::uint32_t focusPhasesPerCycle = 0;
    PomodoroPhase nextPhase = PomodoroPhase::focus;
    std::optional<std::string> endsAt;    // only while running

    friend bool operator==(const PomodoroSnapshot &, const PomodoroSnapshot &) = default;
};

constexpr auto describeRecord(json::Tag<PomodoroSnapshot>)
{
    // Every figure must be present when a snapshot is read, so a partial one is refused rather
    // than filled with zeros. "endsAt" alone may be missing, which reads as empty.
    return json::record<PomodoroSnapshot>(
        "struct PomodoroSnapshot", json::required("phase", &PomodoroSnapshot::phase),
        json::required("isRunning", &PomodoroSnapshot::isRunning),
        json::required("isPaused", &PomodoroSnapshot::isPaused),
        json::required("isFinished", &PomodoroSnapshot::isFinished),
        json::required("phaseSeconds", &PomodoroSnapshot::phaseSeconds),
        json::required("elapsedSeconds", &PomodoroSnapshot::elapsedSeconds),
        json::required("remainingSeconds", &PomodoroSnapshot::remainingSeconds),
        json::required("progress", &PomodoroSnapshot::progress),
        json::required("completedFocusPhases", &PomodoroSnapshot::completedFocusPhases),
        json::required("completedFocusPhasesInCycle", &PomodoroSnapshot::completedFocusPhasesInCycle),
        json::required("focusPhasesPerCycle", &PomodoroSnapshot::focusPhasesPerCycle),
        json::required("nextPhase", &PomodoroSnapshot::nextPhase),
        json::optional("endsAt", &PomodoroSnapshot::endsAt));
}

// The snapshot is not optional, so a result has one even when no run comes with it.
struct PomodoroResult {
    std::optional<PomodoroRun> run;    // none when no timer runs
    PomodoroSnapshot snapshot;

    friend bool operator==(const PomodoroResult &, const PomodoroResult &) = default;
};

constexpr auto describeRecord(json::Tag<PomodoroResult>)
{
    return json::record<PomodoroResult>("struct PomodoroResult", json::optional("run", &PomodoroResult::run),
                                        json::required("snapshot", &PomodoroResult::snapshot));
}

} // namespace tavrel::engine
