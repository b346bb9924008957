import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One version of a conflict on the card surface: its title over a deletion mark, its labelled
// fields, the payload as raw JSON where no field could be made, and how many images it has.
Control {
    id: column
    property string title: ""
    // {isDeleted, fields: [{label, value}], rawJSON, hasRawJSON, mediaCount}.
    property var side: ({ isDeleted: false, fields: [], rawJSON: "", hasRawJSON: false, mediaCount: 0 })
    readonly property bool hasFields: !side.isDeleted && side.fields.length > 0

    padding: 14
    background: CardSurfaceBackground {}
    contentItem: ColumnLayout {
        spacing: 10
        Text {
            objectName: "columnTitle"
            Layout.fillWidth: true
            text: column.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.ExtraBold
            color: Theme.textPrimary
        }
        Row {
            objectName: "deletedLabel"
            visible: column.side.isDeleted
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "trash"
                size: 12
                color: Theme.dangerText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Deleted")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.dangerText
            }
        }
        Repeater {
            model: column.hasFields ? column.side.fields : []
            delegate: ColumnLayout {
                required property var modelData
                objectName: "field_" + modelData.label
                Layout.fillWidth: true
                spacing: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label + ": " + modelData.value
                Text {
                    Layout.fillWidth: true
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(10.5)
                    font.weight: Font.DemiBold
                    color: Theme.textTertiary
                }
                Text {
                    objectName: "fieldValue"
                    Layout.fillWidth: true
                    text: modelData.value
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
            }
        }
        Text {
            objectName: "noDifferences"
            visible: !column.side.isDeleted && !column.hasFields && !column.side.hasRawJSON
            Layout.fillWidth: true
            text: qsTr("No differences in this version.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(11.5)
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
        TextEdit {
            objectName: "rawJSON"
            visible: !column.side.isDeleted && !column.hasFields && column.side.hasRawJSON
            Layout.fillWidth: true
            text: column.side.rawJSON
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.textSecondary
            selectionColor: Theme.accentSoft
        }
        Row {
            objectName: "imageCount"
            visible: !column.side.isDeleted && column.side.mediaCount >= 1
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "photo"
                size: 11
                color: Theme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("%1 image(s)").arg(column.side.mediaCount)
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
        Item { Layout.fillHeight: true }
    }
}
