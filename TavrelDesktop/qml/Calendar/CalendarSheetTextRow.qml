import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A titled text field of a calendar sheet's form. `edited` carries every change the user types.
RowLayout {
    id: row
    property string title: ""
    property string text: ""
    property string placeholder: ""
    readonly property alias field: input

    signal edited(string text)

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.preferredWidth: 84
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    TextField {
        id: input
        objectName: "sheetTextField"
        Layout.fillWidth: true
        implicitHeight: 28
        text: row.text
        placeholderText: row.placeholder
        leftPadding: 8
        rightPadding: 8
        placeholderTextColor: Theme.textTertiary
        selectByMouse: true
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        color: Theme.textPrimary
        Accessible.name: row.title
        onTextEdited: row.edited(text)
        background: Rectangle {
            radius: 7
            color: Theme.backgroundElevated
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.accentStrong : Theme.separator
        }
    }
}
