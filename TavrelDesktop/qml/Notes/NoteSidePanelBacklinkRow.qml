import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A note that links to this one: its title over the text around the link (at most three lines), on
// a faint plate; a click opens that note.
AbstractButton {
    id: backlink
    property string title: ""
    property string context: ""

    Layout.fillWidth: true
    topPadding: 6
    bottomPadding: 6
    leftPadding: 8
    rightPadding: 8
    Accessible.name: title

    background: Rectangle {
        radius: 7
        color: Theme.withOpacity(Theme.textPrimary, 0.03)
    }
    contentItem: ColumnLayout {
        spacing: 2
        Text {
            objectName: "backlinkTitle"
            Layout.fillWidth: true
            text: backlink.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "backlinkContext"
            Layout.fillWidth: true
            text: backlink.context
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            color: Theme.textSecondary
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
