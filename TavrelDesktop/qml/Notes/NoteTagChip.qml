import QtQuick
import Tavrel.Desktop

// A tag as a capsule in the accent colour; with `removable`, an "xmark" after the text removes it
// (only that mark takes clicks, and Space while it has the keyboard focus). Plain items, no
// controls: a note with many tags makes all its chips for the inspector's first frame.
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
        SymbolIcon {
            objectName: "chipRemoveButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.removable
            activeFocusOnTab: chip.removable
            width: 9
            height: 9
            name: "xmark"
            size: 7
            font.weight: Font.Bold
            color: Theme.accent
            Accessible.ignored: false
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Remove %1").arg(chip.text)
            Accessible.onPressAction: chip.removeRequested()
            Keys.onSpacePressed: chip.removeRequested()
            TapHandler { onTapped: chip.removeRequested() }
        }
    }
}
