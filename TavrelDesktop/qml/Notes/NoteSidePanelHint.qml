import QtQuick
import Tavrel.Desktop

// A quiet sentence of the note inspector, wrapped over as many lines as it needs at the width its
// section gives it.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Theme.roundedFontFamily
    font.pixelSize: 11
    color: Theme.textTertiary
}
