import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// What a picked file holds before anything is written: kind and name, counts, one row per deck,
// a note when an item of that name exists, and the format's warnings. Import (Return) or Cancel
// (Escape); the caller closes the sheet.
StateSheet {
    id: sheet
    property var preview: ({})
    signal importRequested()
    signal cancelRequested()

    objectName: "importPreviewSheet"
    width: 480
    height: 520
    title: qsTr("Import preview")
    confirmTitle: qsTr("Import")
    onConfirmed: importRequested()
    onCancelled: cancelRequested()
    onDismissed: cancelRequested()

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            x: 22
            width: scroll.availableWidth - 44
            spacing: 14
            Item { Layout.preferredHeight: 4 }
            Text {
                objectName: "importRootName"
                Layout.fillWidth: true
                text: (sheet.preview.kindTitle || "") + " · " + (sheet.preview.rootName || "")
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: 15
                font.weight: Font.Black
                color: Theme.textPrimary
            }
            Text {
                objectName: "importCounts"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("%1 decks · %2 cards · %3 multiple choice · %4 formulas · %5 images")
                      .arg(sheet.preview.deckCount || 0).arg(sheet.preview.cardCount || 0)
                      .arg(sheet.preview.mcqCount || 0).arg(sheet.preview.formulaCount || 0)
                      .arg(sheet.preview.imageCount || 0)
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            Text {
                objectName: "importNameConflict"
                Layout.fillWidth: true
                visible: sheet.preview.hasNameConflict === true
                wrapMode: Text.WordWrap
                text: qsTr("An item with this name already exists. The import is added beside it.")
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.dangerText
            }
            Repeater {
                model: sheet.preview.decks || []
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: modelData.name
                        elide: Text.ElideRight
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        text: qsTr("%1 cards").arg(modelData.cardCount)
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                }
            }
            Repeater {
                model: sheet.preview.warnings || []
                delegate: Text {
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: modelData
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    color: Theme.textTertiary
                }
            }
        }
    }
}
