import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A folder group's header in the grouped list: chevron, tray or folder symbol, name and count, all
// tertiary; a click collapses or expands the group.
AbstractButton {
    id: header
    // A header row of NoteWorkspaceController.rows.
    property var group: ({})
    signal toggleRequested()

    padding: 0
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 3
    onClicked: toggleRequested()
    Accessible.name: group.name || ""
    background: Rectangle {
        radius: 6
        color: "transparent"
        visible: header.visualFocus
        border.width: 2
        border.color: Theme.accentStrong
    }

    contentItem: Row {
        spacing: 5
        SymbolIcon {
            objectName: "groupChevron"
            anchors.verticalCenter: parent.verticalCenter
            name: header.group.isCollapsed ? "chevron.right" : "chevron.down"
            size: 8
            font.weight: Font.Bold
            color: Theme.textTertiary
        }
        SymbolIcon {
            objectName: "groupSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: header.group.symbol || "folder"
            size: Math.round(9.5)
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
        Text {
            objectName: "groupName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, header.availableWidth - 60)
            text: header.group.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            font.weight: Font.ExtraBold
            color: Theme.textTertiary
        }
        Item {
            width: Math.max(4, header.availableWidth - x - countText.implicitWidth)
            height: 1
        }
        Text {
            id: countText
            objectName: "groupCount"
            anchors.verticalCenter: parent.verticalCenter
            text: String(header.group.count || 0)
            font.family: Theme.roundedFontFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
    }
}
