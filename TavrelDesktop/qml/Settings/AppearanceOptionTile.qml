import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One appearance choice: a preview in fixed colours (so it looks the same in either appearance)
// over the option's symbol and title. Only the border follows the appearance.
AbstractButton {
    id: tile
    // {id, title, symbolName}, one of Theme.appearanceOptions.
    property var option: ({})
    property bool isSelected: false

    readonly property color lightPreviewColor: "#F8F7F3"
    readonly property color darkPreviewColor: "#161D22"
    readonly property color lineColor: option.id === "dark" ? "#F0EEE9" : "#10262E"

    checkable: false
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: qsTr("%1 appearance").arg(option.title || "")
    Accessible.role: Accessible.Button
    Accessible.name: option.title || ""
    Accessible.checked: isSelected
    background: Item {}
    contentItem: ColumnLayout {
        spacing: 9
        Item {
            objectName: "preview"
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            Rectangle {
                id: previewFill
                anchors.fill: parent
                radius: 10
                color: tile.option.id === "dark" ? tile.darkPreviewColor : tile.lightPreviewColor
            }
            // The system preview's right half is the dark colour, with a hard edge in the middle.
            Item {
                visible: tile.option.id === "system"
                anchors.fill: parent
                clip: true
                Item {
                    x: parent.width / 2
                    width: parent.width / 2
                    height: parent.height
                    clip: true
                    Rectangle {
                        x: -parent.x
                        width: previewFill.width
                        height: previewFill.height
                        radius: 10
                        color: tile.darkPreviewColor
                    }
                }
            }
            Column {
                x: 11
                y: 11
                spacing: 5
                Repeater {
                    model: [{ w: 34, o: 0.55 }, { w: 54, o: 0.28 }, { w: 44, o: 0.28 }]
                    Rectangle {
                        required property var modelData
                        width: modelData.w
                        height: 5
                        radius: 2.5
                        color: tile.lineColor
                        opacity: modelData.o
                    }
                }
            }
            Rectangle {
                objectName: "previewBorder"
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: tile.isSelected ? 2 : 1
                border.color: tile.isSelected ? Theme.withOpacity(Theme.textPrimary, 0.85)
                                              : Theme.withOpacity(Theme.separator, 0.7)
            }
            // Outside the preview's own border, which shows the selection.
            Rectangle {
                objectName: "focusRing"
                anchors.fill: parent
                anchors.margins: -3
                radius: 13
                color: "transparent"
                visible: tile.visualFocus
                border.width: 2
                border.color: Theme.accentStrong
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            SymbolIcon {
                name: tile.option.symbolName || ""
                size: 11
                color: tile.isSelected ? Theme.textPrimary : Theme.textSecondary
            }
            Text {
                objectName: "caption"
                text: tile.option.title || ""
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: tile.isSelected ? Font.Black : Font.DemiBold
                color: tile.isSelected ? Theme.textPrimary : Theme.textSecondary
            }
        }
    }
}
