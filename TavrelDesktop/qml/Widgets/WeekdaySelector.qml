import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// Seven day toggles, Monday to Sunday whatever the locale's first day of the week, labelled with the
// locale's narrow names and titled with the full ones. `selection` holds the chosen days as numbers
// 1 (Monday) to 7; a click or Space emits `toggled` with the day, and the owner changes the set
// (clearing every day is allowed).
RowLayout {
    id: selector
    property var selection: []

    signal toggled(int day)

    spacing: 4

    Repeater {
        model: CalendarWeekdays.symbols()
        delegate: AbstractButton {
            id: dayButton
            required property var modelData
            readonly property bool isSelected: selector.selection.indexOf(modelData.day) >= 0
            objectName: "weekdayButton_" + modelData.day
            implicitWidth: 30
            implicitHeight: 26
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            checkable: false
            Accessible.role: Accessible.CheckBox
            Accessible.name: modelData.fullName
            Accessible.checked: isSelected
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: modelData.fullName
            onClicked: selector.toggled(modelData.day)

            contentItem: Text {
                objectName: "weekdayLabel"
                text: dayButton.modelData.narrowName
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 11
                font.weight: Font.Bold
                // White is unreadable on the pale dark-mode accent, so there the light ink takes over.
                color: !dayButton.isSelected ? Theme.textPrimary
                     : Theme.isDark ? Theme.colorPair("textPrimary").light : Theme.onAccent
            }
            background: Rectangle {
                radius: 7
                color: dayButton.isSelected ? Theme.accent : Theme.surfaceMuted
                border.width: dayButton.visualFocus ? 2 : 0
                border.color: Theme.accentStrong
            }
        }
    }
}
