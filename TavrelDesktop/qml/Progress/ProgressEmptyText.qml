import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The text a progress card shows while it has nothing to show: it wraps, never truncates.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.family: Theme.roundedFontFamily
    font.pixelSize: Math.round(12.5)
    font.weight: Font.DemiBold
    color: Theme.textSecondary
}
