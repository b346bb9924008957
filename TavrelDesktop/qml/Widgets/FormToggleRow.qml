import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A titled switch row of a grouped form, tinted with the accent. `checked` follows its source:
// after a flip the switch returns to it, so a change its owner refused shows the stored value again.
RowLayout {
    id: row
    property string text: ""
    property bool checked: false
    signal toggled(bool checked)

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: row.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    Switch {
        id: control
        objectName: "formSwitch"
        focusPolicy: Qt.TabFocus
        checked: row.checked
        Accessible.name: row.text
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(() => row.checked)
        }
        indicator: SwitchIndicator { owner: control }
    }
}
