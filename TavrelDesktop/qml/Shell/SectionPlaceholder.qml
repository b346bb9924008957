import QtQuick
import Tavrel.Desktop

// Stands in for a section's screen until that screen exists: the section's symbol and title.
Item {
    id: placeholder
    objectName: "sectionPlaceholder"
    // The section's raw value ("home", "folders", ...), its title and its symbol.
    property string section: ""
    property string title: ""
    property string symbol: ""

    Column {
        anchors.centerIn: parent
        spacing: 12

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: placeholder.symbol
            size: 40
            color: Theme.textTertiary
        }
        Text {
            objectName: "sectionTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
    }
}
