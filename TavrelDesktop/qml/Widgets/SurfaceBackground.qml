import QtQuick
import Tavrel.Desktop

// The raised surface of the screens: a rounded shape filled with `Theme.surface`, casting the shared
// surface shadow, with a 1-point border inside its edge in the separator colour at 0.9. Use it as a
// control's background; it adds no padding. A radius of `Theme.radius.pill` gives a capsule.
Rectangle {
    id: surface
    property real cornerRadius: Theme.radius.large

    radius: Math.min(cornerRadius, width / 2, height / 2)
    color: Theme.surface

    BoxShadow {
        cornerRadius: surface.radius
        blur: Theme.surfaceShadow.radius
        offsetX: Theme.surfaceShadow.x
        offsetY: Theme.surfaceShadow.y
        color: Theme.surfaceShadow.color
    }
    Rectangle {
        anchors.fill: parent
        radius: surface.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.withOpacity(Theme.separator, 0.9)
    }
}
