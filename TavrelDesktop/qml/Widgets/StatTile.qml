import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One figure with its caption on the card surface, with an icon plate when `systemImage` is set.
// The figure comes formatted by the screen. Takes no clicks.
Control {
    id: tile
    property string value: ""
    property string caption: ""
    property string systemImage: ""
    property color tint: Theme.accent
    property color valueColor: Theme.textPrimary

    padding: 16
    background: CardSurfaceBackground {}
    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            objectName: "iconPlate"
            visible: tile.systemImage !== ""
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 13
            color: Theme.withOpacity(tile.tint, 0.12)
            SymbolIcon {
                anchors.centerIn: parent
                name: tile.systemImage
                size: 21
                color: tile.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "value"
                Layout.fillWidth: true
                text: tile.value
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 26
                font.weight: Font.ExtraBold
                color: tile.valueColor
            }
            Text {
                objectName: "caption"
                Layout.fillWidth: true
                text: tile.caption
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
