import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One tab of the strip: the title (shortened by the workspace), then a 13-point box with the close
// button while hovered, a dot while active, else nothing; the accent line along the bottom while
// active. As wide as its title plus 42 points; the full title is the tooltip.
AbstractButton {
    id: tab
    // {id, title, fullTitle}
    property var tabData: ({})
    property bool isActive: false
    signal selectRequested()
    signal closeRequested()

    readonly property bool isHovering: hoverHandler.hovered
    hoverEnabled: true
    padding: 0
    implicitWidth: body.implicitWidth
    implicitHeight: 44
    onClicked: selectRequested()

    ToolTip.visible: hoverHandler.hovered && !closeButton.hovered
    ToolTip.delay: 600
    ToolTip.text: tabData.fullTitle || ""
    Accessible.name: tabData.fullTitle || ""

    HoverHandler {
        id: hoverHandler
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    // The menu key and Shift+F10 open the menu below the tab, as a secondary click does at the pointer.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
            event.accepted = true
            contextMenu.popup(tab, 8, tab.height - 4)
        }
    }

    background: Item {}
    contentItem: Item {
        Rectangle {
            id: body
            objectName: "tabBody"
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -1
            implicitWidth: bodyRow.implicitWidth + 22
            width: implicitWidth
            height: bodyRow.implicitHeight + 12
            radius: 7
            color: tab.isActive ? Theme.withOpacity(Theme.textPrimary, 0.035) : "transparent"
            border.width: tab.visualFocus ? 2 : 0
            border.color: Theme.accentStrong

            Row {
                id: bodyRow
                x: 11
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                Text {
                    objectName: "tabTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.tabData.title || ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(12.5)
                    font.weight: tab.isActive ? Font.DemiBold : Font.Medium
                    color: tab.isActive ? Theme.textPrimary : Theme.textSecondary
                }
                Item {
                    width: 13
                    height: 13
                    anchors.verticalCenter: parent.verticalCenter
                    AbstractButton {
                        id: closeButton
                        objectName: "tabCloseButton"
                        anchors.fill: parent
                        hoverEnabled: true
                        opacity: tab.isHovering ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: qsTr("Close tab")
                        Accessible.name: qsTr("Close tab")
                        onClicked: tab.closeRequested()
                        background: Rectangle {
                            radius: width / 2
                            color: Theme.withOpacity(Theme.textPrimary, 0.07)
                        }
                        contentItem: SymbolIcon {
                            name: "xmark"
                            size: 8
                            font.weight: Font.Bold
                            color: Theme.textSecondary
                        }
                    }
                    Rectangle {
                        objectName: "activeDot"
                        anchors.centerIn: parent
                        width: 5
                        height: 5
                        radius: 2.5
                        color: Theme.accent
                        opacity: tab.isActive && !tab.isHovering ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
                    }
                }
            }
        }
        Rectangle {
            objectName: "activeIndicator"
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 7
            anchors.rightMargin: 7
            height: 2
            radius: 1
            color: tab.isActive ? Theme.accent : "transparent"
        }
    }

    Menu {
        id: contextMenu
        objectName: "tabContextMenu"
        MenuItem {
            objectName: "closeTabItem"
            text: qsTr("Close tab")
            onTriggered: tab.closeRequested()
        }
    }
}
