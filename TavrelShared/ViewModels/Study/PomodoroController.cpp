/*
 * Drives the pomodoro timer by passing commands, settings, the current run and the time to the
 * engine, then taking over the run and snapshot it returns. Commands go through send() and setting
 * changes through applySettings(); both end in accept(), which publishes, chimes, saves and sets
 * the ticker. An engine exception stops either path before accept(), so run and snapshot stay as
 * they were. The store keeps run, settings and chime choice between launches.
 */
#include "ViewModels/Study/PomodoroController.h"

#include "Foundation/PublishedValue.h"
#include "Study/LearningEngine.h"
#include "Study/PomodoroStore.h"

#include <exception>

namespace tavrel {

namespace {

constexpr std::int64_t pomodoroSecondsPerMinute = 60;

} // namespace

std::int64_t focusMinutes(const PomodoroSettings &settings)
{
    // Whole minutes only: 1530 seconds give 25, the odd 30 seconds being dropped.
    return settings.focusSeconds / pomodoroSecondsPerMinute;
}

std::int64_t shortBreakMinutes(const PomodoroSettings &settings)
{
    return settings.shortBreakSeconds / pomodoroSecondsPerMinute;
}

std::int64_t longBreakMinutes(const PomodoroSettings &settings)
{
    return settings.longBreakSeconds / pomodoroSecondsPerMinute;
}

void setFocusMinutes(PomodoroSettings &settings, std::int64_t minutes)
{
    // Clamped before multiplying, so an extreme minute count never reaches the product.
    settings.focusSeconds = PomodoroLimits::focusMinutes.clamped(minutes) * pomodoroSecondsPerMinute;
}

void setShortBreakMinutes(PomodoroSettings &settings, std::int64_t minutes)
{
    settings.shortBreakSeconds = PomodoroLimits::breakMinutes.clamped(minutes) * pomodoroSecondsPerMinute;
}

void setLongBreakMinutes(PomodoroSettings &settings, std::int64_t minutes)
{
    settings.longBreakSeconds = PomodoroLimits::breakMinutes.clamped(minutes) * pomodoroSecondsPerMinute;
}

QString remainingText(const PomodoroSnapshot &snapshot)
{
    // A negative remainder shows as 00:00. Otherwise 1500 seconds give 25:00, and 3725 give
    // 1:02:05: 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes, 5 seconds over.
    const std::int64_t remaining = snapshot.remainingSeconds < 0 ? 0 : snapshot.remainingSeconds;
    const std::int64_t hours = remaining / 3600;
    const std::int64_t minutes = (remaining % 3600) / 60;
    const std::int64_t seconds = remaining % 60;
    if (hours == 0)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(seconds));
}

QString phaseTitle(PomodoroPhase phase)
{
    switch (phase) {
    case PomodoroPhase::focus: return QStringLiteral("Focus");
    case PomodoroPhase::shortBreak: return QStringLiteral("Short break");
    case PomodoroPhase::longBreak: return QStringLiteral("Long break");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("Focus");
}

// The store and the engine must be set, as both are used unchecked here; the clock and the chime
// may be left empty.
PomodoroController::PomodoroController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // Has to come before the first m_deps.now() below, since calling an empty std::function
    // throws.
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_ticker.setInterval(tickIntervalMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &PomodoroController::refresh);

    m_settings = m_deps.store->loadSettings();
    m_isChimeEnabled = m_deps.store->isChimeEnabled();
    const std::optional<PomodoroRun> stored = m_deps.store->loadRun();
    try {
        // The stored run goes through the engine with the current time before anything is shown,
        // and is written back only if the engine returned a different one.
        const PomodoroTransition transition =
            m_deps.engine->apply(PomodoroCommand::project, m_settings, stored, m_deps.now());
        m_run = transition.run;
        m_snapshot = transition.snapshot;
        if (m_run != stored)
            m_deps.store->saveRun(m_run);
    } catch (const std::exception &) {
        // An unreadable stored run: the timer starts idle and the stored run stays as it was.
        m_run.reset();
        // With no run, stop yields the engine's own idle snapshot; a default one stands in if that
        // throws too.
        try {
            m_snapshot = m_deps.engine->apply(PomodoroCommand::stop, m_settings, std::nullopt, m_deps.now()).snapshot;
        } catch (const std::exception &) {
            m_snapshot = PomodoroSnapshot{};
        }
    }
    m_hasTransitioned = true;
    // A restored run that is still running starts ticking at once.
    updateTicker();
}

PomodoroController::~PomodoroController() = default;

QString PomodoroController::phaseTitle() const
{
    // Qualified because the member of the same name hides the free function.
    return tavrel::phaseTitle(m_snapshot.phase);
}

QString PomodoroController::primaryActionTitle() const
{
    // The order of checks matches performPrimaryAction(), so the title names the command that the
    // button sends.
    if (!m_run)
        return QStringLiteral("Start");
    // Here the coming phase decides, while statusText() goes by the phase that has just ended.
    if (m_snapshot.isFinished)
        return m_snapshot.nextPhase == PomodoroPhase::focus ? QStringLiteral("Start focus")
                                                            : QStringLiteral("Start break");
    return m_snapshot.isPaused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

QString PomodoroController::statusText() const
{
    if (!m_run)
        return QStringLiteral("Ready when you are");
    if (m_snapshot.isFinished)
        return m_snapshot.phase == PomodoroPhase::focus ? QStringLiteral("Focus complete — take a break")
                                                        : QStringLiteral("Break over");
    if (m_snapshot.isPaused)
        return QStringLiteral("Paused");
    return m_snapshot.phase == PomodoroPhase::focus ? QStringLiteral("Stay on this one thing")
                                                    : QStringLiteral("Step away from the screen");
}

QString PomodoroController::remainingText() const
{
    return tavrel::remainingText(m_snapshot);
}

qint64 PomodoroController::focusMinutes() const
{
    return tavrel::focusMinutes(m_settings);
}

qint64 PomodoroController::shortBreakMinutes() const
{
    return tavrel::shortBreakMinutes(m_settings);
}

qint64 PomodoroController::longBreakMinutes() const
{
    return tavrel::longBreakMinutes(m_settings);
}

void PomodoroController::send(PomodoroCommand command)
{
    PomodoroTransition transition;
    try {
        transition = m_deps.engine->apply(command, m_settings, m_run, m_deps.now());
    } catch (const std::exception &) {
        setErrorMessage(unavailableMessage);
        return;
    }
    accept(transition);
}

void PomodoroController::applySettings(const PomodoroSettings &settings)
{
    PomodoroTransition transition;
    try {
        // The engine tries the new settings before they replace m_settings, so a refusal leaves
        // nothing to undo.
        transition = m_deps.engine->apply(PomodoroCommand::applySettings, settings, m_run, m_deps.now());
    } catch (const std::exception &) {
        // Settings the engine cannot take are neither kept nor saved.
        setErrorMessage(unavailableMessage);
        return;
    }
    if (m_settings != settings) {
        m_settings = settings;
        m_deps.store->saveSettings(settings);
        // Listeners to this signal see the new settings but still the old run and snapshot, which
        // accept() replaces afterwards.
        emit settingsChanged();
    }
    accept(transition);
}

void PomodoroController::accept(const PomodoroTransition &transition)
{
    // Copied before m_run is overwritten, because the chime and the save below compare old with
    // new.
    const std::optional<PomodoroRun> previous = m_run;
    m_run = transition.run;
    // The titles and status text also depend on whether a run exists, so gaining or losing one is
    // signalled even when the snapshots are equal.
    if (m_snapshot != transition.snapshot || previous.has_value() != m_run.has_value()) {
        m_snapshot = transition.snapshot;
        emit snapshotChanged();
    }
    // Any accepted transition clears an earlier error.
    setErrorMessage(std::nullopt);

    // Needs a run both before and after: focus to short break can chime, while starting from idle
    // or stopping stays silent.
    const bool phaseChanged = previous && m_run && previous->phase != m_run->phase;
    if (m_isChimeEnabled && phaseChanged && m_hasTransitioned && m_deps.chime)
        m_deps.chime->play(m_run->phase);
    m_hasTransitioned = true;

    // An unchanged run is not written again, so a transition that alters only the snapshot costs
    // no save.
    if (m_run != previous)
        m_deps.store->saveRun(m_run);
    updateTicker();
}

void PomodoroController::performPrimaryAction()
{
    if (!m_run)
        send(PomodoroCommand::start);
    else if (m_snapshot.isFinished)
        send(PomodoroCommand::advance);
    else if (m_snapshot.isPaused)
        send(PomodoroCommand::resume);
    else
        send(PomodoroCommand::pause);
}

void PomodoroController::setChimeEnabled(bool enabled)
{
    // Written to the store on each call, even when the published value stays the same.
    m_deps.store->setChimeEnabled(enabled);
    publishValue(this, m_isChimeEnabled, enabled, &PomodoroController::isChimeEnabledChanged);
}

void PomodoroController::applyChangedSettings(const std::function<void(PomodoroSettings &)> &change)
{
    // The change is made on a copy, so applySettings() can still compare it with m_settings and
    // drop it if the engine throws.
    PomodoroSettings changed = m_settings;
    change(changed);
    applySettings(changed);
}

void PomodoroController::setFocusMinutes(qint64 minutes)
{
    applyChangedSettings([minutes](PomodoroSettings &settings) { tavrel::setFocusMinutes(settings, minutes); });
}

void PomodoroController::setShortBreakMinutes(qint64 minutes)
{
    applyChangedSettings([minutes](PomodoroSettings &settings) { tavrel::setShortBreakMinutes(settings, minutes); });
}

void PomodoroController::setLongBreakMinutes(qint64 minutes)
{
    applyChangedSettings([minutes](PomodoroSettings &settings) { tavrel::setLongBreakMinutes(settings, minutes); });
}

void PomodoroController::setSettingsFocusPhasesPerCycle(qint64 count)
{
    applyChangedSettings([count](PomodoroSettings &settings) {
        settings.focusPhasesPerCycle = PomodoroLimits::focusPhasesPerCycle.clamped(count);
    });
}

void PomodoroController::setAutoContinue(bool autoContinue)
{
    applyChangedSettings([autoContinue](PomodoroSettings &settings) { settings.autoContinue = autoContinue; });
}

void PomodoroController::setErrorMessage(std::optional<QString> message)
{
    publishValue(this, m_errorMessage, std::move(message), &PomodoroController::errorMessageChanged);
}

void PomodoroController::updateTicker()
{
    if (m_snapshot.isRunning) {
        // Calling start() on an active QTimer restarts its interval, so doing it on each
        // transition would keep pushing the next tick back.
        if (!m_ticker.isActive())
            m_ticker.start();
    } else {
        m_ticker.stop();
    }
}

} // namespace tavrel
