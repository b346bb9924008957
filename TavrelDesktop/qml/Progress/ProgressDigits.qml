import QtQuick
import Tavrel.Desktop

// A figure whose digits keep equal widths as it changes: each character sits in a cell as wide as
// the font's widest digit (the type has no tabular figures to switch on).
Row {
    id: digits
    property string text: ""
    property alias font: metrics.font
    property color color: Theme.textPrimary

    readonly property real cellWidth: {
        let widest = 0
        for (let d = 0; d < 10; ++d)
            widest = Math.max(widest, metrics.advanceWidth(String(d)))
        return Math.ceil(widest)
    }

    FontMetrics { id: metrics }
    Repeater {
        model: digits.text.length
        delegate: Text {
            required property int index
            width: digits.cellWidth
            horizontalAlignment: Text.AlignHCenter
            text: digits.text.charAt(index)
            textFormat: Text.PlainText
            font: metrics.font
            color: digits.color
        }
    }
}
