import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One card of the mastery list on a small card surface: its question (two lines at most), its deck
// and when it is next due. A click anywhere on it opens the card.
AbstractButton {
    id: row
    property string question: ""
    property string deckTitle: ""
    property string dueText: ""

    padding: 12
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Open this card")
    Accessible.name: question
    background: CardSurfaceBackground {
        cornerRadius: 12
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            visible: row.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3
            Text {
                objectName: "rowQuestion"
                Layout.fillWidth: true
                text: row.question
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "rowDeck"
                Layout.fillWidth: true
                text: row.deckTitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(11.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
        Text {
            objectName: "rowDue"
            Layout.alignment: Qt.AlignTop
            Layout.leftMargin: 8
            text: row.dueText
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(11.5)
            font.weight: Font.Bold
            color: Theme.textTertiary
        }
    }
}
