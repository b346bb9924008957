import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A daily-limit stepper: the title, the value and the two step buttons. Each step is handed on at
// once as `stepped(+1 or -1)`; a button whose step would leave the range is disabled.
RowLayout {
    id: row
    property string title: ""
    property int value: 0
    property bool canDecrease: true
    property bool canIncrease: true
    signal stepped(int direction)

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    Text {
        objectName: "stepperValue"
        text: String(row.value)
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }
    Row {
        spacing: 0
        StepButton {
            objectName: "decreaseButton"
            label: "\u2212"
            enabled: row.canDecrease
            Accessible.name: qsTr("Decrease %1").arg(row.title)
            onClicked: row.stepped(-1)
        }
        StepButton {
            objectName: "increaseButton"
            label: "+"
            enabled: row.canIncrease
            Accessible.name: qsTr("Increase %1").arg(row.title)
            onClicked: row.stepped(1)
        }
    }

    component StepButton: AbstractButton {
        id: stepButton
        property string label: ""
        implicitWidth: 28
        implicitHeight: 24
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        opacity: enabled ? 1 : 0.4
        contentItem: Text {
            text: stepButton.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.roundedFontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        background: Rectangle {
            radius: 6
            color: stepButton.down ? Theme.surfaceMuted
                 : stepButton.hovered ? Theme.withOpacity(Theme.textPrimary, 0.06) : Theme.backgroundElevated
            border.width: stepButton.visualFocus ? 2 : 1
            border.color: stepButton.visualFocus ? Theme.accentStrong : Theme.separator
        }
    }
}
