import QtQuick
import Tavrel.Desktop

// Where the note page goes: the active note's title over its editor view model, until the page
// itself is mounted through the workspace's `pageComponent`.
Item {
    id: standIn
    objectName: "notePageStandIn"
    // The workspace's page object for the active note (its editor view model).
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
