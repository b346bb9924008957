import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tavrel.Desktop

// The page of one open study note: the toolbar, the note's folder and linked decks as chips, the
// rich editor and the status line, with the inspector's column at the right while it is shown. The
// notes workspace makes one page per opened note (a new page for every note, so the inspector and
// the alerts start afresh) and gives it simple inputs: the note's id, the scroll offset it kept for
// the note, its focus stage and five callbacks. The page's NotePageModel holds everything else.
//
// When the page goes, its editor is captured a last time and closed, and only then do the services
// report the editor's last scroll offset: `services.viewportReported(noteId, offset)`, which the
// workspace keeps for the note's next page (the page itself is gone by then).
Item {
    id: page

    // Set before the page is completed.
    property QtObject services: null
    property string noteId: ""
    property real viewportOffset: 0
    // A note just made: once ready, the editor takes the keyboard with the caret after the title.
    property bool takesKeyboardWhenReady: false
    // "standard", "document" or "immersive"; the focus button asks for the next through
    // `focusStageRequested`.
    property string focusStage: "standard"
    // The notes workspace's callbacks: () the title or content changed; () delete this note;
    // (noteId) open a note; (session) study a
    // StudySession; (composition) open the card editor on {id, deckId, decks, editorComposition},
    // reporting saved cards to `pageModel.recordCreatedCards` and the editor's closing to
    // `pageModel.compositionClosed`.
    property var reportContentChanged: null
    property var requestDelete: null
    property var openNote: null
    property var study: null
    property var composeCards: null
    // The inspector, made anew each time it is shown (so it reads the note's links afresh). A caller's
    // own component gets `pageModel`, `openNote` and `study` when it has them.
    property Component inspectorComponent: Component {
        NoteSidePanel {
            session: page.pageModel ? page.pageModel.session : null
            cards: page.pageModel ? page.pageModel.cards : null
            onOpenNoteRequested: (noteId) => page.call(page.openNote, noteId)
            onStudyRequested: (blockIds) => page.studyBlocks(blockIds)
        }
    }

    property bool showsInspector: false
    // The note column keeps room for a readable line; the inspector gives way first, narrowing to
    // its own minimum and, with no room even for that, standing aside until there is.
    readonly property real noteColumnMinimum: 360
    readonly property real inspectorMinimum: 240
    readonly property real inspectorWidth: Math.min(300, width - noteColumnMinimum)
    readonly property bool inspectorFits: inspectorWidth >= inspectorMinimum
    readonly property bool isInspectorShown: showsInspector && inspectorFits
    // The text's inset from the column's sides, as the editor page's own (a narrow column keeps less).
    readonly property real textInset: mainColumn.width < 520 ? 24 : 76
    property string renameDraft: ""
    property bool isRenameAlertUp: false

    property NotePageModel pageModel: null
    readonly property bool isReady: pageModel !== null && pageModel.isReady

    signal focusStageRequested(string stage)
    // {data, caption}: an image of the note for the window's image viewer.
    signal imageTapped(var tap)

    readonly property var nextFocusStage: ({ standard: "document", document: "immersive", immersive: "standard" })

    function toggleInspector() { showsInspector = !showsInspector }
    function cycleFocus() { focusStageRequested(nextFocusStage[focusStage] || "standard") }
    function startRename() {
        renameDraft = pageModel ? pageModel.title : ""
        isRenameAlertUp = true
    }
    function commitRename() {
        const draft = renameDraft
        isRenameAlertUp = false
        renameDraft = ""
        if (pageModel)
            pageModel.commitRename(draft)
    }
    function studyBlocks(blockIds) {
        if (pageModel)
            pageModel.study(blockIds || [])
    }
    function call(callback, argument) {
        if (typeof callback === "function")
            callback(argument)
    }

    Component.onCompleted: {
        if (services)
            pageModel = services.openPage(noteId, viewportOffset, page)
        if (pageModel)
            pageModel.appear()
    }
    Component.onDestruction: {
        if (pageModel)
            pageModel.release()
    }

    onIsReadyChanged: {
        if (!isReady)
            return
        pageModel.applyTheme(Theme.isDark)
        if (takesKeyboardWhenReady) {
            if (editorHolder.webView)
                editorHolder.webView.forceActiveFocus(Qt.OtherFocusReason)
            // After the note is seeded, which follows the page's ready: a seed puts the caret first.
            Qt.callLater(() => {
                if (page.pageModel)
                    page.pageModel.focusEditor()
            })
        }
    }
    Connections {
        target: Theme
        function onIsDarkChanged() {
            if (page.isReady)
                page.pageModel.applyTheme(Theme.isDark)
        }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive && page.pageModel)
                page.pageModel.windowDeactivated()
        }
    }
    // The card editor's keys for a formula and an image, wherever the keyboard is on the page; off
    // while the card editor is up over it, whose toolbar binds the same keys.
    readonly property bool takesInsertKeys: isReady && !pageModel.isComposing
    function insertFormula() {
        if (!takesInsertKeys)
            return
        // The formula's field in the editor takes the keys next.
        if (editorHolder.webView && !editorHolder.webView.activeFocus)
            editorHolder.webView.forceActiveFocus(Qt.ShortcutFocusReason)
        pageModel.insertFormula()
    }
    Shortcut { sequence: "Ctrl+Shift+M"; enabled: page.takesInsertKeys; onActivated: page.insertFormula() }
    Shortcut { sequence: "Ctrl+Shift+I"; enabled: page.takesInsertKeys; onActivated: page.pageModel.insertImage() }

    // The open panel of the editor's image requests ("/" then Image, or Ctrl+Shift+I): one image file,
    // stored through the note's media store. Made on the first request; where the platform offers no
    // file dialog, the request ends with nothing chosen.
    Component {
        id: imageDialogComponent
        FileDialog {
            objectName: "noteImageDialog"
            fileMode: FileDialog.OpenFile
            onAccepted: if (page.pageModel) page.pageModel.host.picker.choose(selectedFile)
            onRejected: if (page.pageModel) page.pageModel.host.picker.cancel()
        }
    }
    property var imageDialog: null
    // Off in tests, which answer the picker themselves.
    property bool showsImageDialog: true
    function showImageDialog() {
        const picker = pageModel.host.picker
        if (!showsImageDialog)
            return
        if (imageDialog === null)
            imageDialog = imageDialogComponent.createObject(page)
        if (imageDialog === null) {
            picker.cancel()
            return
        }
        imageDialog.title = picker.title
        imageDialog.acceptLabel = picker.acceptLabel
        imageDialog.nameFilters = picker.nameFilters
        imageDialog.open()
    }
    Connections {
        target: page.pageModel ? page.pageModel.host.picker : null
        function onPickRequested() { page.showImageDialog() }
    }

    Connections {
        target: page.pageModel
        function onContentChanged() { page.call(page.reportContentChanged) }
        function onComposeRequested(composition) { page.call(page.composeCards, composition) }
        function onStudyRequested(session) { page.call(page.study, session) }
        function onImageTapped(tap) { page.imageTapped(tap) }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: mainColumn
            objectName: "noteMainColumn"
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(page.width, page.noteColumnMinimum)
            Layout.fillHeight: true
            color: Theme.neutral.surface

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                NoteToolbar {
                    id: toolbar
                    objectName: "noteToolbar"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 10
                    model: page.pageModel
                    showsInspector: page.isInspectorShown
                    focusStage: page.focusStage
                    onInspectorToggled: page.toggleInspector()
                    onFocusStepped: page.cycleFocus()
                    onRenameRequested: page.startRename()
                    onDeleteRequested: page.call(page.requestDelete)
                }

                Item {
                    objectName: "notePlaceRow"
                    readonly property var chips: page.pageModel ? page.pageModel.placeChips : []
                    visible: chips.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? placeRow.implicitHeight + 16 : 0
                    Row {
                        id: placeRow
                        y: 16
                        x: Math.max(page.textInset, (parent.width - width) / 2)
                        width: Math.min(760, parent.width - 2 * page.textInset)
                        spacing: 6
                        Repeater {
                            model: parent.parent.chips
                            delegate: Rectangle {
                                required property var modelData
                                required property int index
                                objectName: "placeChip" + index
                                readonly property string name: modelData.name
                                implicitWidth: chipRow.implicitWidth + 14
                                implicitHeight: chipRow.implicitHeight + 6
                                radius: height / 2
                                color: Theme.withOpacity(Theme.textPrimary, 0.05)
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: modelData.symbol
                                        size: 10
                                        color: Theme.textSecondary
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.name
                                        textFormat: Text.PlainText
                                        font.family: Theme.roundedFontFamily
                                        font.pixelSize: 11
                                        font.weight: Font.Medium
                                        color: Theme.textSecondary
                                    }
                                }
                            }
                        }
                    }
                }

                Item {
                    id: editorArea
                    objectName: "noteEditorArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true

                    Item {
                        id: editorHolder
                        objectName: "noteEditorHolder"
                        anchors.fill: parent
                        opacity: page.isReady ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                        }
                        readonly property Item webView: page.pageModel ? page.pageModel.host.webView : null
                        function adoptWebView() {
                            if (!webView)
                                return
                            webView.parent = editorHolder
                            webView.anchors.fill = editorHolder
                        }
                        onWebViewChanged: adoptWebView()
                        Component.onCompleted: adoptWebView()
                    }
                    ActivitySpinner {
                        objectName: "noteLoadingSpinner"
                        visible: !page.isReady
                        size: 18
                        y: 40
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Column {
                        objectName: "noteEmptyHints"
                        readonly property bool shows: page.pageModel !== null && page.pageModel.showsHints
                        y: 104
                        x: Math.max(page.textInset, (parent.width - width) / 2)
                        width: Math.min(760, parent.width - 2 * page.textInset)
                        spacing: 5
                        enabled: false
                        visible: opacity > 0
                        opacity: shows ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: NoteMotion.standard.duration; easing.type: NoteMotion.standard.easing }
                        }
                        NoteKeyHint {
                            leading: qsTr("Type")
                            key: "/"
                            rest: qsTr("to insert a heading, formula, image or table")
                        }
                        NoteKeyHint {
                            leading: qsTr("Press")
                            key: qsTr("Ctrl+B")
                            rest: qsTr("to make the selected text bold")
                        }
                    }
                }

                Item {
                    objectName: "noteStatusLine"
                    readonly property string message: page.pageModel ? page.pageModel.statusMessage : ""
                    visible: message !== ""
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? statusText.implicitHeight + 13 : 0
                    NoteHairline { edge: "top" }
                    Text {
                        id: statusText
                        objectName: "noteStatusMessage"
                        x: 28
                        y: 7
                        width: parent.width - 56
                        text: parent.message
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
            }
        }

        // The layout sizes this column; the inspector fills it (a loader alone would take its item's
        // own width).
        Item {
            objectName: "noteInspectorColumn"
            Layout.fillHeight: true
            Layout.preferredWidth: page.inspectorWidth
            Layout.minimumWidth: page.inspectorWidth
            Layout.maximumWidth: page.inspectorWidth
            visible: inspectorLoader.active
            Loader {
                id: inspectorLoader
                objectName: "noteInspectorSlot"
                anchors.fill: parent
                active: page.isInspectorShown && page.inspectorComponent !== null && page.pageModel !== null
                visible: active
                sourceComponent: page.inspectorComponent
                onLoaded: {
                    if (item.hasOwnProperty("pageModel"))
                        item.pageModel = page.pageModel
                    if (item.hasOwnProperty("openNote"))
                        item.openNote = page.openNote
                    if (item.hasOwnProperty("study"))
                        item.study = page.studyBlocks
                }
            }
        }
    }

    StateAlert {
        objectName: "imageNotAddedAlert"
        isPresented: page.pageModel !== null && page.pageModel.mediaErrorMessage !== ""
        title: qsTr("Image not added")
        message: page.pageModel ? page.pageModel.mediaErrorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "default" }]
        onDismissed: page.pageModel.clearMediaError()
        onButtonClicked: page.pageModel.clearMediaError()
    }
    StateAlert {
        objectName: "noCardMadeAlert"
        isPresented: page.pageModel !== null && page.pageModel.cardNotice !== ""
        title: qsTr("No card made")
        message: page.pageModel ? page.pageModel.cardNotice : ""
        buttons: [{ title: qsTr("OK"), role: "default" }]
        onDismissed: page.pageModel.clearCardNotice()
        onButtonClicked: page.pageModel.clearCardNotice()
    }
    StateAlert {
        id: renameAlert
        objectName: "renameNoteAlert"
        isPresented: page.isRenameAlertUp
        title: qsTr("Rename note")
        message: qsTr("The note's first line becomes this, and every [[link]] to its old name is rewritten.")
        buttons: [{ title: qsTr("Rename"), role: "default" }, { title: qsTr("Cancel"), role: "cancel" }]
        fieldComponent: Component {
            TextField {
                objectName: "renameTitleField"
                focus: true
                placeholderText: qsTr("Title")
                Accessible.name: qsTr("Title")
                onTextEdited: page.renameDraft = text
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                color: Theme.textPrimary
            }
        }
        // Each rename starts from the draft, the current title.
        onOpened: {
            field.text = page.renameDraft
            field.selectAll()
            field.forceActiveFocus()
        }
        onButtonClicked: (index) => {
            if (index === 0) {
                page.commitRename()
            } else {
                page.isRenameAlertUp = false
                page.renameDraft = ""
            }
        }
        onDismissed: {
            page.isRenameAlertUp = false
            page.renameDraft = ""
        }
    }
    StateAlert {
        objectName: "renamedAlert"
        isPresented: page.pageModel !== null && page.pageModel.renameReport !== ""
        title: page.pageModel ? page.pageModel.renameReportTitle : ""
        message: page.pageModel ? page.pageModel.renameReport : ""
        buttons: [{ title: qsTr("OK"), role: "default" }]
        onDismissed: page.pageModel.clearRenameReport()
        onButtonClicked: page.pageModel.clearRenameReport()
    }
}
