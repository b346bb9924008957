import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A minus and a plus button that step a whole number within from...to. A value outside the range
// is kept as given until stepped: a step lands inside the range. Both buttons are reached with Tab
// and pressed with Space; while either has the focus, Up and Down step as well.
Row {
    id: stepper
    property int value: 0
    property int from: 0
    property int to: 100
    property string accessibleName: ""

    signal stepped(int value)

    function step(delta) {
        const next = Math.max(from, Math.min(to, value + delta))
        if (next !== value)
            stepped(next)
    }

    spacing: 0
    Accessible.role: Accessible.SpinBox
    Accessible.name: accessibleName
    Keys.onUpPressed: stepper.step(1)
    Keys.onDownPressed: stepper.step(-1)

    function focusEnabledButton() {
        for (let i = 0; i < buttons.count; ++i) {
            const button = buttons.itemAt(i)
            if (button && button.enabled) {
                button.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    Repeater {
        id: buttons
        model: [{ delta: -1, glyph: "\u2212", name: qsTr("Decrease") },
                { delta: 1, glyph: "+", name: qsTr("Increase") }]
        delegate: AbstractButton {
            id: stepButton
            required property var modelData
            objectName: modelData.delta < 0 ? "decrementButton" : "incrementButton"
            implicitWidth: 30
            implicitHeight: 26
            enabled: modelData.delta < 0 ? stepper.value > stepper.from : stepper.value < stepper.to
            focusPolicy: Qt.TabFocus
            autoRepeat: true
            Accessible.name: modelData.name
            opacity: enabled ? 1 : 0.4
            // A button that reaches its end gives the focus to the other one, so the keys go on working.
            onActiveFocusChanged: if (!activeFocus && !enabled) Qt.callLater(stepper.focusEnabledButton)
            background: Rectangle {
                radius: 6
                color: stepButton.down ? Theme.neutral.surfaceMuted : Theme.neutral.surface
                border.width: stepButton.visualFocus ? 2 : 1
                border.color: stepButton.visualFocus ? Theme.accentStrong : Theme.neutral.separator
            }
            contentItem: Text {
                text: stepButton.modelData.glyph
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Theme.textSecondary
            }
            onClicked: stepper.step(modelData.delta)
        }
    }
}
