import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A push button of the status screens; the default one (Return) is filled with the accent colour.
Button {
    id: control
    property bool isDefault: false

    implicitHeight: 30
    implicitWidth: Math.max(88, contentItem.implicitWidth + leftPadding + rightPadding)
    leftPadding: 16
    rightPadding: 16
    font.family: Theme.roundedFontFamily
    font.pixelSize: 14
    font.weight: isDefault ? Font.DemiBold : Font.Normal
    focusPolicy: Qt.TabFocus

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.isDefault ? Theme.onAccent : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 8
        color: control.isDefault ? (control.down ? Theme.azure.shade600 : Theme.azure.shade500)
                                 : (control.down ? Theme.surfaceMuted : Theme.surface)
        border.width: control.visualFocus ? 2 : (control.isDefault ? 0 : 1)
        border.color: control.visualFocus ? Theme.accentStrong : Theme.separator
    }
}
