import QtQuick
import Tavrel.Desktop

// The sidebar's hover highlight: the surface at 0.55 behind its parent while the pointer is over it,
// fading in and out in 0.12 s; never shown on the selected item, which has its own look.
Rectangle {
    id: plate
    property bool isSelected: false
    readonly property bool isHovering: hover.hovered

    anchors.fill: parent
    color: Theme.withOpacity(Theme.neutral.surface, 0.55)
    opacity: isHovering && !isSelected ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    HoverHandler {
        id: hover
        target: plate.parent
    }
}
