import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One icon button of the card editor's formatting row: the symbol in a 24 × 22 frame (and an
// optional label beside it), a tooltip, and the accent fill while its mark is active.
AbstractButton {
    id: button
    property string symbol: ""
    property string label: ""
    property string helpText: ""
    property bool isActive: false
    property color tint: Theme.textPrimary

    implicitWidth: label === "" ? 24 : glyph.width + labelText.implicitWidth + 10
    implicitHeight: 22
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.4
    hoverEnabled: true
    Accessible.name: helpText !== "" ? helpText : label
    ToolTip.visible: hovered && helpText !== ""
    ToolTip.text: helpText
    ToolTip.delay: 600

    background: Rectangle {
        radius: button.isActive ? 0 : 5
        color: button.isActive ? Theme.withOpacity(Theme.accent, 0.16)
             : button.hovered ? Theme.withOpacity(Theme.textPrimary, 0.07) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accentStrong
    }
    contentItem: Row {
        spacing: 4
        SymbolIcon {
            id: glyph
            name: button.symbol
            size: 15
            width: 24
            height: 22
            color: button.tint
        }
        Text {
            id: labelText
            visible: button.label !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: button.tint
        }
    }
}
