import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A titled settings section: the upper-case title over a card whose content fills its width,
// leading-aligned, stacked 14 apart.
ColumnLayout {
    id: section
    property string title: ""
    default property alias content: cardColumn.data

    spacing: 10
    Text {
        objectName: "sectionTitle"
        text: section.title
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.Black
        font.letterSpacing: 0.6
        color: Theme.textSecondary
    }
    Control {
        objectName: "sectionCard"
        Layout.fillWidth: true
        padding: 18
        background: CardSurfaceBackground {}
        contentItem: ColumnLayout {
            id: cardColumn
            spacing: 14
        }
    }
}
