import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// A small grey explanation line of an entry popover: it takes the width it is given and wraps onto
// as many lines as the text needs, never cut.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Theme.roundedFontFamily
    font.pixelSize: Math.round(10.5)
    font.weight: Font.Normal
    color: Theme.textSecondary
}
