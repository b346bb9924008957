import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The fixed-width column at the window's leading edge: the wordmark, the section rows in their groups,
// and at the foot the Settings button and the Pomodoro control. Choosing an item selects its section
// in the root controller; the sidebar keeps nothing but its hover flags.
Rectangle {
    id: sidebar
    property RootController controller: null
    readonly property string selection: controller ? controller.selection : ""

    implicitWidth: 244
    width: 244
    color: Theme.neutral.sidebar

    // The dividing line between the sidebar and the content.
    Rectangle {
        objectName: "sidebarDivider"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.withOpacity(Theme.neutral.separator, 0.7)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 0

        Wordmark {
            objectName: "sidebarWordmark"
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 22
            font: Qt.font({ family: Theme.roundedFontFamily, pixelSize: 17, weight: Font.ExtraBold })
            surface: "adaptive"
        }

        Repeater {
            model: sidebar.controller ? sidebar.controller.sidebarGroups : []
            delegate: ColumnLayout {
                id: group
                required property var modelData
                objectName: "sidebarGroup_" + modelData.id
                Layout.fillWidth: true
                spacing: 0

                Text {
                    objectName: "groupHeading"
                    visible: group.modelData.title !== ""
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 20
                    Layout.bottomMargin: 8
                    text: group.modelData.title.toUpperCase()
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.9
                    color: Theme.textTertiary
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Repeater {
                        model: group.modelData.sections
                        delegate: SidebarNavItem {
                            required property string modelData
                            objectName: "sidebarItem_" + modelData
                            section: modelData
                            isSelected: sidebar.selection === modelData
                            title: sidebar.controller.sectionTitle(modelData)
                            symbol: sidebar.controller.sectionSymbol(modelData, isSelected)
                            onClicked: sidebar.controller.choose(modelData)
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            AbstractButton {
                id: settingsButton
                objectName: "sidebarSettingsButton"
                readonly property bool isSelected: sidebar.selection === "settings"
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: qsTr("Settings")
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: qsTr("Settings")
                // The ring is the plate's sibling: the plate is transparent unless hovered.
                background: Item {
                    SidebarHoverPlate {
                        radius: 12
                        isSelected: settingsButton.isSelected
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        visible: settingsButton.visualFocus
                        border.width: 2
                        border.color: Theme.accentStrong
                    }
                }
                contentItem: SymbolIcon {
                    objectName: "settingsSymbol"
                    name: "gearshape.fill"
                    size: 19
                    font.weight: Font.DemiBold
                    color: settingsButton.isSelected ? Theme.accent : Theme.textSecondary
                }
                onClicked: sidebar.controller.choose("settings")
            }
            Item {
                Layout.fillWidth: true
            }
            // The application's one Pomodoro timer; the item only observes it.
            PomodoroSidebarItem {
                objectName: "pomodoroSlot"
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                pomodoro: sidebar.controller ? sidebar.controller.pomodoro : null
            }
        }
    }
}
