import QtQuick
import QtTest
import Tavrel.ViewModels

// The Pomodoro timer driven the way its sheet drives it.
TestCase {
    name: "Pomodoro"

    property PomodoroController pomodoro: null

    SignalSpy {
        id: settingsSpy
        target: pomodoro
        signalName: "settingsChanged"
    }

    function init() {
        fixture.pomodoroRefusesSettings = false
        pomodoro = fixture.startPomodoro()
        settingsSpy.clear()
    }

    function cleanup() {
        pomodoro = null
    }

    function test_a_150_minute_focus_reads_two_and_a_half_hours() {
        compare(pomodoro.statusText, "Ready when you are")
        compare(pomodoro.primaryActionTitle, "Start")
        verify(pomodoro.isIdle)

        pomodoro.focusMinutes = 150
        compare(pomodoro.focusMinutes, 150)
        compare(fixture.storedFocusMinutes(), 150)
        compare(settingsSpy.count, 1)

        pomodoro.performPrimaryAction()
        compare(pomodoro.remainingText, "2:30:00")
        compare(pomodoro.phaseTitle, "Focus")
        compare(pomodoro.statusText, "Stay on this one thing")
        compare(pomodoro.primaryActionTitle, "Pause")
        verify(pomodoro.isRunning)

        fixture.advanceClock(30)
        pomodoro.refresh()
        compare(pomodoro.remainingText, "2:29:30")
        pomodoro.performPrimaryAction()
        verify(pomodoro.isPaused)
        compare(pomodoro.primaryActionTitle, "Resume")
    }

    function test_a_finished_focus_offers_the_break() {
        pomodoro.autoContinue = false
        pomodoro.focusMinutes = 1
        pomodoro.performPrimaryAction()
        fixture.advanceClock(61)
        pomodoro.refresh()
        verify(pomodoro.isFinished)
        compare(pomodoro.statusText, "Focus complete — take a break")
        compare(pomodoro.primaryActionTitle, "Start break")
        verify(!pomodoro.canSkip)
        compare(fixture.chimeCount(), 0)

        pomodoro.performPrimaryAction()
        compare(pomodoro.phaseTitle, "Short break")
        compare(fixture.chimeCount(), 1)
    }

    function test_minutes_are_kept_within_their_limits_data() {
        return [
            { tag: "focus below", property: "focusMinutes", value: 0, kept: 1 },
            { tag: "focus above", property: "focusMinutes", value: 500, kept: 180 },
            { tag: "short break above", property: "shortBreakMinutes", value: 61, kept: 60 },
            { tag: "long break below", property: "longBreakMinutes", value: -3, kept: 1 },
            { tag: "phases above", property: "settingsFocusPhasesPerCycle", value: 13, kept: 12 },
        ]
    }

    function test_minutes_are_kept_within_their_limits(data) {
        pomodoro[data.property] = data.value
        compare(pomodoro[data.property], data.kept)
        compare(pomodoro.errorMessage, "")
    }

    function test_settings_the_engine_refuses_keep_the_old_ones() {
        pomodoro.focusMinutes = 50
        pomodoro.performPrimaryAction()
        const remaining = pomodoro.remainingText
        settingsSpy.clear()

        fixture.pomodoroRefusesSettings = true
        pomodoro.focusMinutes = 90
        compare(pomodoro.focusMinutes, 50)
        compare(fixture.storedFocusMinutes(), 50)
        compare(settingsSpy.count, 0)
        compare(pomodoro.errorMessage, "The timer is unavailable.")
        compare(pomodoro.remainingText, remaining)
        verify(pomodoro.isRunning)

        fixture.pomodoroRefusesSettings = false
        pomodoro.focusMinutes = 90
        compare(pomodoro.focusMinutes, 90)
        compare(fixture.storedFocusMinutes(), 90)
        compare(settingsSpy.count, 1)
        compare(pomodoro.errorMessage, "")
    }
}
