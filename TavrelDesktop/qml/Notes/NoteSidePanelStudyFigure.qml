import QtQuick
import Tavrel.Desktop

// One figure of the inspector's Study section: the value in its colour over a quiet label, at the
// leading edge of the width its row gives it.
Column {
    id: figure
    property int value: 0
    property string label: ""
    property color tint: Theme.textSecondary

    spacing: 1

    Text {
        objectName: "figureValue"
        text: String(figure.value)
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 15
        font.weight: Font.ExtraBold
        color: figure.tint
    }
    Text {
        text: figure.label
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Theme.textTertiary
    }
}
