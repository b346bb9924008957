import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One block of the progress panel on the card surface, 20 points in: an optional title over rows
// `rowSpacing` apart, taking the width it is offered.
Control {
    id: card
    property string title: ""
    property real rowSpacing: 14
    default property alias rows: column.data

    padding: 20
    background: CardSurfaceBackground {}
    contentItem: ColumnLayout {
        id: column
        spacing: card.rowSpacing
        Text {
            objectName: "cardTitle"
            visible: card.title !== ""
            Layout.fillWidth: true
            text: card.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 15
            font.weight: Font.ExtraBold
            color: Theme.textPrimary
        }
    }
}
