import QtQuick
import Tavrel.Desktop

// One card side, read-only: drawn by the card reader host when the page has one, otherwise as the
// side's plain text rows (the reader's own stand-in), so the page works without web views.
Item {
    id: reader
    // A RichCardReaderHost, or null.
    property QtObject host: null
    // The side's JSON object and its plain rows.
    property var side: ({ blocks: [] })
    property var texts: []
    property string theme: Theme.isDark ? "dark" : "light"

    signal imageTapped(var tap)

    implicitWidth: 320
    implicitHeight: host ? rich.implicitHeight : plain.implicitHeight

    RichCardReaderView {
        id: rich
        visible: reader.host !== null
        width: parent.width
        host: reader.host
        side: reader.side
        theme: reader.theme
        showsLoadingIndicator: true
        onImageTapped: (tap) => reader.imageTapped(tap)
    }
    Column {
        id: plain
        objectName: "plainSide"
        visible: reader.host === null
        width: parent.width
        spacing: 8
        Repeater {
            model: reader.host === null ? reader.texts : []
            delegate: Text {
                required property string modelData
                width: plain.width
                horizontalAlignment: Text.AlignLeft
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Theme.textPrimary
            }
        }
    }
}
