import QtQuick
import Tavrel.Desktop

// The card surface most screens put their blocks on: `Theme.neutral.surface` in a rounded shape
// (radius 22 unless given), a 1-point border inside its edge in the separator colour at 0.7, and a
// black shadow at 5% opacity, blur 18, 10 points down. Use it as a control's background; the control
// pads its content.
Rectangle {
    id: card
    property real cornerRadius: 22

    radius: Math.min(cornerRadius, width / 2, height / 2)
    color: Theme.neutral.surface

    BoxShadow {
        cornerRadius: card.radius
        blur: 18
        offsetY: 10
        color: Qt.rgba(0, 0, 0, 0.05)
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.withOpacity(Theme.neutral.separator, 0.7)
    }
}
