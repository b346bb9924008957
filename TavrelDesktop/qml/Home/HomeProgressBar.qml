import QtQuick
import Tavrel.Desktop

// The capsule bar inside the home highlight cards: a muted track across the full width and a
// gradient fill as wide as the fraction limited to 0...1. No animation of its own.
Item {
    id: bar
    property real fraction: 0
    // A gradient token ({start, end}).
    property var gradient: Theme.desktopAccent

    readonly property real clampedFraction: isNaN(fraction) ? 0 : Math.max(0, Math.min(1, fraction))

    implicitHeight: 6

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: Theme.neutral.surfaceMuted
    }
    DiagonalGradient {
        objectName: "fill"
        height: parent.height
        width: bar.clampedFraction * bar.width
        visible: width > 0
        radius: height / 2
        gradient: bar.gradient
    }
}
