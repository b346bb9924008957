import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The notes screens' quiet symbol button: the symbol at 12 points in a 26-point square, primary while
// hovered or prominent, over a faint rounded fill while hovered.
AbstractButton {
    id: button
    property string symbol: ""
    property string helpText: ""
    property bool isProminent: false
    property color tint: hovered || isProminent ? Theme.textPrimary : Theme.textSecondary

    implicitWidth: 26
    implicitHeight: 26
    padding: 0
    hoverEnabled: true
    // Tab reaches it; a click leaves the keyboard where it was (a new note's editor takes it), so a
    // Space typed next never presses it again.
    focusPolicy: Qt.TabFocus
    ToolTip.visible: hovered && helpText !== ""
    ToolTip.delay: 600
    ToolTip.text: helpText
    Accessible.name: helpText

    background: Rectangle {
        radius: 6
        color: button.hovered ? Theme.withOpacity(Theme.textPrimary, 0.035) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accentStrong
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
    }
    contentItem: SymbolIcon {
        name: button.symbol
        size: 12
        font.weight: Font.DemiBold
        color: button.tint
    }
}
