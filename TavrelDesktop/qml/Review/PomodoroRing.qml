import QtQuick
import QtQuick.Shapes
import Tavrel.Desktop

// A ring of the Pomodoro timer: a full track with flat ends and, over it, an arc from the top running
// clockwise for `fraction` of the circle (limited to 0.001...1, so a dot always shows) with round ends.
// A change of the fraction eases in and out over 0.25 s.
Item {
    id: ring
    property real fraction: 0
    property real lineWidth: 11
    property color trackColor: Theme.neutral.surfaceMuted
    property color arcColor: Theme.accent
    property real arcOpacity: 1

    readonly property real clampedFraction: isNaN(fraction) ? 0.001 : Math.max(0.001, Math.min(1, fraction))
    property real shownFraction: clampedFraction
    Behavior on shownFraction { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

    readonly property real radius: (Math.min(width, height) - lineWidth) / 2

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.trackColor
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            fillColor: "transparent"
            strokeColor: Theme.withOpacity(ring.arcColor, ring.arcOpacity)
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                objectName: "arc"
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360 * ring.shownFraction
            }
        }
    }
}
