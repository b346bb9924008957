import QtQuick
import QtQuick.Controls

// A push button of the status screens; the default one (Return) is filled with the accent colour.
Button {
    id: control
    property bool isDefault: false

    implicitHeight: Theme.controlHeight
    implicitWidth: Math.max(88, contentItem.implicitWidth + leftPadding + rightPadding)
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: Theme.bodySize
    font.weight: isDefault ? Font.DemiBold : Font.Normal
    focusPolicy: Qt.TabFocus

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.isDefault ? Theme.textOnAccent : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.controlRadius
        color: control.isDefault ? (control.down ? Theme.accentPressed : Theme.accent)
                                 : (control.down ? Theme.controlPressed : Theme.controlBackground)
        border.width: control.visualFocus ? 2 : (control.isDefault ? 0 : 1)
        border.color: control.visualFocus ? Theme.focusRing : Theme.controlBorder
    }
}
