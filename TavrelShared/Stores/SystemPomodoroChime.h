#pragma once

// The Pomodoro phase chime through Qt Multimedia: a bright ping when a focus phase begins, a softer
// glass chime when a short or a long break begins, both bundled with the application. Each call
// starts the sound once and returns at once. Without an audio output nothing plays and nothing
// fails. Main thread only.

#include "Study/PomodoroStore.h"

#include <QUrl>

#include <memory>

class QSoundEffect;

namespace tavrel {

class SystemPomodoroChime final : public PomodoroChime {
public:
    SystemPomodoroChime();
    ~SystemPomodoroChime() override;
    SystemPomodoroChime(const SystemPomodoroChime &) = delete;
    SystemPomodoroChime &operator=(const SystemPomodoroChime &) = delete;

    void play(PomodoroPhase phase) override;

    // The bundled sound of the phase that begins.
    [[nodiscard]] static QUrl soundURL(PomodoroPhase phase);

private:
    // Loads both sounds once an audio output exists, so a later play finds them ready.
    void prepare();

    std::unique_ptr<QSoundEffect> m_focusSound;
    std::unique_ptr<QSoundEffect> m_breakSound;
};

} // namespace tavrel
