import QtQuick
import Tavrel.Desktop

// An indeterminate spinner in the theme's colours: a turning arc over a faint track.
Item {
    id: spinner
    property bool running: visible
    property int size: 32
    readonly property real lineWidth: Math.max(2, size / 11)

    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc
        anchors.fill: parent
        property color trackColor: Theme.separator
        property color arcColor: Theme.textSecondary
        onTrackColorChanged: requestPaint()
        onArcColorChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var radius = (width - spinner.lineWidth) / 2
            ctx.lineWidth = spinner.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = trackColor
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, radius, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = arcColor
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, radius, 0, Math.PI / 2)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
