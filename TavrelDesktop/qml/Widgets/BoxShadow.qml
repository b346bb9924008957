import QtQuick
import Tavrel.Desktop

// A soft drop shadow of a rounded shape the size of the parent: a pre-blurred nine-patch mask
// tinted with `color`, so nothing is blurred while drawing. Put it inside the shape with a negative
// z, which draws it below the shape. `blur` is the shadow's blur radius; a clear colour draws nothing.
BorderImage {
    id: shadow
    property real cornerRadius: 0
    property real blur: 16
    property real offsetX: 0
    property real offsetY: 0
    property color color: "transparent"
    readonly property var mask: Theme.shadowImage(cornerRadius, blur, color)

    z: -1
    x: offsetX - mask.spread
    y: offsetY - mask.spread
    width: parent ? parent.width + 2 * mask.spread : 0
    height: parent ? parent.height + 2 * mask.spread : 0
    visible: color.a > 0
    source: visible ? mask.source : ""
    border.left: mask.border
    border.right: mask.border
    border.top: mask.border
    border.bottom: mask.border
    horizontalTileMode: BorderImage.Stretch
    verticalTileMode: BorderImage.Stretch
    smooth: true
    Accessible.ignored: true
}
