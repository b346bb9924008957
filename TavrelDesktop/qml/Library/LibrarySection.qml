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
    id: librarySection
    property var folders: null
    property var importController: null
    property string pendingDeckSelection: ""
    property string pendingFolderSelection: ""
    // A card to show on the pending deck's page (a search match), taken with the deck.
    property string pendingCardSelection: ""
    // Builds the deck page for `deckId` with `onBack`; without one the deck route shows the deck
    // workspace over `folders`, with `deckServices` (related notes and card readers) when given.
    property Component deckPage: null
    property QtObject deckServices: null
    // Whether the deck page's related notes can be opened (`noteRequested`).
    property bool canOpenNotes: false
    // For the test harness and the benchmark: where the file chooser's result goes.
    readonly property alias browserState: browserRoutes
    readonly property alias importPresentation: importPresentation

    signal pendingDeckConsumed()
    signal pendingFolderConsumed()
    signal pendingCardConsumed()
    signal studyPlanRequested(string folderId, string name)
    // The deck page's requests, for the shell's card editor sheet and image viewer.
    signal cardEditorRequested(string deckId, string cardId)
    signal imageTapped(var tap)
    // The deck page's other requests: a review launch, the deck's study plan, the session settings
    // and a related note.
    signal reviewRequested(var launch)
    signal deckStudyPlanRequested(string deckId)
    signal reviewSettingsRequested()
    signal noteRequested(string noteId)

    // Once the review sheet a deck page asked for has closed, that page shows the reviews made.
    function reviewSessionClosed() {
        const page = pageLoader.item ? pageLoader.item.item : null
        if (page && typeof page.reviewSessionClosed === "function")
            page.reviewSessionClosed()
    }

    // The browser's view state.
    property var editorSheet: null
    property var deleteRequest: null
    property bool isConfirmingBulkDelete: false

    objectName: "librarySection"
    clip: true

    // The card the deck page is to show once it is built for the pending deck.
    property string cardToShow: ""
    function consumePendingSelection() {
        if (pendingDeckSelection !== "") {
            const id = pendingDeckSelection
            cardToShow = pendingCardSelection
            pendingDeckConsumed()
            if (cardToShow !== "")
                pendingCardConsumed()
            browserRoutes.showDeck(id)
            // The same deck's page stays as it is, so it is shown the card here.
            const page = pageLoader.item ? pageLoader.item.item : null
            if (page && page.deckId === id)
                showCardOn(page)
        } else if (pendingFolderSelection !== "") {
            const id = pendingFolderSelection
            pendingFolderConsumed()
            browserRoutes.showFolder(id)
        }
    }
    function showCardOn(page) {
        if (cardToShow !== "" && page && page.model)
            page.model.selectedCardId = cardToShow
        cardToShow = ""
    }
    function requestNewFolder(parentId) { editorSheet = folders.makeNewFolderSheet(parentId) }
    function requestNewDeck(folderId) { editorSheet = folders.makeNewDeckSheet(folderId) }
    function requestEditFolder(folderId) { editorSheet = folders.makeFolderEditSheet(folderId) }
    function requestEditDeck(deckId) { editorSheet = folders.makeDeckEditSheet(deckId) }
    function requestDeleteFolder(folderId) { deleteRequest = folders.folderDeleteRequest(folderId) }
    function requestDeleteDeck(deckId) { deleteRequest = folders.deckDeleteRequest(deckId) }
    function requestBulkDelete() { isConfirmingBulkDelete = true }
    function requestImport() { if (importController) fileDialog.open() }
    function showTileMenu(isFolder, record, tile) {
        tileMenu.record = record
        tileMenu.isFolder = isFolder
        // From the keyboard the menu opens below the focused tile, else at the pointer.
        if (tile && tile.activeFocus)
            tileMenu.popup(tile, 16, tile.height - 8)
        else
            tileMenu.popup()
    }
    function closeEditorSheet() {
        const sheet = editorSheet
        editorSheet = null
        if (sheet)
            sheet.destroy()
    }

    Component.onCompleted: consumePendingSelection()
    // Taken once the change has settled: taking one clears the very value the binding reads.
    onPendingDeckSelectionChanged: Qt.callLater(consumePendingSelection)
    onPendingFolderSelectionChanged: Qt.callLater(consumePendingSelection)

    LibraryBrowserState {
        id: browserRoutes
        folders: librarySection.folders
    }
    ImportPresentation {
        id: importPresentation
        controller: librarySection.importController
    }
    Connections {
        target: librarySection.importController
        ignoreUnknownSignals: true
        function onSummaryChanged() {
            if (librarySection.importController.hasSummary)
                librarySection.folders.reload()
        }
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        width: parent.width
        height: parent.height
        property string shownPage: browserRoutes.pageID
        sourceComponent: browserRoutes.pageKind === "deck" ? deckRoute : folderRoute
        onShownPageChanged: {
            active = false
            active = true
            slide.from = browserRoutes.isNavigatingBack ? -width * 0.25 : width * 0.25
            slide.restart()
        }
        NumberAnimation on x { id: slide; to: 0; duration: 260; easing.type: Easing.OutCubic; running: false }
    }
    Component {
        id: folderRoute
        LibraryPage {
            browser: librarySection
            folders: librarySection.folders
            browserState: browserRoutes
            kind: browserRoutes.pageKind === "folder" ? "folder" : "library"
            folderId: browserRoutes.pageItemId
        }
    }
    Component {
        id: deckRoute
        Loader {
            id: deckRouteLoader
            readonly property string deckId: browserRoutes.pageItemId
            readonly property bool exists: { librarySection.folders.rootFolderItems; return !!librarySection.folders.deckItem(deckId) }
            sourceComponent: !exists ? missingDeck : (librarySection.deckPage ? librarySection.deckPage : deckWorkspace)
            onLoaded: {
                if (item.hasOwnProperty("deckId"))
                    item.deckId = deckId
                librarySection.showCardOn(item)
            }
            Connections {
                // The page the route loaded: `parent` here would name the route's own parent.
                target: deckRouteLoader.item
                ignoreUnknownSignals: true
                function onBack() { browserRoutes.navigateBack() }
                function onCardEditorRequested(deckId, cardId) { librarySection.cardEditorRequested(deckId, cardId) }
                function onImageTapped(tap) { librarySection.imageTapped(tap) }
                function onReviewRequested(launch) { librarySection.reviewRequested(launch) }
                function onStudyPlanRequested(deckId) { librarySection.deckStudyPlanRequested(deckId) }
                function onReviewSettingsRequested() { librarySection.reviewSettingsRequested() }
                function onNoteRequested(noteId) { librarySection.noteRequested(noteId) }
            }
        }
    }
    Component {
        id: missingDeck
        ColumnLayout {
            objectName: "missingItemPage"
            spacing: 0
            LibraryHeader { title: qsTr("Deck"); hasBack: true; onBack: browserRoutes.navigateBack() }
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
        id: deckWorkspace
        DeckPage {
            folders: librarySection.folders
            services: librarySection.deckServices
            canOpenNotes: librarySection.canOpenNotes
        }
    }

    Menu {
        id: tileMenu
        objectName: "tileContextMenu"
        property var record: null
        property bool isFolder: true
        // Draws the "Move to…" submenu's entry with its symbol.
        delegate: LibraryMoveMenuEntry {}
        MenuItem {
            text: qsTr("Rename…")
            onTriggered: tileMenu.isFolder ? librarySection.requestEditFolder(tileMenu.record.id)
                                           : librarySection.requestEditDeck(tileMenu.record.id)
        }
        MenuItem {
            text: qsTr("Study Plan…")
            visible: tileMenu.isFolder
            height: visible ? implicitHeight : 0
            onTriggered: librarySection.studyPlanRequested(tileMenu.record.id, tileMenu.record.title)
        }
        MenuSeparator {}
        LibraryMoveMenu {
            folders: librarySection.folders
            onChosen: (target) => tileMenu.isFolder ? browserRoutes.moveFolder(tileMenu.record.id, target)
                                                    : browserRoutes.moveDeck(tileMenu.record.id, target)
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Delete…")
            onTriggered: tileMenu.isFolder ? librarySection.requestDeleteFolder(tileMenu.record.id)
                                           : librarySection.requestDeleteDeck(tileMenu.record.id)
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Import")
        fileMode: FileDialog.OpenFile
        onAccepted: importPresentation.chooseFile(selectedFile)
    }

    LibraryEditorSheetView {
        sheet: librarySection.editorSheet
        onFinished: librarySection.closeEditorSheet()
    }
    ImportPreviewSheet {
        isPresented: librarySection.importController !== null && librarySection.importController.hasSession
        preview: importPresentation.preview
        isImporting: librarySection.importController !== null && librarySection.importController.isImporting
        importProgress: librarySection.importController ? librarySection.importController.importProgress : 0
        isFinishing: librarySection.importController !== null && librarySection.importController.isFinishing
        onImportRequested: librarySection.importController.confirmImport()
        onCancelRequested: if (librarySection.importController.hasSession) librarySection.importController.cancel()
    }
    StateAlert {
        objectName: "preparingImportAlert"
        isPresented: librarySection.importController !== null && librarySection.importController.isPreparingPreview
        title: qsTr("Preparing import…")
        message: qsTr("Reading the file.")
        buttons: [{ title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: librarySection.importController.handleFileSelection([])
        onDismissed: if (librarySection.importController.isPreparingPreview) librarySection.importController.handleFileSelection([])
    }
    StateAlert {
        objectName: "deleteAlert"
        isPresented: librarySection.deleteRequest !== null && librarySection.deleteRequest !== undefined
        title: librarySection.deleteRequest ? librarySection.deleteRequest.title : qsTr("Delete item?")
        message: librarySection.deleteRequest ? librarySection.deleteRequest.message : ""
        buttons: [{ title: qsTr("Delete"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            const request = librarySection.deleteRequest
            librarySection.deleteRequest = null
            if (index === 0)
                browserRoutes.confirmDelete(request)
        }
        onDismissed: librarySection.deleteRequest = null
    }
    StateAlert {
        objectName: "bulkDeleteAlert"
        isPresented: librarySection.isConfirmingBulkDelete
        title: qsTr("Delete selected items?")
        message: qsTr("They move to the Archive with everything inside them, and can be restored from there.")
        buttons: [{ title: qsTr("Delete"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            librarySection.isConfirmingBulkDelete = false
            if (index === 0)
                librarySection.folders.archiveSelection()
        }
        onDismissed: librarySection.isConfirmingBulkDelete = false
    }
    StateAlert {
        objectName: "importCompleteAlert"
        isPresented: librarySection.importController !== null && librarySection.importController.hasSummary
        title: importPresentation.summaryTitle
        message: importPresentation.summaryMessage
        buttons: [{ title: qsTr("OK"), role: "default" }]
        onDismissed: importPresentation.clearSummary()
    }
    StateAlert {
        objectName: "importFailedAlert"
        isPresented: librarySection.importController !== null && librarySection.importController.errorMessage !== ""
        title: qsTr("Import failed")
        message: librarySection.importController ? librarySection.importController.errorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "cancel" }]
        onDismissed: librarySection.importController.errorMessage = ""
    }
    StateAlert {
        objectName: "libraryErrorAlert"
        isPresented: librarySection.folders !== null && librarySection.folders.errorMessage !== ""
        title: qsTr("Could not complete action")
        message: librarySection.folders ? librarySection.folders.errorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "cancel" }]
        onDismissed: librarySection.folders.errorMessage = ""
    }
}
