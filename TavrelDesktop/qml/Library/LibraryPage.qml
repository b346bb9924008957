import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One page of the library browser: the root (`kind` "library"), a folder, or the page of a folder or
// deck that no longer exists. The page sets requests on its browser and calls the view model; it
// presents nothing itself.
Item {
    id: page
    property var browser: null
    property var folders: null
    property var browserState: null
    // "library" or "folder".
    property string kind: "library"
    property string folderId: ""

    readonly property var folder: {
        folders.rootFolderItems // follows every new snapshot
        return kind === "folder" ? folders.folderItem(folderId) : undefined
    }
    readonly property bool isMissing: kind === "folder" && !folder
    readonly property bool hasContent: kind === "folder" ? body.tileRows.folderTileCount + body.tileRows.deckTileCount > 0
                                                          : folders.hasLibraryContent

    objectName: kind === "library" ? "libraryRootPage" : (isMissing ? "missingItemPage" : "folderPage")

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LibraryHeader {
            id: header
            objectName: "libraryHeader"
            title: page.isMissing ? qsTr("Folder") : (page.kind === "library" ? qsTr("Library") : page.folder.name)
            subtitle: {
                if (page.isMissing)
                    return ""
                folders.selection
                folders.rootFolderItems
                if (folders.isSelecting)
                    return browserState.selectionSubtitle()
                return page.kind === "library" ? browserState.librarySubtitle() : browserState.folderSubtitle(page.folderId)
            }
            symbolName: page.kind === "folder" && !page.isMissing ? page.folder.symbolName : ""
            accent: page.kind === "folder" && !page.isMissing ? page.folder.accent : ""
            hasBack: page.kind !== "library"
            onBack: browserState.navigateBack()

            LibraryPill {
                objectName: "selectPill"
                visible: !page.isMissing && page.hasContent
                text: folders.isSelecting ? qsTr("Done") : qsTr("Select")
                helpText: folders.isSelecting ? qsTr("Leave selection") : qsTr("Select folders and decks to move")
                onClicked: folders.isSelecting ? folders.endSelection() : folders.beginSelection()
            }
            LibraryPill {
                id: movePill
                objectName: "movePill"
                visible: !page.isMissing && folders.isSelecting
                enabled: folders.selectionCount > 0
                text: qsTr("Move to…")
                systemImage: "folder"
                onClicked: selectionMoveMenu.popup(movePill, 0, movePill.height + 4)
                LibraryMoveMenu {
                    id: selectionMoveMenu
                    folders: page.folders
                    onChosen: (target) => page.folders.moveSelectionTo(target)
                }
            }
            LibraryPill {
                objectName: "bulkDeletePill"
                visible: !page.isMissing && folders.isSelecting
                enabled: folders.selectionCount > 0
                text: qsTr("Delete…")
                tint: Theme.danger
                onClicked: browser.requestBulkDelete()
            }
            LibraryAddMenuButton {
                objectName: "addMenuButton"
                visible: !page.isMissing && !folders.isSelecting
                showsImport: page.kind === "library" && !!browser && !!browser.importController
                helpText: page.kind === "library" ? (showsImport ? qsTr("New folder or deck, or import a file")
                                                                 : qsTr("New folder or deck"))
                                                  : (page.folder ? qsTr("New deck or folder in ") + Theme.isolated(page.folder.name) : "")
                onNewDeck: browser.requestNewDeck(page.folderId)
                onNewFolder: browser.requestNewFolder(page.folderId)
                onImportFile: browser.requestImport()
            }
            DesktopIconButton {
                objectName: "renameFolderButton"
                visible: page.kind === "folder" && !page.isMissing && !folders.isSelecting
                systemImage: "pencil"
                tint: Theme.textSecondary
                size: 34
                helpText: page.folder ? qsTr("Rename ") + Theme.isolated(page.folder.name) + qsTr(" or change its icon") : ""
                onClicked: browser.requestEditFolder(page.folderId)
            }
            DesktopIconButton {
                objectName: "studyPlanButton"
                visible: page.kind === "folder" && !page.isMissing && !folders.isSelecting
                systemImage: "calendar"
                tint: Theme.textSecondary
                size: 34
                helpText: page.folder ? qsTr("Study plan for ") + Theme.isolated(page.folder.name) : ""
                onClicked: browser.studyPlanRequested(page.folderId, page.folder.name)
            }
            DesktopIconButton {
                objectName: "deleteFolderButton"
                visible: page.kind === "folder" && !page.isMissing && !folders.isSelecting
                systemImage: "trash"
                tint: Theme.textSecondary
                size: 34
                helpText: page.folder ? qsTr("Delete ") + Theme.isolated(page.folder.name) : ""
                onClicked: browser.requestDeleteFolder(page.folderId)
            }
        }

        FocusFollower { flickable: body }
        LibraryTileGrid {
            id: body
            objectName: "pageScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            folders: page.folders
            browserState: page.browserState
            folderId: page.kind === "folder" ? page.folderId : ""
            onOpenRequested: (isFolder, id) => isFolder ? browserState.openFolder(id) : browserState.openDeck(id)
            onToggleRequested: (isFolder, id) => isFolder ? folders.toggleFolderSelectionWithID(id)
                                                          : folders.toggleDeckSelectionWithID(id)
            onContextMenuRequested: (isFolder, record, tile) => browser.showTileMenu(isFolder, record, tile)

            // The page's blocks above the tiles, 22 points apart and from the first section.
            header: Item {
                width: body.width
                height: blocks.implicitHeight + 22

                ColumnLayout {
                    id: blocks
                    x: 28
                    width: parent.width - 56
                    spacing: 22

                    Item { Layout.preferredHeight: 6 }

                    LibraryEmptyState {
                        objectName: "missingEmptyState"
                        visible: page.isMissing
                        systemImage: "questionmark.folder"
                        title: qsTr("This item no longer exists")
                        message: qsTr("It was removed. Go back to the library to pick another one.")
                    }
                    LibraryEmptyState {
                        objectName: "libraryEmptyState"
                        visible: page.kind === "library" && !folders.hasLibraryContent
                        systemImage: "folder"
                        title: qsTr("Your library is empty")
                        message: qsTr("Create a folder to group your decks, or add a deck straight away with the + button.")
                    }
                    Control {
                        id: masteryCard
                        objectName: "folderMasteryCard"
                        visible: page.kind === "folder" && !page.isMissing
                        Layout.fillWidth: true
                        padding: 16
                        readonly property real fraction: visible ? browserState.folderMastery(page.folderId) : 0
                        readonly property string accent: visible ? page.folder.accent : "blue"
                        background: CardSurfaceBackground {}
                        contentItem: ColumnLayout {
                            spacing: 7
                            RowLayout {
                                Text {
                                    text: qsTr("Mastered")
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.Black
                                    color: Theme.textSecondary
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    objectName: "folderMasteryPercent"
                                    text: browserState.masteryPercent(masteryCard.fraction)
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.Black
                                    color: Theme.deckAccentColor[masteryCard.accent] || Theme.accent
                                }
                            }
                            StudyProgressBar {
                                Layout.fillWidth: true
                                implicitHeight: 7
                                reduceMotion: true
                                fraction: masteryCard.fraction
                                fillStyle: Theme.deckAccentGradient[masteryCard.accent] || Theme.accentGradient
                            }
                        }
                    }
                    LibraryEmptyState {
                        objectName: "folderEmptyState"
                        visible: page.kind === "folder" && !page.isMissing && !page.hasContent
                        systemImage: "rectangle.stack.badge.plus"
                        title: qsTr("This folder is empty")
                        message: qsTr("Add a deck here with the + button.")
                    }
                }
            }
        }
    }
}
