import QtQuick
import Tavrel.Desktop

// A quiet hover highlight for a row: put it inside the row, where it fills its parent behind the
// row's content. While the pointer is over the row, a rounded plate of the primary text colour at
// 2.5%, fading over NoteMotion.hover; a selected row (`isSelected`, drawn by its caller) gets none.
// `isHovering` follows the pointer either way, for the caller's own hover effects.
Item {
    id: quietHover
    property real cornerRadius: 0
    property bool isSelected: false
    readonly property bool isHovering: hover.hovered

    anchors.fill: parent
    z: -1

    HoverHandler { id: hover }
    Rectangle {
        objectName: "quietHoverPlate"
        anchors.fill: parent
        radius: quietHover.cornerRadius
        color: Theme.withOpacity(Theme.textPrimary, 0.025)
        opacity: quietHover.isHovering && !quietHover.isSelected ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: NoteMotion.hover.duration; easing.type: NoteMotion.hover.easing }
        }
    }
}
