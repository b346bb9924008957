import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The study notes that refer to the deck: a NOTES heading over a row of chips, each with its kind's
// symbol and title. A chip asks to open its note; all are disabled when the page cannot open notes.
ColumnLayout {
    id: strip
    // {id, title, symbolName} per note.
    property var chips: []
    property bool canOpenNotes: false

    signal noteRequested(string noteId)

    spacing: 6

    Text {
        objectName: "notesHeading"
        text: qsTr("NOTES")
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 10
        font.weight: Font.Black
        font.letterSpacing: 0.6
        color: Theme.textTertiary
    }
    Flickable {
        Layout.fillWidth: true
        Layout.preferredHeight: chipRow.implicitHeight
        contentWidth: chipRow.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: chipRow
            spacing: 6
            Repeater {
                model: strip.chips
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    objectName: "noteChip"
                    enabled: strip.canOpenNotes
                    implicitWidth: chipLabel.implicitWidth + 18
                    implicitHeight: chipLabel.implicitHeight + 10
                    Accessible.name: modelData.title
                    onClicked: strip.noteRequested(modelData.id)
                    background: Rectangle {
                        radius: height / 2
                        color: Theme.withOpacity(Theme.textPrimary, 0.05)
                        border.width: chip.visualFocus ? 2 : 0
                        border.color: Theme.accentStrong
                    }
                    contentItem: Item {
                        Row {
                            id: chipLabel
                            anchors.centerIn: parent
                            spacing: 5
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: chip.modelData.symbolName
                                size: Math.round(9.5)
                                color: Theme.textSecondary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.title
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: Math.round(11.5)
                                font.weight: Font.Medium
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }
}
