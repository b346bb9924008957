import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The Pomodoro timer's panel: the ring with the time left, the phase and a status line, the dots of
// the cycle's focus phases, the main button with Skip and Reset, the timer's error, and the Timings
// editor. It keeps no timer logic: every action goes to the one controller and every figure is read
// from it. Built anew for each presentation, so the editor starts closed.
Pane {
    id: popover
    objectName: "pomodoroPopover"
    // The application's PomodoroController.
    property var pomodoro: null
    property bool isEditingSettings: false

    readonly property color phaseColor: pomodoro && pomodoro.phase !== "focus" ? Theme.success : Theme.accent
    readonly property string primarySymbol: !pomodoro || pomodoro.isIdle ? "play.fill"
                                          : pomodoro.isFinished ? "forward.fill"
                                          : pomodoro.isPaused ? "play.fill" : "pause.fill"

    // Exactly 300 points wide, however it is hosted; as tall as its content.
    implicitWidth: 300
    width: 300
    padding: 20
    background: Rectangle { color: Theme.neutral.backgroundElevated }

    Component.onCompleted: if (pomodoro) pomodoro.refresh()

    contentItem: ColumnLayout {
        spacing: 18

        // The timer's face.
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            PomodoroRing {
                objectName: "pomodoroRing"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 150
                Layout.preferredHeight: 150
                lineWidth: 11
                fraction: popover.pomodoro ? popover.pomodoro.progress : 0
                arcColor: popover.phaseColor
                Text {
                    objectName: "remainingText"
                    anchors.centerIn: parent
                    text: popover.pomodoro ? popover.pomodoro.remainingText : ""
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 34
                    font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 2
                Text {
                    objectName: "phaseTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: !popover.pomodoro || popover.pomodoro.isIdle ? qsTr("Ready to focus") : popover.pomodoro.phaseTitle
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 15
                    font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "statusText"
                    Layout.alignment: Qt.AlignHCenter
                    text: popover.pomodoro ? popover.pomodoro.statusText : ""
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
            }
        }

        // The focus phases done in this cycle.
        Row {
            objectName: "cycleDots"
            Layout.alignment: Qt.AlignHCenter
            spacing: 7
            Repeater {
                model: Math.max(1, popover.pomodoro ? popover.pomodoro.focusPhasesPerCycle : 1)
                delegate: Rectangle {
                    required property int index
                    width: 7
                    height: 7
                    radius: 3.5
                    color: popover.pomodoro && index < popover.pomodoro.completedFocusPhasesInCycle
                           ? Theme.accent : Theme.neutral.surfaceMuted
                }
            }
        }

        // The controls.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            GradientButton {
                objectName: "primaryButton"
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                title: popover.pomodoro ? popover.pomodoro.primaryActionTitle : ""
                systemImage: popover.primarySymbol
                onClicked: popover.pomodoro.performPrimaryAction()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                // Reset shows whenever a timer is set up, Skip only then.
                visible: popover.pomodoro !== null && !popover.pomodoro.isIdle
                PomodoroControlButton {
                    id: skipButton
                    objectName: "skipButton"
                    visible: popover.pomodoro !== null && popover.pomodoro.canSkip
                    symbol: "forward.end.fill"
                    title: qsTr("Skip")
                    onClicked: popover.pomodoro.skip()
                }
                PomodoroControlButton {
                    id: resetButton
                    objectName: "resetButton"
                    visible: popover.pomodoro !== null && !popover.pomodoro.isIdle
                    symbol: "arrow.counterclockwise"
                    title: qsTr("Reset")
                    onClicked: popover.pomodoro.reset()
                }
            }
        }

        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: text !== ""
            text: popover.pomodoro ? popover.pomodoro.errorMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.danger
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.neutral.separator
        }

        // The settings: the Timings header, then the summary or the editor.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            AbstractButton {
                id: timingsHeader
                objectName: "timingsHeader"
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                Accessible.name: qsTr("Timings")
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon {
                        name: "slider.horizontal.3"
                        size: 13
                        color: Theme.textSecondary
                    }
                    Text {
                        text: qsTr("Timings")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(12.5)
                        font.weight: Font.ExtraBold
                        color: Theme.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    SymbolIcon {
                        objectName: "timingsChevron"
                        name: popover.isEditingSettings ? "chevron.up" : "chevron.down"
                        size: 10
                        font.weight: Font.Bold
                        color: Theme.textSecondary
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: "transparent"
                    border.width: timingsHeader.visualFocus ? 2 : 0
                    border.color: Theme.accentStrong
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                onClicked: popover.isEditingSettings = !popover.isEditingSettings
            }
            Text {
                objectName: "settingsSummary"
                Layout.fillWidth: true
                visible: !popover.isEditingSettings
                text: popover.pomodoro
                      ? qsTr("%1 · %2 · %3 min, long break every %4%5")
                            .arg(popover.pomodoro.focusMinutes).arg(popover.pomodoro.shortBreakMinutes)
                            .arg(popover.pomodoro.longBreakMinutes).arg(popover.pomodoro.settingsFocusPhasesPerCycle)
                            .arg(popover.pomodoro.autoContinue ? qsTr(", auto") : "")
                      : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(11.5)
                font.weight: Font.DemiBold
                color: Theme.textTertiary
            }
            ColumnLayout {
                objectName: "timingsEditor"
                Layout.fillWidth: true
                visible: popover.isEditingSettings
                spacing: 8
                PomodoroStepperRow {
                    objectName: "focusRow"
                    title: qsTr("Focus")
                    unit: qsTr(" min")
                    value: popover.pomodoro ? popover.pomodoro.focusMinutes : 0
                    from: 1
                    to: 180
                    onStepped: next => popover.pomodoro.focusMinutes = next
                }
                PomodoroStepperRow {
                    objectName: "shortBreakRow"
                    title: qsTr("Short break")
                    unit: qsTr(" min")
                    value: popover.pomodoro ? popover.pomodoro.shortBreakMinutes : 0
                    from: 1
                    to: 60
                    onStepped: next => popover.pomodoro.shortBreakMinutes = next
                }
                PomodoroStepperRow {
                    objectName: "longBreakRow"
                    title: qsTr("Long break")
                    unit: qsTr(" min")
                    value: popover.pomodoro ? popover.pomodoro.longBreakMinutes : 0
                    from: 1
                    to: 60
                    onStepped: next => popover.pomodoro.longBreakMinutes = next
                }
                PomodoroStepperRow {
                    objectName: "cycleRow"
                    title: qsTr("Cycle")
                    unit: qsTr(" focus")
                    value: popover.pomodoro ? popover.pomodoro.settingsFocusPhasesPerCycle : 0
                    from: 1
                    to: 12
                    onStepped: next => popover.pomodoro.settingsFocusPhasesPerCycle = next
                }
                PomodoroSwitchRow {
                    objectName: "autoContinueRow"
                    title: qsTr("Auto-continue")
                    subtitle: qsTr("Next phase starts on its own")
                    checked: popover.pomodoro !== null && popover.pomodoro.autoContinue
                    onToggled: value => popover.pomodoro.autoContinue = value
                }
                PomodoroSwitchRow {
                    objectName: "soundRow"
                    title: qsTr("Sound")
                    subtitle: qsTr("Chime when the phase changes")
                    checked: popover.pomodoro !== null && popover.pomodoro.isChimeEnabled
                    onToggled: value => popover.pomodoro.setChimeEnabled(value)
                }
            }
        }
    }

    component PomodoroControlButton: AbstractButton {
        id: control
        property string symbol: ""
        property string title: ""
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        topPadding: 9
        bottomPadding: 9
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.name: title
        opacity: down ? 0.8 : 1
        background: Rectangle {
            radius: 11
            color: Theme.neutral.surface
            border.width: control.visualFocus ? 2 : 1
            border.color: control.visualFocus ? Theme.accentStrong : Theme.withOpacity(Theme.neutral.separator, 0.7)
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        contentItem: Item {
            implicitWidth: controlRow.implicitWidth
            implicitHeight: controlRow.implicitHeight
            Row {
                id: controlRow
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: control.symbol
                    size: 13
                    color: Theme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: control.title
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(12.5)
                    font.weight: Font.ExtraBold
                    color: Theme.textSecondary
                }
            }
        }
    }

    component PomodoroStepperRow: RowLayout {
        id: stepperRow
        property string title: ""
        property string unit: ""
        property int value: 0
        property int from: 1
        property int to: 1
        signal stepped(int next)
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: stepperRow.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "value"
            text: String(stepperRow.value) + stepperRow.unit
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.ExtraBold
            color: Theme.textPrimary
        }
        CountStepper {
            objectName: "stepper"
            value: stepperRow.value
            from: stepperRow.from
            to: stepperRow.to
            accessibleName: stepperRow.title
            onStepped: next => stepperRow.stepped(next)
        }
    }

    component PomodoroSwitchRow: RowLayout {
        id: switchRow
        property string title: ""
        property string subtitle: ""
        property bool checked: false
        signal toggled(bool value)
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            spacing: 1
            Text {
                text: switchRow.title
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            Text {
                text: switchRow.subtitle
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.textTertiary
            }
        }
        Item { Layout.fillWidth: true }
        Switch {
            objectName: "switch"
            checked: switchRow.checked
            focusPolicy: Qt.TabFocus
            Accessible.name: switchRow.title
            scale: 0.8
            // The controller decides: the switch shows what it published, not the click.
            onToggled: {
                switchRow.toggled(checked)
                checked = Qt.binding(() => switchRow.checked)
            }
        }
    }
}
