import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The window's content once the library is open: the sidebar beside the selected section's screen,
// over the background gradient. Every choice goes to the root controller, which keeps the state that
// outlives a section's screen; each screen is built anew when its section is selected.
Item {
    id: rootView
    objectName: "rootView"
    property RootController controller: null
    // The card a search match asked the Folders section to show on its deck's page.
    property string pendingCardSelection: ""

    AppBackground {
        anchors.fill: parent
    }

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        controller: rootView.controller
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        readonly property bool isShown: !rootView.controller.isSidebarHidden
        // Slides out to the leading edge and fades while the notes workspace hides it.
        x: isShown ? 0 : -width
        opacity: isShown ? 1 : 0
        visible: opacity > 0
        Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 220 } }
    }

    // One component per section, so that choosing another section builds its screen anew.
    readonly property var sectionScreens: ({
        home: homeScreen, folders: foldersScreen, notes: notesScreen, archive: archiveScreen,
        calendar: calendarScreen, progress: progressScreen, settings: settingsScreen
    })

    Loader {
        id: sectionLoader
        objectName: "sectionLoader"
        // Placed by x and width alone: a right anchor as well would fight the x binding.
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        x: sidebar.visible ? sidebar.x + sidebar.width : 0
        width: parent.width - x
        sourceComponent: rootView.sectionScreens[rootView.controller.selection]
    }
    // Folders chosen again in the sidebar: its screen is built anew, so it shows the library's root.
    Connections {
        target: rootView.controller
        function onRootRequested() {
            sectionLoader.active = false
            sectionLoader.active = true
        }
    }

    Component {
        id: homeScreen
        // Opens decks and folders through the controller's pending hand-over; a review request goes to
        // the review presenter, which calls the dashboard's reviewSessionClosed once the sheet closes.
        HomeDashboardView {
            home: rootView.controller.home
            progress: rootView.controller.progress
            folders: rootView.controller.folders
            columnWidth: 700
            isCoveredBySheet: (!!rootView.controller.reviews && !!rootView.controller.reviews.sheet) || rootView.controller.isSearching
            onOpenDeck: id => rootView.controller.openDeck(id)
            onOpenFolder: id => rootView.controller.openFolder(id)
            onOpenCalendar: rootView.controller.openCalendar()
        }
    }
    Component {
        id: foldersScreen
        // Takes the pending deck or folder from other sections; taking one clears it.
        LibrarySection {
            folders: rootView.controller.folders
            importController: rootView.controller.importController
            pendingDeckSelection: rootView.controller.pendingDeck
            pendingFolderSelection: rootView.controller.pendingFolder
            onPendingDeckConsumed: rootView.controller.takePendingDeck()
            onPendingFolderConsumed: rootView.controller.takePendingFolder()
            pendingCardSelection: rootView.pendingCardSelection
            onPendingCardConsumed: rootView.pendingCardSelection = ""
            onStudyPlanRequested: (folderId, name) => rootView.presentFolderStudyPlan(folderId, name)
            deckServices: rootView.controller.deckServices
            canOpenNotes: true
            onDeckStudyPlanRequested: deckId => rootView.presentDeckStudyPlan(deckId)
            onReviewSettingsRequested: rootView.presentReviewSettings(null)
            onNoteRequested: noteId => rootView.controller.openNote(noteId)
        }
    }
    Component {
        id: notesScreen
        // A new workspace state per showing: tabs, offsets and the focus stage start afresh.
        NotesWorkspace {
            shell: rootView.controller
            workspace: rootView.controller.makeNotesWorkspace()
            notePages: rootView.controller.notePages
            isCoveredBySheet: (!!rootView.controller.reviews && !!rootView.controller.reviews.sheet) || rootView.controller.isSearching
        }
    }
    Component {
        id: archiveScreen
        // A board per showing, as the section reads the archive again whenever it comes on screen.
        ArchiveSection {
            Component.onCompleted: board = rootView.controller.makeArchiveBoard()
        }
    }
    Component {
        id: calendarScreen
        // The root's calendar and progress view models, kept for the whole run.
        CalendarScreen {
            calendar: rootView.controller.calendar
            progress: rootView.controller.progress
        }
    }
    Component {
        id: progressScreen
        // A weak deck opens in Folders through the pending hand-over; the streak tile opens Calendar.
        ProgressPanelView {
            progress: rootView.controller.progress
            onOpenDeck: id => rootView.controller.openDeck(id)
            onOpenCalendar: rootView.controller.openCalendar()
        }
    }
    Component {
        id: settingsScreen
        SettingsPanel {
            profile: rootView.controller.profile
            accountSession: rootView.controller.accountSession
            syncStatus: rootView.controller.syncStatus
            about: rootView.controller.about
            showsImport: rootView.controller.importController !== null
        }
    }

    component Placeholder: SectionPlaceholder {
        title: rootView.controller.sectionTitle(section)
        symbol: rootView.controller.sectionSymbol(section, true)
    }

    // The search palette's sheet: the palette alone, 620 × 470, with no title bar; closing it by any
    // means clears the controller's flag. A row opens its item through the controller, which selects
    // the section that shows it.
    Popup {
        id: searchSheet
        objectName: "searchSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        closePolicy: Popup.NoAutoClose
        padding: 0
        width: 620
        height: 470
        readonly property bool isPresented: rootView.controller.isSearching
        onIsPresentedChanged: isPresented ? open() : close()
        Component.onCompleted: if (isPresented) open()
        onClosed: if (rootView.controller.isSearching) rootView.controller.closeSearch()

        Overlay.modal: Rectangle {
            color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0.06, 0.15, 0.18, 0.22)
        }
        background: Rectangle {
            radius: 14
            color: Theme.neutral.background
            border.width: 1
            border.color: Theme.separator
            BoxShadow {
                cornerRadius: 14
                blur: 24
                offsetY: 12
                color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.16)
            }
        }
        contentItem: Loader {
            active: searchSheet.visible
            focus: true
            clip: true
            sourceComponent: SearchPaletteView {
                model: rootView.controller.universalSearch
                onOpenNote: (id) => rootView.controller.openNote(id)
                onOpenDeck: (id) => rootView.controller.openDeck(id)
                onOpenFolder: (id) => rootView.controller.openFolder(id)
                onOpenCard: (deckId, cardId) => {
                    rootView.pendingCardSelection = cardId
                    rootView.controller.openDeck(deckId)
                }
                onCloseRequested: rootView.controller.closeSearch()
            }
        }
    }

    // The review presenter: a screen's reviewRequested(launch) opens a new review session sheet for
    // that launch (the dashboard's without the source-note button); once it closes, the screen that
    // asked reloads through its reviewSessionClosed(), where it has one.
    Connections {
        target: sectionLoader.item
        ignoreUnknownSignals: true
        function onReviewRequested(launch) {
            rootView.controller.reviews.present(launch, rootView.controller.selection !== "home")
        }
    }
    Connections {
        target: rootView.controller.reviews
        function onClosed() {
            const screen = sectionLoader.item
            if (screen && typeof screen.reviewSessionClosed === "function")
                screen.reviewSessionClosed()
        }
    }
    Loader {
        objectName: "reviewSheetLoader"
        active: !!rootView.controller.reviews && !!rootView.controller.reviews.sheet
        sourceComponent: ReviewSessionSheet {
            model: rootView.controller.reviews.sheet
            reduceMotion: rootView.controller.reviews.reduceMotion.reduceMotion
            celebrations: rootView.controller.reviews
            settingsForms: rootView.controller.reviewSettingsForms || null
            onCloseRequested: rootView.controller.reviews.close()
        }
        Component.onCompleted: if (rootView.controller.reviews) rootView.controller.reviews.attachWindow(rootView.Window.window)
    }
    // The review readers' pages load while the window idles, so that the first review finds them.
    ReviewReaderParking {
        objectName: "reviewReaderParking"
        reviews: rootView.controller.reviews || null
    }

    // The card editor sheet and the image viewer, for the screens that ask for them: a saved card
    // reloads the library, so the deck page and the tiles show it.
    Connections {
        target: sectionLoader.item
        ignoreUnknownSignals: true
        function onCardEditorRequested(deckId, cardId) { cardEditorSheet.openEditor(deckId, cardId) }
        function onImageTapped(tap) { imageViewer.present(tap.data, tap.caption) }
    }
    CardEditorSheet {
        id: cardEditorSheet
        cardEditors: rootView.controller.cardEditors
        onSaved: rootView.controller.reloadFolders()
    }
    ImageViewerOverlay {
        id: imageViewer
    }
    // The first note page after start takes an editor page started here, after the card editor's
    // (two page processes starting at once would slow both), instead of a cold start.
    Timer {
        interval: 1500
        running: !!rootView.controller.notePages
        onTriggered: rootView.controller.notePages.prepareSparePage(rootView)
    }

    // The mastery card list sheet (Home's mastered-cards card) and the sync conflicts sheet (the
    // settings' "Needs attention"), each new for a presentation over state of its own.
    Connections {
        target: sectionLoader.item
        ignoreUnknownSignals: true
        function onMasteryListRequested(level, count) { rootView.presentMasteryList(level, count) }
        function onConflictsRequested() { rootView.presentConflicts() }
    }
    function presentMasteryList(level, count) {
        const sheets = controller.progressSheets
        const model = sheets ? sheets.makeMasteryList(level, count) : null
        if (model)
            masterySheetComponent.createObject(rootView, {
                model: model, level: level, readers: controller.deckServices, isPresented: true })
    }
    function presentConflicts() {
        const sheets = controller.progressSheets
        const model = sheets ? sheets.makeConflictsSheet() : null
        if (model)
            conflictsSheetComponent.createObject(rootView, { model: model, isPresented: true })
    }
    Component {
        id: masterySheetComponent
        MasteryCardListSheet {}
    }
    Component {
        id: conflictsSheetComponent
        SyncConflictsSheet {}
    }

    // The study plan and session settings sheets. Each request builds a new sheet over new state
    // (a plan view model, a working copy of the settings), destroyed once the sheet closes.
    function presentDeckStudyPlan(deckId) {
        presentStudyPlan(controller.studyPlanSheets.makeDeckSheet(deckId))
    }
    function presentFolderStudyPlan(folderId, name) {
        presentStudyPlan(controller.studyPlanSheets.makeFolderSheet(folderId, name))
    }
    function presentStudyPlan(model) {
        if (model)
            studyPlanSheetComponent.createObject(rootView, { model: model, isPresented: true })
    }
    // `session`: the review session's view model, which applies the saved settings to its session;
    // none for the stored settings alone, as the deck page asks.
    function presentReviewSettings(session) {
        const form = controller.reviewSettingsForms.make(session ? session : null)
        if (form)
            reviewSettingsSheetComponent.createObject(rootView, { form: form, isPresented: true })
    }
    Component {
        id: studyPlanSheetComponent
        StudyPlanSheet { onDismissed: destroy() }
    }
    Component {
        id: reviewSettingsSheetComponent
        ReviewSettingsSheet { onDismissed: destroy() }
    }

    // Shortcuts outside a modal sheet are blocked while one is open, so the palette never opens
    // over another sheet.
    Shortcut {
        objectName: "searchShortcut"
        sequence: "Ctrl+K"
        enabled: !rootView.controller.isSearching
        onActivated: rootView.controller.openSearch()
    }
    Shortcut {
        objectName: "backShortcut"
        sequence: "Ctrl+["
        // In Folders the page headers own Ctrl+[; two live shortcuts of one sequence would both stay
        // silent as ambiguous.
        enabled: rootView.controller.selection !== "folders"
        onActivated: rootView.controller.goBack()
    }

    Component.onCompleted: controller.rootShown()
}
