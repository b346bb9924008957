import QtQuick
import QtQuick.Shapes
import Tavrel.Desktop

// A rounded shape filled with a two-stop gradient from its top-leading to its bottom-trailing
// corner: `gradient` is a gradient token ({start, end}, such as `Theme.accentGradient` or
// `Theme.deckAccentGradient[accent]`).
Shape {
    id: shape
    property var gradient: ({ start: "transparent", end: "transparent" })
    property real radius: 0
    readonly property real cornerRadius: Math.max(0, Math.min(radius, width / 2, height / 2))

    // The shape's edges are smoothed by multisampling its layer.
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: shape.width
            y2: shape.height
            GradientStop { position: 0; color: shape.gradient.start }
            GradientStop { position: 1; color: shape.gradient.end }
        }
        startX: shape.cornerRadius
        startY: 0
        PathLine { x: shape.width - shape.cornerRadius; y: 0 }
        PathArc { x: shape.width; y: shape.cornerRadius; radiusX: shape.cornerRadius; radiusY: shape.cornerRadius }
        PathLine { x: shape.width; y: shape.height - shape.cornerRadius }
        PathArc { x: shape.width - shape.cornerRadius; y: shape.height; radiusX: shape.cornerRadius; radiusY: shape.cornerRadius }
        PathLine { x: shape.cornerRadius; y: shape.height }
        PathArc { x: 0; y: shape.height - shape.cornerRadius; radiusX: shape.cornerRadius; radiusY: shape.cornerRadius }
        PathLine { x: 0; y: shape.cornerRadius }
        PathArc { x: shape.cornerRadius; y: 0; radiusX: shape.cornerRadius; radiusY: shape.cornerRadius }
    }
}
