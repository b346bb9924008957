import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The buttons of sheets and alerts: bordered by default; "prominent" is filled with the accent
// (the confirming button), "destructive" with the danger colour.
Button {
    id: control
    // "bordered", "prominent" or "destructive".
    property string role: "bordered"
    readonly property bool isFilled: role === "prominent" || role === "destructive"
    // The light appearance's danger red in both: the dark one is a text tint, too pale under white.
    readonly property color destructiveFill: Theme.colorPair("dangerText").light

    implicitHeight: 30
    implicitWidth: Math.max(76, contentItem.implicitWidth + leftPadding + rightPadding)
    leftPadding: 14
    rightPadding: 14
    font.family: Theme.roundedFontFamily
    font.pixelSize: 13
    font.weight: isFilled ? Font.Bold : Font.DemiBold
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.isFilled ? Theme.onAccent : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 8
        color: {
            const base = control.role === "prominent" ? Theme.azure.shade500
                       : control.role === "destructive" ? destructiveFill : Theme.surface
            return control.down ? Qt.darker(base, 1.12) : base
        }
        border.width: control.visualFocus && !control.isFilled ? 2 : (control.isFilled ? 0 : 1)
        border.color: control.visualFocus ? Theme.accentStrong : Theme.separator
        // On a filled button the ring lies outside the fill, where it can be told apart.
        Rectangle {
            objectName: "filledFocusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: 11
            color: "transparent"
            visible: control.visualFocus && control.isFilled
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
}
