import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A tag as a capsule in the accent colour; with `removable`, an "xmark" after the text removes it
// (only that mark takes clicks).
Rectangle {
    id: chip
    property string text: ""
    property bool removable: false
    signal removeRequested()

    implicitWidth: content.implicitWidth + 14
    implicitHeight: content.implicitHeight + 6
    radius: height / 2
    color: Theme.withOpacity(Theme.accent, 0.12)

    Row {
        id: content
        x: 7
        y: 3
        spacing: 3
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.accent
        }
        AbstractButton {
            objectName: "chipRemoveButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.removable
            implicitWidth: 9
            implicitHeight: 9
            Accessible.name: qsTr("Remove %1").arg(chip.text)
            onClicked: chip.removeRequested()
            contentItem: SymbolIcon {
                name: "xmark"
                size: 7
                font.weight: Font.Bold
                color: Theme.accent
            }
        }
    }
}
