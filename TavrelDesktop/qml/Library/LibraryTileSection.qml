import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// "FOLDERS" or "DECKS" over a grid of tiles: as many columns as fit, each 260 to 420 points wide,
// 16 points apart, in the order of `items` (folder or deck records).
ColumnLayout {
    id: section
    property bool isFolderSection: true
    property var items: []
    property var folders: null
    property var browserState: null

    signal openRequested(bool isFolder, string id)
    signal toggleRequested(bool isFolder, string id)
    signal contextMenuRequested(bool isFolder, var record, Item tile)

    readonly property int columns: Math.max(1, Math.floor((width + 16) / (260 + 16)))
    readonly property real cellWidth: Math.min(420, (width - 16 * (columns - 1)) / columns)

    objectName: isFolderSection ? "foldersSection" : "decksSection"
    spacing: 12
    Layout.fillWidth: true
    visible: items.length > 0

    Text {
        objectName: "sectionTitle"
        text: section.isFolderSection ? qsTr("FOLDERS") : qsTr("DECKS")
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.Black
        font.letterSpacing: 0.6
        color: Theme.textSecondary
    }
    // A Flow, not a GridLayout: a nested layout's maximum width comes from its tiles' widths, which
    // come from the section's width, and the two shrank each other down to a single thin column.
    Flow {
        objectName: "tileFlow"
        Layout.fillWidth: true
        spacing: 16
        Repeater {
            model: section.items
            delegate: LibraryTile {
                required property var modelData
                width: section.cellWidth
                isFolder: section.isFolderSection
                itemId: modelData.id
                title: isFolder ? modelData.name : modelData.title
                countLine: isFolder ? qsTr("%1 decks · %2 cards").arg(modelData.deckCount).arg(modelData.cardCount)
                                    : qsTr("%1 due · %2 cards").arg(modelData.dueCount).arg(modelData.cardCount)
                symbolName: modelData.symbolName
                accent: modelData.accent
                mastery: isFolder ? section.browserState.folderMastery(modelData.id) : modelData.progress
                masteryText: section.browserState.masteryPercent(mastery)
                isSelecting: section.folders.isSelecting
                isSelected: section.folders.selection.contains(modelData.id)
                onOpenRequested: section.openRequested(isFolder, itemId)
                onToggleRequested: section.toggleRequested(isFolder, itemId)
                onContextMenuRequested: section.contextMenuRequested(isFolder, modelData, this)
            }
        }
    }
}
