#pragma once

// Where the Pomodoro timer keeps its settings, its running phase and the chime switch on this
// device, and the sound played when a phase begins. None of the operations fails.

#include "Study/Pomodoro.h"

#include <optional>

namespace tavrel {

class PomodoroStore {
public:
    virtual ~PomodoroStore() = default;

    // The stored settings, or the defaults. A store may bring earlier stored settings up to date
    // while reading them, so reading is not const.
    [[nodiscard]] virtual PomodoroSettings loadSettings() = 0;
    virtual void saveSettings(const PomodoroSettings &settings) = 0;
    // The running timer, or none.
    [[nodiscard]] virtual std::optional<PomodoroRun> loadRun() const = 0;
    // Replaces the running timer; none removes it.
    virtual void saveRun(const std::optional<PomodoroRun> &run) = 0;
    // On unless switched off.
    [[nodiscard]] virtual bool isChimeEnabled() const = 0;
    virtual void setChimeEnabled(bool enabled) = 0;
};

// Keeps the three values in memory, as given.
class InMemoryPomodoroStore final : public PomodoroStore {
public:
    [[nodiscard]] PomodoroSettings loadSettings() override { return settings; }
    void saveSettings(const PomodoroSettings &newSettings) override { settings = newSettings; }
    [[nodiscard]] std::optional<PomodoroRun> loadRun() const override { return run; }
    void saveRun(const std::optional<PomodoroRun> &newRun) override { run = newRun; }
    [[nodiscard]] bool isChimeEnabled() const override { return chimeEnabled; }
    void setChimeEnabled(bool enabled) override { chimeEnabled = enabled; }

    PomodoroSettings settings;
    std::optional<PomodoroRun> run;
    bool chimeEnabled = true;
};

// Plays the sound of the phase that has just begun, once, without waiting; where no sound can be
// played nothing happens.
class PomodoroChime {
public:
    virtual ~PomodoroChime() = default;
    virtual void play(PomodoroPhase phase) = 0;
};

} // namespace tavrel
