/*
 * Defines the plain values that pass between the timer engine, its callers and JSON. A caller
 * sends a command with the settings and the stored run, gets back a PomodoroTransition, keeps its
 * run for the next call and shows its snapshot. A run holds its own copy of the settings, apart
 * from the stored ones. Each record pairs its JSON keys with member pointers in codingFields, and
 * each enumeration lists its cases in allCases beside a rawValue text.
 */
#pragma once

// The Pomodoro timer's contract values: the command, its settings, the stored run and what the engine
// answers. The timer's rules belong to the learning engine.

#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel {

enum class PomodoroCommand { start, pause, resume, advance, stop, project, applySettings };
enum class PomodoroPhase { focus, shortBreak, longBreak };

template <>
inline std::span<const PomodoroCommand> allCases<PomodoroCommand>()
{
    // Static storage keeps the returned span valid after the call. The array size is deduced, so a
    // command added to the enumeration but forgotten here still compiles; extend this list and
    // rawValue together.
    static constexpr std::array values{PomodoroCommand::start,   PomodoroCommand::pause, PomodoroCommand::resume,
                                       PomodoroCommand::advance, PomodoroCommand::stop,  PomodoroCommand::project,
                                       PomodoroCommand::applySettings};
    return values;
}
template <>
inline std::span<const PomodoroPhase> allCases<PomodoroPhase>()
{
    static constexpr std::array values{PomodoroPhase::focus, PomodoroPhase::shortBreak, PomodoroPhase::longBreak};
    return values;
}
[[nodiscard]] QString rawValue(PomodoroCommand value);
[[nodiscard]] QString rawValue(PomodoroPhase value);

struct PomodoroSettings {
    // Whole seconds: 1500 is 25 minutes of focus, and the breaks below are 5 and 15 minutes.
    std::int64_t focusSeconds = 1500;
    std::int64_t shortBreakSeconds = 300;
    std::int64_t longBreakSeconds = 900;
    std::int64_t focusPhasesPerCycle = 4;
    bool autoContinue = true;

    friend bool operator==(const PomodoroSettings &, const PomodoroSettings &) = default;
    using S = PomodoroSettings;
    // The quoted key is what JSON carries, so a member can be renamed freely, while a changed key
    // no longer matches data written before. Equality compares every member, listed here or not.
    static constexpr std::tuple codingFields{
        CodingField{"focusSeconds", &S::focusSeconds}, CodingField{"shortBreakSeconds", &S::shortBreakSeconds},
        CodingField{"longBreakSeconds", &S::longBreakSeconds},
        CodingField{"focusPhasesPerCycle", &S::focusPhasesPerCycle}, CodingField{"autoContinue", &S::autoContinue}};
};

// The running timer, kept by the caller between engine calls.
struct PomodoroRun {
    std::int64_t schemaVersion = 1;
    PomodoroSettings settings;
    PomodoroPhase phase = PomodoroPhase::focus;
    // Null until set: a default QDateTime holds no valid instant, so whoever builds a run must
    // fill this in.
    QDateTime startedAt;
    std::optional<QDateTime> pausedAt;
    std::int64_t pausedSeconds = 0;
    std::int64_t completedFocusPhases = 0;

    friend bool operator==(const PomodoroRun &, const PomodoroRun &) = default;
    using S = PomodoroRun;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"settings", &S::settings},
                                             CodingField{"phase", &S::phase},
                                             CodingField{"startedAt", &S::startedAt},
                                             CodingField{"pausedAt", &S::pausedAt},
                                             CodingField{"pausedSeconds", &S::pausedSeconds},
                                             CodingField{"completedFocusPhases", &S::completedFocusPhases}};
};

// What a timer screen shows at the moment asked.
struct PomodoroSnapshot {
    PomodoroPhase phase = PomodoroPhase::focus;
    bool isRunning = false;
    bool isPaused = false;
    bool isFinished = false;
    std::int64_t phaseSeconds = 0;
    std::int64_t elapsedSeconds = 0;
    std::int64_t remainingSeconds = 0;
    // The defaulted equality compares this double exactly, so two snapshots that differ only in
    // its last bit are unequal.
    double progress = 0.0;
    std::int64_t completedFocusPhases = 0;
    std::int64_t completedFocusPhasesInCycle = 0;
    // Starts at 0, not at the 4 of PomodoroSettings, so a snapshot that has not been filled in
    // must not supply a divisor.
    std::int64_t focusPhasesPerCycle = 0;
    PomodoroPhase nextPhase = PomodoroPhase::focus;
    std::optional<QDateTime> endsAt;

    friend bool operator==(const PomodoroSnapshot &, const PomodoroSnapshot &) = default;
    using S = PomodoroSnapshot;
    static constexpr std::tuple codingFields{
        CodingField{"phase", &S::phase},
        CodingField{"isRunning", &S::isRunning},
        CodingField{"isPaused", &S::isPaused},
        CodingField{"isFinished", &S::isFinished},
        CodingField{"phaseSeconds", &S::phaseSeconds},
        CodingField{"elapsedSeconds", &S::elapsedSeconds},
        CodingField{"remainingSeconds", &S::remainingSeconds},
        CodingField{"progress", &S::progress},
        CodingField{"completedFocusPhases", &S::completedFocusPhases},
        CodingField{"completedFocusPhasesInCycle", &S::completedFocusPhasesInCycle},
        CodingField{"focusPhasesPerCycle", &S::focusPhasesPerCycle},
        CodingField{"nextPhase", &S::nextPhase},
        CodingField{"endsAt", &S::endsAt}};
};

// The engine's answer: the run to keep (none when no timer runs) and the snapshot to show.
struct PomodoroTransition {
    std::optional<PomodoroRun> run;
    PomodoroSnapshot snapshot;

    friend bool operator==(const PomodoroTransition &, const PomodoroTransition &) = default;
    using S = PomodoroTransition;
    static constexpr std::tuple codingFields{CodingField{"run", &S::run}, CodingField{"snapshot", &S::snapshot}};
};

// Only the forward header of nlohmann is included here; code that calls these needs the full one.
// They stand in the records' own namespace because the library finds them by argument-dependent
// lookup.
void to_json(nlohmann::json &json, const PomodoroSettings &value);
void from_json(const nlohmann::json &json, PomodoroSettings &value);
void to_json(nlohmann::json &json, const PomodoroRun &value);
void from_json(const nlohmann::json &json, PomodoroRun &value);
void to_json(nlohmann::json &json, const PomodoroSnapshot &value);
void from_json(const nlohmann::json &json, PomodoroSnapshot &value);
void to_json(nlohmann::json &json, const PomodoroTransition &value);
void from_json(const nlohmann::json &json, PomodoroTransition &value);

} // namespace tavrel
