import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One folder or deck of a page's grid: accent icon, title, count line, mastery, and in the
// selection mode a circle or check mark with the accent ring. A click opens the item, or in the
// selection mode toggles it; a secondary click shows the item's menu outside the selection mode.
AbstractButton {
    id: tile
    property bool isFolder: true
    property string itemId: ""
    property string title: ""
    property string countLine: ""
    property string symbolName: ""
    property string accent: "blue"
    property real mastery: 0
    property string masteryText: "0%"
    property bool isSelecting: false
    property bool isSelected: false

    signal openRequested()
    signal toggleRequested()
    signal contextMenuRequested()

    objectName: (isFolder ? "folderTile-" : "deckTile-") + itemId
    implicitHeight: column.implicitHeight + 32
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: (isSelecting ? qsTr("Select ") : qsTr("Open ")) + Theme.isolated(title)

    onClicked: isSelecting ? toggleRequested() : openRequested()

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: !tile.isSelecting
        onTapped: tile.contextMenuRequested()
    }
    // Return and Enter open (or select) the tile as Space does; the menu key and Shift+F10 open the
    // item's menu, as a secondary click does.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            tile.clicked()
        } else if (!tile.isSelecting && (event.key === Qt.Key_Menu
                                  || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            tile.contextMenuRequested()
        }
    }

    background: CardSurfaceBackground {
        cornerRadius: 22
        HoverHighlight { style: "surface"; cornerRadius: 22 }
        Rectangle {
            objectName: "selectionRing"
            anchors.fill: parent
            visible: tile.isSelecting && tile.isSelected
            radius: 22
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            visible: tile.visualFocus
            radius: 22
            color: "transparent"
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
    contentItem: Item {
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            RowLayout {
                spacing: 11
                Layout.fillWidth: true
                Item {
                    implicitWidth: 40
                    implicitHeight: 40
                    DiagonalGradient {
                        anchors.fill: parent
                        radius: 12
                        gradient: Theme.deckAccentGradient[tile.accent] || Theme.accentGradient
                    }
                    SymbolText {
                        anchors.centerIn: parent
                        name: tile.symbolName
                        size: 16
                        color: Theme.foreground.onTint
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Text {
                        objectName: "tileTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: tile.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 14
                        font.weight: Font.Black
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "tileCountLine"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: tile.countLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                SymbolText {
                    objectName: "tileMark"
                    name: !tile.isSelecting ? "chevron.right" : (tile.isSelected ? "checkmark.circle.fill" : "circle")
                    size: tile.isSelecting ? 17 : 11
                    color: tile.isSelecting && tile.isSelected ? Theme.accent : Theme.textTertiary
                }
            }
            ColumnLayout {
                spacing: 5
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: qsTr("Mastered")
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 11
                        font.weight: Font.Black
                        color: Theme.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "tileMastery"
                        text: tile.masteryText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 11
                        font.weight: Font.Black
                        color: Theme.deckAccentColor[tile.accent] || Theme.accent
                    }
                }
                StudyProgressBar {
                    Layout.fillWidth: true
                    implicitHeight: 6
                    fraction: tile.mastery
                    fillStyle: Theme.deckAccentGradient[tile.accent] || Theme.accentGradient
                    reduceMotion: true
                }
            }
        }
    }
}
