import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The sidebar's Pomodoro entry: a 46-point square showing the timer symbol while no timer is set up,
// else a small ring of the time left in the phase. Its tooltip and accessible value read "Pomodoro"
// or the phase and the time left ("Focus — 24:59"). A click opens the popover beside it; only the
// popover's dismissal closes it again.
AbstractButton {
    id: sidebarItem
    objectName: "pomodoroSidebarItem"
    // The application's PomodoroController.
    property var pomodoro: null
    property bool isPresented: false
    readonly property alias popup: popup

    readonly property bool isIdle: pomodoro === null || pomodoro.isIdle
    readonly property string statusLine: isIdle ? qsTr("Pomodoro")
                                                : qsTr("%1 — %2").arg(pomodoro.phaseTitle).arg(pomodoro.remainingText)
    // A finished phase shows a full ring in the colour of the phase to come.
    readonly property real remainingFraction: isIdle ? 0 : pomodoro.isFinished ? 1 : Math.max(0.001, 1 - pomodoro.progress)
    readonly property string ringPhase: isIdle ? "focus" : pomodoro.isFinished ? pomodoro.nextPhase : pomodoro.phase

    implicitWidth: 46
    implicitHeight: 46
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: qsTr("Pomodoro")
    Accessible.description: statusLine
    ToolTip.visible: hovered && !isPresented
    ToolTip.delay: 800
    ToolTip.text: statusLine

    // The ring is the plate's sibling: the plate is transparent unless hovered.
    background: Item {
        SidebarHoverPlate {
            radius: 12
            isSelected: sidebarItem.isPresented
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            visible: sidebarItem.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
    contentItem: Item {
        SymbolIcon {
            objectName: "timerSymbol"
            anchors.centerIn: parent
            visible: sidebarItem.isIdle
            name: "timer"
            size: 19
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
        PomodoroRing {
            objectName: "miniRing"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: !sidebarItem.isIdle
            lineWidth: 3.5
            fraction: sidebarItem.remainingFraction
            arcColor: sidebarItem.ringPhase === "focus" ? Theme.accent : Theme.success
            arcOpacity: sidebarItem.pomodoro && sidebarItem.pomodoro.isPaused ? 0.45 : 1
        }
    }

    onClicked: isPresented = true
    onIsPresentedChanged: isPresented ? popup.open() : popup.close()

    Popup {
        id: popup
        objectName: "pomodoroPopup"
        // Beside the item's trailing edge, growing upwards from its foot; kept inside the window.
        x: sidebarItem.width + 10
        y: sidebarItem.height - height
        margins: 8
        padding: 0
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: sidebarItem.isPresented = false
        background: Rectangle {
            radius: 14
            color: Theme.neutral.backgroundElevated
            border.width: 1
            border.color: Theme.neutral.separator
            BoxShadow {
                cornerRadius: 14
                blur: 24
                offsetY: 12
                color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.16)
            }
        }
        contentItem: Loader {
            // A new panel for every presentation.
            active: popup.visible
            sourceComponent: PomodoroPopover {
                pomodoro: sidebarItem.pomodoro
                background: null
            }
        }
    }
}
