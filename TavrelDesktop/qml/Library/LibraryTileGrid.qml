import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The scrolling body of a library page: the page's own blocks as the `header`, then "FOLDERS" and
// "DECKS", each a grid of tiles with as many columns as fit, each 260 to 420 points wide, 16 points
// apart, in the order of the page's lists. The body is a list of tile rows, so only the rows in view
// (and a little beyond) are made: a library root of hundreds of folders opens as fast as a small one.
ListView {
    id: grid
    property var folders: null
    property var browserState: null
    // The folder whose page this is; empty for the library root.
    property string folderId: ""
    readonly property alias tileRows: rows

    signal openRequested(bool isFolder, string id)
    signal toggleRequested(bool isFolder, string id)
    signal contextMenuRequested(bool isFolder, var record, Item tile)

    // The grid sits 28 points in from both edges.
    readonly property real gridWidth: Math.max(0, width - 56)
    readonly property int columns: Math.max(1, Math.floor((gridWidth + 16) / (260 + 16)))
    readonly property real cellWidth: Math.min(420, (gridWidth - 16 * (columns - 1)) / columns)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    model: LibraryTileRows {
        id: rows
        folders: grid.folders
        folderId: grid.folderId
        columns: grid.columns
    }

    section.property: "section"
    section.delegate: Item {
        required property string section
        objectName: section === "folders" ? "foldersSection" : "decksSection"
        width: grid.width
        height: sectionTitle.implicitHeight + 12
        Text {
            id: sectionTitle
            objectName: "sectionTitle"
            x: 28
            text: parent.section === "folders" ? qsTr("FOLDERS") : qsTr("DECKS")
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 0.6
            color: Theme.textSecondary
        }
    }

    delegate: Item {
        id: tileRow
        required property var tiles
        // 22 points before the next section or the page's end, 16 between rows.
        required property bool isLastRow

        objectName: "tileRow"
        width: grid.width
        height: tileLine.implicitHeight + (isLastRow ? 22 : 16)

        Row {
            id: tileLine
            x: 28
            spacing: 16
            Repeater {
                model: tileRow.tiles
                delegate: LibraryTile {
                    required property var modelData
                    width: grid.cellWidth
                    isFolder: modelData.isFolder
                    itemId: modelData.id
                    title: modelData.title
                    countLine: modelData.countLine
                    symbolName: modelData.symbolName
                    accent: modelData.accent
                    mastery: modelData.mastery
                    masteryText: modelData.masteryText
                    isSelecting: grid.folders.isSelecting
                    isSelected: grid.folders.selection.contains(modelData.id)
                    onOpenRequested: grid.openRequested(isFolder, itemId)
                    onToggleRequested: grid.toggleRequested(isFolder, itemId)
                    onContextMenuRequested: grid.contextMenuRequested(isFolder, modelData, this)
                }
            }
        }
    }

    footer: Item {
        width: grid.width
        height: 6
    }
}
