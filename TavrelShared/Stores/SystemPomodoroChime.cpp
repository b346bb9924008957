/*
 * Loads the two bundled sounds as a pair and starts the one for the phase that begins. Loading is
 * tried at construction and again before each play, so an audio output that appears later is
 * picked up.
 */
#include "Stores/SystemPomodoroChime.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

namespace tavrel {

namespace {

std::unique_ptr<QSoundEffect> loadedChimeSound(const QUrl &source)
{
    auto sound = std::make_unique<QSoundEffect>();
    sound->setSource(source);
    return sound;
}

} // namespace

SystemPomodoroChime::SystemPomodoroChime()
{
    prepare();
}

// Defined here because destroying the sounds needs the complete QSoundEffect, which the header
// only declares.
SystemPomodoroChime::~SystemPomodoroChime() = default;

QUrl SystemPomodoroChime::soundURL(PomodoroPhase phase)
{
    return phase == PomodoroPhase::focus ? QUrl(QStringLiteral("qrc:/tavrel/sounds/focus-chime.wav"))
                                         : QUrl(QStringLiteral("qrc:/tavrel/sounds/break-chime.wav"));
}

void SystemPomodoroChime::prepare()
{
    // The focus sound stands for the pair, since both are set together below.
    if (m_focusSound || QMediaDevices::defaultAudioOutput().isNull())
        return;
    m_focusSound = loadedChimeSound(soundURL(PomodoroPhase::focus));
    m_breakSound = loadedChimeSound(soundURL(PomodoroPhase::shortBreak));
}

void SystemPomodoroChime::play(PomodoroPhase phase)
{
    prepare();
    QSoundEffect *sound = phase == PomodoroPhase::focus ? m_focusSound.get() : m_breakSound.get();
    // Still null when no output has been found so far.
    if (sound)
        sound->play();
}

} // namespace tavrel
