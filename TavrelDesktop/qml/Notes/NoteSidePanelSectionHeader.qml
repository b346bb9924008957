import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A section's header in the note inspector: the title in capitals, then at the trailing edge a figure
// and a text button, each only when given.
RowLayout {
    id: header
    property string title: ""
    property string trailing: ""
    property string actionTitle: ""
    property string actionObjectName: ""
    signal actionTriggered()

    spacing: 6

    Text {
        text: header.title.toUpperCase()
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 10
        font.weight: Font.ExtraBold
        font.letterSpacing: 0.6
        color: Theme.textTertiary
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: "sectionTrailing"
        visible: header.trailing !== ""
        text: header.trailing
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: Theme.textTertiary
    }
    AbstractButton {
        objectName: header.actionObjectName
        visible: header.actionTitle !== ""
        text: header.actionTitle
        Accessible.name: text
        onClicked: header.actionTriggered()
        contentItem: Text {
            text: header.actionTitle
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.DemiBold
            color: Theme.accent
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
