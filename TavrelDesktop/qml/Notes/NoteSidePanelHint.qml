import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// A quiet sentence of the note inspector, wrapped over as many lines as it needs.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Theme.roundedFontFamily
    font.pixelSize: 11
    color: Theme.textTertiary
}
