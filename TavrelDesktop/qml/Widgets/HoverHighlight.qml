import QtQuick
import Tavrel.Desktop

// Makes a clickable tile or control answer the pointer. Put it inside the tile: it fills its
// parent and draws below the parent's content. Style "surface": while hovered, a faint plate of the
// text colour at 5% and a lifted shadow; style "control": a slight enlargement of `target` (the
// parent unless given). Both ease out over 0.18 s; the pointing-hand cursor shows while hovered.
Item {
    id: highlight
    property string style: "surface"
    property real cornerRadius: 0
    property Item target: parent
    readonly property bool isHovering: hover.hovered

    // 0.9 while a surface is hovered, else 0: scales the shadow and the plate.
    property real surfaceLift: style === "surface" && isHovering ? 0.9 : 0
    property real controlScale: style === "control" && isHovering ? 1.035 : 1

    anchors.fill: parent
    z: -1

    Behavior on surfaceLift {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }
    Behavior on controlScale {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    Rectangle {
        objectName: "hoverPlate"
        anchors.fill: parent
        radius: highlight.cornerRadius
        color: Theme.withOpacity(Theme.textPrimary, 0.05 * highlight.surfaceLift / 0.9)
        BoxShadow {
            cornerRadius: highlight.cornerRadius
            blur: 18 * highlight.surfaceLift
            offsetY: 10 * highlight.surfaceLift
            color: Qt.rgba(0, 0, 0, 0.05 * highlight.surfaceLift)
        }
    }
    Binding {
        target: highlight.target
        property: "scale"
        value: highlight.controlScale
        when: highlight.style === "control" && highlight.target !== null
        restoreMode: Binding.RestoreBindingOrValue
    }
}
