import QtQuick
import Tavrel.Desktop

// The track and knob of the switch `owner`, tinted with the accent. While the keyboard has the
// switch a ring stands outside the track, where it also shows on a filled, checked track.
Rectangle {
    id: track
    property Item owner: null
    // The knob slides to its new side; off where a control shows its stored value at once.
    property bool slides: true

    implicitWidth: 36
    implicitHeight: 20
    x: owner ? owner.leftPadding : 0
    y: owner ? (owner.height - height) / 2 : 0
    radius: height / 2
    color: owner && owner.checked ? Theme.accent : Theme.surfaceMuted
    border.width: 1
    border.color: Theme.separator
    Rectangle {
        objectName: "switchKnob"
        width: 16
        height: 16
        radius: 8
        y: 2
        x: track.owner && track.owner.checked ? track.width - width - 2 : 2
        color: Theme.white
        Behavior on x { enabled: track.slides; NumberAnimation { duration: 120 } }
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        visible: track.owner !== null && track.owner.visualFocus
        border.width: 2
        border.color: Theme.accentStrong
    }
}
