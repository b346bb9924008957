import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One section row of the sidebar: the section's symbol and title, on the surface plate while selected.
// A click emits `clicked`; the sidebar chooses the section.
AbstractButton {
    id: item
    // The section's raw value, title, and symbol for the current selected state.
    property string section: ""
    property string title: ""
    property string symbol: ""
    property bool isSelected: false

    readonly property color foregroundColor: isSelected ? Theme.textPrimary : Theme.textSecondary

    width: parent ? parent.width : implicitWidth
    leftPadding: 12
    rightPadding: 12
    topPadding: 9
    bottomPadding: 9
    hoverEnabled: true
    // Reachable by Tab, never by a click, so choosing a section with the pointer leaves the focus
    // where it was.
    focusPolicy: Qt.TabFocus
    Accessible.name: title

    background: Item {
        Rectangle {
            objectName: "selectionPlate"
            anchors.fill: parent
            visible: item.isSelected
            radius: 9
            color: Theme.neutral.surface
            border.width: 1
            border.color: Theme.withOpacity(Theme.neutral.separator, 0.7)
        }
        SidebarHoverPlate {
            objectName: "hoverPlate"
            radius: 9
            isSelected: item.isSelected
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            radius: 9
            color: "transparent"
            visible: item.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }

    contentItem: Row {
        spacing: 11
        SymbolIcon {
            objectName: "symbol"
            anchors.verticalCenter: parent.verticalCenter
            name: item.symbol
            size: 15
            width: 20
            font.weight: item.isSelected ? Font.DemiBold : Font.Medium
            color: item.foregroundColor
        }
        Text {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            text: item.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            font.weight: item.isSelected ? Font.DemiBold : Font.Medium
            color: item.foregroundColor
        }
    }
}
