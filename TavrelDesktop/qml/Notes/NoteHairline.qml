import QtQuick
import Tavrel.Desktop

// A 1-point line of the primary text colour at 7% along one edge of its parent ("top", "leading",
// "bottom" or "trailing"), drawn over the parent's content without taking any space of its own.
Rectangle {
    property string edge: "bottom"
    readonly property bool isHorizontal: edge === "top" || edge === "bottom"

    x: edge === "trailing" ? parent.width - width : 0
    y: edge === "bottom" ? parent.height - height : 0
    width: isHorizontal ? parent.width : 1
    height: isHorizontal ? 1 : parent.height
    z: 100
    color: Theme.withOpacity(Theme.textPrimary, 0.07)
}
