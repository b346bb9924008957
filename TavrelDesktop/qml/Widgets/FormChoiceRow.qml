import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One choice of an inline picker: an optional symbol, the title and a check mark while selected.
// Reached with Tab and picked with Space or a click.
AbstractButton {
    id: row
    property string symbol: ""
    property bool selected: false

    Layout.fillWidth: true
    implicitHeight: 30
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    leftPadding: 6
    rightPadding: 6
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: selected

    contentItem: RowLayout {
        spacing: 8
        SymbolText {
            visible: row.symbol !== ""
            name: row.symbol
            size: 15
            color: row.selected ? Theme.accent : Theme.textSecondary
            Layout.preferredWidth: 18
        }
        Text {
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: row.selected ? Font.Bold : Font.Medium
            color: Theme.textPrimary
        }
        SymbolText {
            objectName: "choiceCheckmark"
            visible: row.selected
            name: "checkmark"
            size: 14
            color: Theme.accent
        }
    }
    background: Rectangle {
        radius: 6
        color: row.hovered || row.visualFocus ? Theme.withOpacity(Theme.textPrimary, 0.05) : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: Theme.accentStrong
    }
}
