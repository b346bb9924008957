#pragma once

// The application's one Pomodoro timer: it sends each command to the Pomodoro engine with the settings,
// the run and the time, keeps the run the engine returns in the Pomodoro store, chimes when a phase
// begins, and ticks twice a second while a phase runs so the timer's views redraw.

#include "Study/Pomodoro.h"
#include "Study/StudySessionSettings.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class PomodoroChime;
class PomodoroEngine;
class PomodoroStore;

// The ranges the timer's settings may take.
struct PomodoroLimits {
    static constexpr ClosedRange focusMinutes{1, 180};
    static constexpr ClosedRange breakMinutes{1, 60};
    static constexpr ClosedRange focusPhasesPerCycle{1, 12};
};

// Whole-minute views of the three durations: reading truncates the seconds; writing clamps the minutes
// to the limits and stores them as seconds.
[[nodiscard]] std::int64_t focusMinutes(const PomodoroSettings &settings);
[[nodiscard]] std::int64_t shortBreakMinutes(const PomodoroSettings &settings);
[[nodiscard]] std::int64_t longBreakMinutes(const PomodoroSettings &settings);
void setFocusMinutes(PomodoroSettings &settings, std::int64_t minutes);
void setShortBreakMinutes(PomodoroSettings &settings, std::int64_t minutes);
void setLongBreakMinutes(PomodoroSettings &settings, std::int64_t minutes);

// The time left, negative counted as none: "mm:ss" under an hour, else "h:mm:ss".
[[nodiscard]] QString remainingText(const PomodoroSnapshot &snapshot);
// "Focus", "Short break" or "Long break".
[[nodiscard]] QString phaseTitle(PomodoroPhase phase);

class PomodoroController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application container owns the one Pomodoro timer.")
    Q_PROPERTY(bool isIdle READ isIdle NOTIFY snapshotChanged)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY snapshotChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY snapshotChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY snapshotChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY snapshotChanged)
    Q_PROPERTY(double progress READ progress NOTIFY snapshotChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY snapshotChanged)
    Q_PROPERTY(QString phaseTitle READ phaseTitle NOTIFY snapshotChanged)
    // The snapshot's phase and the phase after it, as raw values ("focus", "shortBreak", "longBreak"):
    // the timer's views colour their rings by them.
    Q_PROPERTY(QString phase READ phaseRawValue NOTIFY snapshotChanged)
    Q_PROPERTY(QString nextPhase READ nextPhaseRawValue NOTIFY snapshotChanged)
    Q_PROPERTY(QString primaryActionTitle READ primaryActionTitle NOTIFY snapshotChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY snapshotChanged)
    Q_PROPERTY(qint64 completedFocusPhasesInCycle READ completedFocusPhasesInCycle NOTIFY snapshotChanged)
    Q_PROPERTY(qint64 focusPhasesPerCycle READ focusPhasesPerCycle NOTIFY snapshotChanged)
    Q_PROPERTY(qint64 focusMinutes READ focusMinutes WRITE setFocusMinutes NOTIFY settingsChanged)
    Q_PROPERTY(qint64 shortBreakMinutes READ shortBreakMinutes WRITE setShortBreakMinutes NOTIFY settingsChanged)
    Q_PROPERTY(qint64 longBreakMinutes READ longBreakMinutes WRITE setLongBreakMinutes NOTIFY settingsChanged)
    Q_PROPERTY(qint64 settingsFocusPhasesPerCycle READ settingsFocusPhasesPerCycle WRITE setSettingsFocusPhasesPerCycle
                   NOTIFY settingsChanged)
    Q_PROPERTY(bool autoContinue READ autoContinue WRITE setAutoContinue NOTIFY settingsChanged)
    Q_PROPERTY(bool isChimeEnabled READ isChimeEnabled WRITE setChimeEnabled NOTIFY isChimeEnabledChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    struct Dependencies {
        std::shared_ptr<PomodoroEngine> engine;
        std::shared_ptr<PomodoroStore> store;
        std::shared_ptr<PomodoroChime> chime; // may be null: no sound
        std::function<QDateTime()> now;      // the system clock when empty
    };

    static inline const QString unavailableMessage = QStringLiteral("The timer is unavailable.");
    static constexpr int tickIntervalMilliseconds = 500;

    // Reads the stored settings, run and chime switch and projects the run to now. A stored run the
    // engine cannot read leaves the timer idle; the stored run stays until a new one replaces it.
    explicit PomodoroController(Dependencies dependencies, QObject *parent = nullptr);
    ~PomodoroController() override;

    [[nodiscard]] const PomodoroSnapshot &snapshot() const { return m_snapshot; }
    [[nodiscard]] const PomodoroSettings &settings() const { return m_settings; }
    [[nodiscard]] const std::optional<PomodoroRun> &run() const { return m_run; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool isChimeEnabled() const { return m_isChimeEnabled; }
    [[nodiscard]] bool isTickerActive() const { return m_ticker.isActive(); }

    [[nodiscard]] bool isIdle() const { return !m_run.has_value(); }
    [[nodiscard]] bool canSkip() const { return m_run.has_value() && !m_snapshot.isFinished; }
    [[nodiscard]] QString phaseTitle() const;
    [[nodiscard]] QString primaryActionTitle() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString remainingText() const;

    // Hands one command to the engine; on success keeps and publishes the result, else publishes the
    // unavailable message and keeps everything as it was.
    void send(PomodoroCommand command);
    // The engine is asked first: only settings it accepts are published and saved.
    void applySettings(const PomodoroSettings &settings);

    Q_INVOKABLE void performPrimaryAction();
    Q_INVOKABLE void refresh() { send(PomodoroCommand::project); }
    Q_INVOKABLE void reset() { send(PomodoroCommand::stop); }
    Q_INVOKABLE void skip() { send(PomodoroCommand::advance); }
    Q_INVOKABLE void setChimeEnabled(bool enabled);

    void setFocusMinutes(qint64 minutes);
    void setShortBreakMinutes(qint64 minutes);
    void setLongBreakMinutes(qint64 minutes);
    void setSettingsFocusPhasesPerCycle(qint64 count);
    void setAutoContinue(bool autoContinue);

signals:
    void snapshotChanged();
    void settingsChanged();
    void isChimeEnabledChanged();
    void errorMessageChanged();

private:
    // Publishes the transition, chimes and saves as send() describes.
    void accept(const PomodoroTransition &transition);
    void setErrorMessage(std::optional<QString> message);
    void updateTicker();
    void applyChangedSettings(const std::function<void(PomodoroSettings &)> &change);

    [[nodiscard]] bool isRunning() const { return m_snapshot.isRunning; }
    [[nodiscard]] bool isPaused() const { return m_snapshot.isPaused; }
    [[nodiscard]] bool isFinished() const { return m_snapshot.isFinished; }
    [[nodiscard]] QString phaseRawValue() const { return rawValue(m_snapshot.phase); }
    [[nodiscard]] QString nextPhaseRawValue() const { return rawValue(m_snapshot.nextPhase); }
    [[nodiscard]] double progress() const { return m_snapshot.progress; }
    [[nodiscard]] qint64 completedFocusPhasesInCycle() const { return m_snapshot.completedFocusPhasesInCycle; }
    [[nodiscard]] qint64 focusPhasesPerCycle() const { return m_snapshot.focusPhasesPerCycle; }
    [[nodiscard]] qint64 focusMinutes() const;
    [[nodiscard]] qint64 shortBreakMinutes() const;
    [[nodiscard]] qint64 longBreakMinutes() const;
    [[nodiscard]] qint64 settingsFocusPhasesPerCycle() const { return m_settings.focusPhasesPerCycle; }
    [[nodiscard]] bool autoContinue() const { return m_settings.autoContinue; }
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    Dependencies m_deps;
    PomodoroSettings m_settings;
    std::optional<PomodoroRun> m_run;
    PomodoroSnapshot m_snapshot;
    std::optional<QString> m_errorMessage;
    bool m_isChimeEnabled = true;
    // The first transition after launch only catches up with time that passed while the app was
    // closed; it never chimes.
    bool m_hasTransitioned = false;
    QTimer m_ticker;
};

} // namespace tavrel
