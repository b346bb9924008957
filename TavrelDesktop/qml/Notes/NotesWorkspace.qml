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
    // A sheet above the section (review, search): the keyboard commands rest meanwhile.
    property bool isCoveredBySheet: false
    // The page of the active note, made with `page` (the workspace's page object) and `noteId`.
    property Component pageComponent: standInPage
    // A launch for the root's review presenter; reviewSessionClosed() follows once its sheet closes.
    signal reviewRequested(var launch)
    function reviewSessionClosed() {
        if (workspace)
            workspace.reload()
    }
    // The page's requests: study cards, compose cards (one composition at a time; `onCreated` hears
    // the cards the sheet made).
    function requestReview(launch) {
        reviewRequested(launch)
    }
    function composeCards(composition, onCreated) {
        pendingCompositionCreated = onCreated || null
        workspace.setPendingComposition(composition)
    }
    property var pendingCompositionCreated: null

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
                function show() {
                    const page = notesView.workspace ? notesView.workspace.activePage : null
                    if (page === shownPage)
                        return
                    sourceComponent = null
                    shownPage = page
                    sourceComponent = page ? notesView.pageComponent : null
                }
                onLoaded: {
                    item.page = shownPage
                    item.noteId = notesView.workspace.activeId
                    if (item.hasOwnProperty("title")) {
                        const tab = notesView.workspace.tabs.find(tab => tab.id === item.noteId)
                        item.title = tab ? tab.fullTitle : ""
                    }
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
                visible: pageLoader.item === null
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
        NotesWorkspacePageStandIn {}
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
        onIsPendingChanged: {
            if (isPending && !openComposition(notesView.workspace.pendingComposition))
                notesView.workspace.clearPendingComposition()
        }
        onCardsCreated: (cardIds, deckId, proposalId) => {
            if (notesView.pendingCompositionCreated)
                notesView.pendingCompositionCreated(cardIds, deckId, proposalId)
        }
        onClosed: {
            notesView.pendingCompositionCreated = null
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
    }
    Shortcut {
        objectName: "nextTabShortcut"
        sequences: ["Ctrl+Shift+]", "Ctrl+}", "Ctrl+Shift+}"]
        context: Qt.WindowShortcut
        enabled: notesView.commandsEnabled
        onActivated: notesView.workspace.nextTab()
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
