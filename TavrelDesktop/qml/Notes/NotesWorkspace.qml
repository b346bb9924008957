import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The notes section: the list column, the strip of open-note tabs and the active note's page, in
// three focus stages (standard shows the list, document hides it, immersive hides the application's
// sidebar too and moves the tabs 78 points in). Built anew each time the section is chosen, over a new
// workspace state; leaving the section brings the sidebar back.
Item {
    id: notesView
    objectName: "notesWorkspace"
    // The shell (RootController): the pending note, the sidebar flag and the card editors.
    property QtObject shell: null
    property NoteWorkspaceController workspace: null
    // The note pages' services (NotePageServices); without them a stand-in takes the page's place.
    property QtObject notePages: null
    // A sheet above the section (review, search): the keyboard commands rest meanwhile.
    property bool isCoveredBySheet: false
    // The page of the active note, made with the page loader's `shownPage`, `shownNoteId` and
    // `shownOffset` in place before it is completed.
    property Component pageComponent: notePages ? documentPage : standInPage
    // A launch for the root's review presenter; reviewSessionClosed() follows once its sheet closes.
    signal reviewRequested(var launch)
    // {data, caption}: an image of a note for the window's image viewer.
    signal imageTapped(var tap)
    function reviewSessionClosed() {
        if (workspace)
            workspace.reload()
    }
    // A page's composition ({id, deckId, decks, editorComposition}), the one the card sheet shows;
    // the cards it saves and its closing go back to the page model that asked.
    function composeCards(composition, pageModel) {
        compositionPage = pageModel || null
        workspace.setPendingComposition(composition)
    }
    property QtObject compositionPage: null

    readonly property bool commandsEnabled: visible && !isCoveredBySheet && !deleteAlert.visible
                                            && !compositionSheet.visible
    readonly property alias navigator: navigator
    readonly property alias tabBar: tabBar
    readonly property alias deleteAlert: deleteAlert
    readonly property alias pageLoader: pageLoader

    readonly property bool showsNavigator: !!workspace && workspace.showsNavigator

    Item {
        id: navigatorSlot
        width: 330
        height: parent.height
        x: notesView.showsNavigator ? 0 : -width
        opacity: notesView.showsNavigator ? 1 : 0
        visible: opacity > 0
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        NoteNavigator {
            id: navigator
            anchors.fill: parent
            workspace: notesView.workspace
            onOpenRequested: id => notesView.workspace.openNote(id)
            onCreateRequested: notesView.workspace.createNote()
            onCreateFromTemplateRequested: templateId => notesView.workspace.createNoteFromTemplate(templateId)
            onDeleteRequested: id => notesView.workspace.requestDeletion(id)
        }
        // A failed creation or deletion: the list model's own sentence, until the next change clears it.
        Text {
            objectName: "notesStatusMessage"
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            visible: text !== ""
            text: notesView.workspace && notesView.workspace.list ? notesView.workspace.list.statusMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.danger
        }
        Rectangle {
            objectName: "navigatorHairline"
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.withOpacity(Theme.textPrimary, 0.07)
        }
    }

    Item {
        id: documentColumn
        objectName: "documentColumn"
        x: Math.max(0, navigatorSlot.x + navigatorSlot.width)
        width: parent.width - x
        height: parent.height

        NoteTabBar {
            id: tabBar
            width: parent.width
            tabs: notesView.workspace ? notesView.workspace.tabs : []
            activeId: notesView.workspace ? notesView.workspace.activeId : ""
            leadingInset: notesView.workspace ? notesView.workspace.tabLeadingInset : 0
            onSelectRequested: id => notesView.workspace.selectTab(id)
            onCloseRequested: id => notesView.workspace.closeTab(id)
            onCreateRequested: notesView.workspace.createNote()
        }
        Rectangle {
            objectName: "tabBarHairline"
            anchors.bottom: tabBar.bottom
            width: parent.width
            height: 1
            color: Theme.withOpacity(Theme.textPrimary, 0.07)
        }

        Rectangle {
            id: documentArea
            objectName: "documentArea"
            anchors.top: tabBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            color: Theme.neutral.surface

            // A new page for every active note: its editor and scroll position start anew.
            Loader {
                id: pageLoader
                objectName: "pageLoader"
                anchors.fill: parent
                property QtObject shownPage: null
                property string shownNoteId: ""
                property real shownOffset: 0
                // A note just made: its page takes the keyboard once ready.
                property bool shownIsNew: false
                // A page whose model could not be made (its note cannot be loaded) counts as none.
                readonly property bool showsPage: item !== null && !(item.hasOwnProperty("pageModel") && item.pageModel === null)
                // The old page goes before the new one's inputs are set, so it never sees them.
                function show() {
                    const page = notesView.workspace ? notesView.workspace.activePage : null
                    if (page === shownPage)
                        return
                    sourceComponent = null
                    shownPage = page
                    shownNoteId = page ? notesView.workspace.activeId : ""
                    shownOffset = page ? notesView.workspace.viewportOffsetOf(shownNoteId) : 0
                    shownIsNew = !!page && notesView.workspace.activeNoteIsNew
                    sourceComponent = page ? notesView.pageComponent : null
                }
                Connections {
                    target: notesView.workspace
                    function onActivePageChanged() { pageLoader.show() }
                }
                Component.onCompleted: show()
            }

            Column {
                objectName: "pageEmptyState"
                anchors.centerIn: parent
                spacing: 9
                visible: !pageLoader.showsPage
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "note.text"
                    size: 30
                    color: Theme.textTertiary
                }
                Text {
                    objectName: "pageEmptyText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: notesView.workspace ? notesView.workspace.emptyPageText : ""
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(12.5)
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
            }
        }
    }

    Component {
        id: standInPage
        NotesWorkspacePageStandIn {
            page: pageLoader.shownPage
            noteId: pageLoader.shownNoteId
            title: {
                const tab = notesView.workspace.tabs.find(tab => tab.id === pageLoader.shownNoteId)
                return tab ? tab.fullTitle : ""
            }
        }
    }
    Component {
        id: documentPage
        NoteDocumentView {
            id: documentView
            objectName: "noteDocumentView"
            services: notesView.notePages
            noteId: pageLoader.shownNoteId
            viewportOffset: pageLoader.shownOffset
            takesKeyboardWhenReady: pageLoader.shownIsNew
            focusStage: notesView.workspace.focusStage
            reportContentChanged: () => notesView.workspace.reload()
            requestDelete: () => notesView.workspace.requestDeletion(documentView.noteId)
            openNote: id => notesView.workspace.reloadAndOpen(id)
            study: session => notesView.reviewRequested(notesView.workspace.reviewLaunchFor(session))
            composeCards: composition => notesView.composeCards(composition, documentView.pageModel)
            onFocusStageRequested: stage => notesView.workspace.focusStage = stage
            onImageTapped: tap => notesView.imageTapped(tap)
        }
    }
    // A gone page's editor reports its last scroll offset once it has closed.
    Connections {
        target: notesView.notePages
        ignoreUnknownSignals: true
        function onViewportReported(noteId, offset) {
            if (notesView.workspace)
                notesView.workspace.setViewportOffset(noteId, offset)
        }
    }

    StateAlert {
        id: deleteAlert
        objectName: "deleteNoteAlert"
        isPresented: !!notesView.workspace && notesView.workspace.hasPendingDeletion
        title: qsTr("Delete this note?")
        message: notesView.workspace ? notesView.workspace.deletionMessage : ""
        buttons: [{ title: qsTr("Delete"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        // Return answers with Delete, the dialog's one action.
        defaultIndex: 0
        onButtonClicked: index => index === 0 ? notesView.workspace.confirmDeletion() : notesView.workspace.cancelDeletion()
        onDismissed: notesView.workspace.cancelDeletion()
    }

    // The card composer for the page's one pending composition; the cards it makes go to the
    // composition's own callback.
    CardEditorSheet {
        id: compositionSheet
        cardEditors: notesView.shell ? notesView.shell.cardEditors : null
        // The root's own sheet prepares the one page ahead that the card editors keep.
        preparesEditorPages: false
        readonly property bool isPending: !!notesView.workspace && notesView.workspace.hasPendingComposition
        readonly property var composition: isPending ? notesView.workspace.pendingComposition : null
        // Read from the workspace itself: `composition` follows the same change only after this
        // handler has run, so it is still the old (empty) value here.
        onIsPendingChanged: {
            if (isPending && !openComposition(notesView.workspace.pendingComposition.editorComposition))
                finish()
        }
        onCardsCreated: (cardIds, deckId, proposalId) => {
            if (notesView.compositionPage)
                notesView.compositionPage.recordCreatedCards(composition.id, cardIds, deckId, proposalId)
        }
        onClosed: finish()
        function finish() {
            if (notesView.compositionPage && composition)
                notesView.compositionPage.compositionClosed(composition.id)
            notesView.compositionPage = null
            if (notesView.workspace)
                notesView.workspace.clearPendingComposition()
        }
    }

    // Window-wide while the section shows; the shifted symbols too, which some layouts send instead.
    Shortcut {
        objectName: "cycleFocusShortcut"
        sequences: ["Ctrl+Shift+F"]
        context: Qt.WindowShortcut
        enabled: notesView.commandsEnabled
        onActivated: notesView.workspace.cycleFocus()
    }
    Shortcut {
        objectName: "previousTabShortcut"
        sequences: ["Ctrl+Shift+[", "Ctrl+{", "Ctrl+Shift+{"]
        context: Qt.WindowShortcut
        enabled: notesView.commandsEnabled
        onActivated: notesView.workspace.previousTab()
        // A keyboard's Ctrl+Shift+[ arrives as two of these sequences at once (the bracket with
        // Shift and the brace), which the window reports as ambiguous: it is still this command.
        onActivatedAmbiguously: notesView.workspace.previousTab()
    }
    Shortcut {
        objectName: "nextTabShortcut"
        sequences: ["Ctrl+Shift+]", "Ctrl+}", "Ctrl+Shift+}"]
        context: Qt.WindowShortcut
        enabled: notesView.commandsEnabled
        onActivated: notesView.workspace.nextTab()
        onActivatedAmbiguously: notesView.workspace.nextTab()
    }

    // The shell's sidebar follows the immersive stage, and comes back when the section goes.
    Connections {
        target: notesView.workspace
        function onFocusStageChanged() {
            if (notesView.shell)
                notesView.shell.isSidebarHidden = notesView.workspace.hidesAppSidebar
        }
    }
    // Requests from other screens while the section shows: each served once.
    Connections {
        target: notesView.shell
        ignoreUnknownSignals: true
        function onPendingNoteChanged() {
            if (notesView.shell.pendingNote !== "" && notesView.workspace)
                notesView.workspace.openPendingNote(notesView.shell.takePendingNote())
        }
    }
    Component.onCompleted: {
        if (workspace)
            workspace.appeared(shell ? shell.takePendingNote() : "")
    }
    Component.onDestruction: {
        if (shell)
            shell.isSidebarHidden = false
    }
}
