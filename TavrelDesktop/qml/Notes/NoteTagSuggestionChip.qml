import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A tag other notes use, offered for this one: its text in a thin capsule outline; a click adds it.
AbstractButton {
    id: suggestion
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.withOpacity(Theme.textPrimary, 0.07)
    }
    contentItem: Text {
        id: label
        text: suggestion.text
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
