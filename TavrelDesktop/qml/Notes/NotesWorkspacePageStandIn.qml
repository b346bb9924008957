import QtQuick
import Tavrel.Desktop

// The page area's stand-in where no note pages can be made (no page services, as in tests without a
// web engine): the active note's full title.
Item {
    id: standIn
    objectName: "notePageStandIn"
    // The workspace's page object for the active note.
    property QtObject page: null
    property string noteId: ""
    // The note's full title, as its tab has it.
    property string title: ""

    Text {
        objectName: "standInTitle"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 40
        text: standIn.page && standIn.page.title ? standIn.page.title : standIn.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.roundedFontFamily
        font.pixelSize: 28
        font.weight: Font.Black
        color: Theme.textPrimary
    }
}
