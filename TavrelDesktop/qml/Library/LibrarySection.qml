import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tavrel.Desktop

// The Folders section: one library page at a time (the root, a folder, or a deck), the route path
// behind the back action, and every sheet, confirmation and alert of the library's actions. Pages and
// tiles only ask; this section presents and calls the view models. The shell gives the library view
// model, the section's import controller, and the pending deck or folder ids from other sections,
// and takes them back through the `pending…Consumed` signals.
Item {
    id: browser
    property var folders: null
    property var importController: null
    property string pendingDeckSelection: ""
    property string pendingFolderSelection: ""
    // Builds the deck page for `deckId` with `onBack`; without one the deck route shows a plain page.
    property Component deckPage: null
    // For the test harness and the benchmark: where the file chooser's result goes.
    readonly property alias browserState: state
    readonly property alias importPresentation: importPresentation

    signal pendingDeckConsumed()
    signal pendingFolderConsumed()
    signal studyPlanRequested(string folderId, string name)

    // The browser's view state.
    property var editorSheet: null
    property var deleteRequest: null
    property bool isConfirmingBulkDelete: false

    objectName: "librarySection"
    clip: true

    function consumePendingSelection() {
        if (pendingDeckSelection !== "") {
            const id = pendingDeckSelection
            pendingDeckConsumed()
            state.showDeck(id)
        } else if (pendingFolderSelection !== "") {
            const id = pendingFolderSelection
            pendingFolderConsumed()
            state.showFolder(id)
        }
    }
    function requestNewFolder(parentId) { editorSheet = folders.makeNewFolderSheet(parentId) }
    function requestNewDeck(folderId) { editorSheet = folders.makeNewDeckSheet(folderId) }
    function requestEditFolder(folderId) { editorSheet = folders.makeFolderEditSheet(folderId) }
    function requestEditDeck(deckId) { editorSheet = folders.makeDeckEditSheet(deckId) }
    function requestDeleteFolder(folderId) { deleteRequest = folders.folderDeleteRequest(folderId) }
    function requestDeleteDeck(deckId) { deleteRequest = folders.deckDeleteRequest(deckId) }
    function requestBulkDelete() { isConfirmingBulkDelete = true }
    function requestImport() { fileDialog.open() }
    function showTileMenu(isFolder, record, tile) {
        tileMenu.record = record
        tileMenu.isFolder = isFolder
        tileMenu.popup()
    }
    function closeEditorSheet() {
        const sheet = editorSheet
        editorSheet = null
        if (sheet)
            sheet.destroy()
    }

    Component.onCompleted: consumePendingSelection()
    onPendingDeckSelectionChanged: consumePendingSelection()
    onPendingFolderSelectionChanged: consumePendingSelection()

    LibraryBrowserState {
        id: state
        folders: browser.folders
    }
    ImportPresentation {
        id: importPresentation
        controller: browser.importController
    }
    Connections {
        target: browser.importController
        ignoreUnknownSignals: true
        function onSummaryChanged() {
            if (browser.importController.hasSummary)
                browser.folders.reload()
        }
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        width: parent.width
        height: parent.height
        property string shownPage: state.pageID
        sourceComponent: state.pageKind === "deck" ? deckRoute : folderRoute
        onShownPageChanged: {
            active = false
            active = true
            slide.from = state.isNavigatingBack ? -width * 0.25 : width * 0.25
            slide.restart()
        }
        NumberAnimation on x { id: slide; to: 0; duration: 260; easing.type: Easing.OutCubic; running: false }
    }
    Component {
        id: folderRoute
        LibraryPage {
            browser: browser
            folders: browser.folders
            browserState: state
            kind: state.pageKind === "folder" ? "folder" : "library"
            folderId: state.pageItemId
        }
    }
    Component {
        id: deckRoute
        Loader {
            readonly property string deckId: state.pageItemId
            readonly property bool exists: { browser.folders.rootFolderItems; return !!browser.folders.deckItem(deckId) }
            sourceComponent: !exists ? missingDeck : (browser.deckPage ? browser.deckPage : plainDeck)
            onLoaded: if (item.hasOwnProperty("deckId")) item.deckId = deckId
            Connections {
                target: parent.item
                ignoreUnknownSignals: true
                function onBack() { state.navigateBack() }
            }
        }
    }
    Component {
        id: missingDeck
        ColumnLayout {
            objectName: "missingItemPage"
            spacing: 0
            LibraryHeader { title: qsTr("Deck"); hasBack: true; onBack: state.navigateBack() }
            LibraryEmptyState {
                Layout.margins: 28
                systemImage: "questionmark.folder"
                title: qsTr("This item no longer exists")
                message: qsTr("It was removed. Go back to the library to pick another one.")
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: plainDeck
        ColumnLayout {
            objectName: "deckPage"
            property string deckId: ""
            readonly property var deck: browser.folders.deckItem(deckId)
            spacing: 0
            LibraryHeader {
                title: parent.deck ? parent.deck.title : ""
                subtitle: parent.deck ? parent.deck.subtitle : ""
                symbolName: parent.deck ? parent.deck.symbolName : ""
                accent: parent.deck ? parent.deck.accent : ""
                hasBack: true
                onBack: state.navigateBack()
            }
            Item { Layout.fillHeight: true }
        }
    }

    Menu {
        id: tileMenu
        objectName: "tileContextMenu"
        property var record: null
        property bool isFolder: true
        MenuItem {
            text: qsTr("Rename…")
            onTriggered: tileMenu.isFolder ? browser.requestEditFolder(tileMenu.record.id)
                                           : browser.requestEditDeck(tileMenu.record.id)
        }
        MenuItem {
            text: qsTr("Study Plan…")
            visible: tileMenu.isFolder
            height: visible ? implicitHeight : 0
            onTriggered: browser.studyPlanRequested(tileMenu.record.id, tileMenu.record.name)
        }
        MenuSeparator {}
        LibraryMoveMenu {
            folders: browser.folders
            onChosen: (target) => tileMenu.isFolder ? state.moveFolder(tileMenu.record.id, target)
                                                    : state.moveDeck(tileMenu.record.id, target)
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Delete…")
            onTriggered: tileMenu.isFolder ? browser.requestDeleteFolder(tileMenu.record.id)
                                           : browser.requestDeleteDeck(tileMenu.record.id)
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Import")
        fileMode: FileDialog.OpenFile
        onAccepted: importPresentation.chooseFile(selectedFile)
    }

    LibraryEditorSheetView {
        sheet: browser.editorSheet
        onFinished: browser.closeEditorSheet()
    }
    ImportPreviewSheet {
        isPresented: browser.importController !== null && browser.importController.hasSession
        preview: importPresentation.preview
        onImportRequested: browser.importController.confirmImport()
        onCancelRequested: if (browser.importController.hasSession) browser.importController.cancel()
    }
    StateAlert {
        objectName: "preparingImportAlert"
        isPresented: browser.importController !== null && browser.importController.isPreparingPreview
        title: qsTr("Preparing import…")
        message: qsTr("Reading the file.")
        buttons: [{ title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: browser.importController.handleFileSelection([])
        onDismissed: if (browser.importController.isPreparingPreview) browser.importController.handleFileSelection([])
    }
    StateAlert {
        objectName: "deleteAlert"
        isPresented: browser.deleteRequest !== null && browser.deleteRequest !== undefined
        title: browser.deleteRequest ? browser.deleteRequest.title : qsTr("Delete item?")
        message: browser.deleteRequest ? browser.deleteRequest.message : ""
        buttons: [{ title: qsTr("Delete"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            const request = browser.deleteRequest
            browser.deleteRequest = null
            if (index === 0)
                state.confirmDelete(request)
        }
        onDismissed: browser.deleteRequest = null
    }
    StateAlert {
        objectName: "bulkDeleteAlert"
        isPresented: browser.isConfirmingBulkDelete
        title: qsTr("Delete selected items?")
        message: {
            const count = browser.folders ? browser.folders.selectionCount : 0
            return (count === 1 ? qsTr("1 item moves") : qsTr("%1 items move").arg(count))
                   + qsTr(" to the Archive. You can restore them, or delete them for good, from there.")
        }
        buttons: [{ title: qsTr("Delete"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            browser.isConfirmingBulkDelete = false
            if (index === 0)
                browser.folders.archiveSelection()
        }
        onDismissed: browser.isConfirmingBulkDelete = false
    }
    StateAlert {
        objectName: "importCompleteAlert"
        isPresented: browser.importController !== null && browser.importController.hasSummary
        title: qsTr("Import complete")
        message: importPresentation.summaryMessage
        buttons: [{ title: qsTr("OK"), role: "default" }]
        onDismissed: importPresentation.clearSummary()
    }
    StateAlert {
        objectName: "importFailedAlert"
        isPresented: browser.importController !== null && browser.importController.errorMessage !== ""
        title: qsTr("Import failed")
        message: browser.importController ? browser.importController.errorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "cancel" }]
        onDismissed: browser.importController.errorMessage = ""
    }
    StateAlert {
        objectName: "libraryErrorAlert"
        isPresented: browser.folders !== null && browser.folders.errorMessage !== ""
        title: qsTr("Could not complete action")
        message: browser.folders ? browser.folders.errorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "cancel" }]
        onDismissed: browser.folders.errorMessage = ""
    }
}
