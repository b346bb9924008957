import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A compact button of the entry popovers: bordered; "destructive" writes its title in the danger
// colour, "prominent" (the popover's default action, the one Return runs) is filled with the accent.
// Reached with Tab and pressed with Space; a tooltip shows while hovered when one is given.
Button {
    id: control
    // "bordered", "destructive" or "prominent".
    property string role: "bordered"
    property string toolTip: ""

    implicitHeight: 26
    implicitWidth: Math.max(56, contentItem.implicitWidth + leftPadding + rightPadding)
    leftPadding: 11
    rightPadding: 11
    topPadding: 0
    bottomPadding: 0
    font.family: Theme.roundedFontFamily
    font.pixelSize: 12
    font.weight: role === "prominent" ? Font.Bold : Font.DemiBold
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.name: text
    Accessible.description: toolTip
    ToolTip.visible: toolTip !== "" && hovered
    ToolTip.delay: 600
    ToolTip.text: toolTip

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.role === "prominent" ? Theme.onAccent
             : control.role === "destructive" ? Theme.danger : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 7
        color: {
            const base = control.role === "prominent" ? Theme.azure.shade500 : Theme.surface
            return control.down ? Qt.darker(base, 1.12) : control.hovered && control.role !== "prominent"
                   ? Qt.darker(base, 1.04) : base
        }
        border.width: control.visualFocus ? 2 : (control.role === "prominent" ? 0 : 1)
        border.color: control.visualFocus ? Theme.accentStrong : Theme.separator
    }
}
