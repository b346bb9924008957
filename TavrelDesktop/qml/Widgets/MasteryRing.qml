import QtQuick
import QtQuick.Shapes
import Tavrel.Desktop

// A progress ring with the percentage and a caption in its middle. The arc starts at the top and
// runs clockwise; it shows at least 2% of the circle, so an empty ring still has a short arc. The
// percentage is the unlimited fraction rounded half away from zero ("-13%", "120%"). The ring fills
// the space its screen gives it.
Item {
    id: ring
    property real fraction: 0
    property real lineWidth: 10
    property color tint: Theme.accent
    property string caption: ""

    readonly property real arcFraction: Math.max(0.02, Math.min(1, isNaN(fraction) ? 0 : fraction))
    readonly property int percent: {
        const value = fraction * 100
        return value < 0 ? -Math.round(-value) : Math.round(value)
    }
    readonly property real ringRadius: Math.max(0, (Math.min(width, height) - lineWidth) / 2)

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "transparent"
            strokeColor: Theme.withOpacity(ring.tint, 0.25)
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.ringRadius
                radiusY: ring.ringRadius
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            objectName: "arc"
            fillColor: "transparent"
            strokeColor: ring.tint
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.ringRadius
                radiusY: ring.ringRadius
                startAngle: -90
                sweepAngle: 360 * ring.arcFraction
            }
        }
    }
    Column {
        anchors.centerIn: parent
        width: Math.max(0, 2 * ring.ringRadius - ring.lineWidth)
        spacing: 1
        Text {
            objectName: "percentage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("%1%").arg(ring.percent)
            font.family: Theme.roundedFontFamily
            font.pixelSize: 18
            font.weight: Font.ExtraBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(18 * 0.7)
            color: ring.tint
        }
        Text {
            objectName: "caption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ring.caption
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(9.5)
            font.weight: Font.DemiBold
            color: ring.tint
            opacity: 0.85
        }
    }
}
