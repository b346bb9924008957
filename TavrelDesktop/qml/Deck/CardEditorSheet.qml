import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tavrel.Desktop
import "../Widgets/KeyboardFocus.js" as KeyboardFocus

// The card editor: an in-window modal sheet in which a new card is written or an existing one
// changed. `openEditor(deckId, cardId)` (an empty card id writes a new card), or
// `openComposition(composition)` for a new card with proposals and deck choices, makes its host, which
// holds the card's view model and the one editor page of this opening; the sheet lays out the top
// bar, the formatting row, the draft banner, type and tags, the editor, the answers of a
// multiple-choice card and the message line, 760 × 660 (790 with answers), never larger than the
// window: a lower window takes the room from the editor first, and the sheet scrolls only when even
// that is not enough.
Popup {
    id: sheet
    objectName: "cardEditorSheet"

    // Opens hosts (RichCardEditorHostMaker); the screen that shows the sheet hands it down.
    property QtObject cardEditors: null
    property RichCardEditorHost host: null
    readonly property var viewModel: host ? host.viewModel : null
    readonly property var controller: host ? host.controller : null
    readonly property bool isReady: controller !== null && controller.isReady
    // The editor page holds the keyboard: Return and the editing keys are the page's then.
    readonly property bool editorHasFocus: editorView.webView !== null && editorView.webView.activeFocus
    // A close asked for while a side switch runs waits for it (the host queues it).
    readonly property bool closeEnabled: host !== null && !host.isFinishing

    readonly property alias imageAlert: imageAlert
    // An editor page is started ahead once the window has settled, so that opening the sheet finds
    // it ready; the screens' tests, which count the pages made, turn it off.
    property bool preparesEditorPages: true

    // After every successful save (the deck page reloads its library view model).
    signal saved()
    // After each new card saved: the cards made, their deck and the proposal saved ("" without one).
    signal cardsCreated(var cardIds, string deckId, string proposalId)

    function openEditor(deckId, cardId) {
        if (host !== null || cardEditors === null)
            return false
        return adoptHost(cardEditors.open(deckId, cardId || "", sheet))
    }
    // A CardEditorComposition a screen made: its deck, proposals and deck choices.
    function openComposition(composition) {
        if (host !== null || cardEditors === null)
            return false
        return adoptHost(cardEditors.openComposition(composition, sheet))
    }
    function adoptHost(made) {
        if (!made)
            return false
        host = made
        toolbar.linkURL = "https://"
        open()
        return true
    }
    function requestClose() {
        if (closeEnabled)
            host.close()
    }
    function requestSave() {
        if (host === null || !host.canSave || editorHasFocus)
            return
        host.save()
        // Return from a field: the keys typed next are the next card's, which the page starts at
        // once, so the keyboard goes there now rather than once the card is stored.
        if (host.isFinishing && host.isNewCard)
            focusEditor()
    }
    // Scrolls the answers, and the sheet when it scrolls, until the row is in view.
    function revealAnswer(row) {
        const list = answersScroll.contentItem
        const top = row.mapToItem(list.contentItem, 0, 0).y
        if (top < list.contentY)
            list.contentY = top
        else if (top + row.height > list.contentY + list.height)
            list.contentY = Math.min(top + row.height - list.height, Math.max(0, list.contentHeight - list.height))
        if (!scroller.interactive)
            return
        const inSheet = row.mapToItem(scroller.contentItem, 0, 0).y
        if (inSheet < scroller.contentY)
            scroller.contentY = inSheet
        else if (inSheet + row.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(inSheet + row.height - scroller.height, scroller.contentHeight - scroller.height)
    }
    // The keyboard goes to the editor page, so what is typed next lands in the side shown.
    function focusEditor() {
        if (editorView.webView !== null)
            editorView.webView.forceActiveFocus()
    }
    // The side shown chosen again: the page has the keyboard only once it focuses its own editor,
    // with the caret after the side's text (a newly shown side does so as the page shows it).
    function focusSideShown() {
        if (editorView.webView === null || host === null)
            return
        focusEditor()
        host.focusPage()
    }
    // A side picked on screen: once the page shows it, typing goes there, not to a field left focused.
    property bool focusesEditorOnSideShown: false
    // Where the keyboard was at that pick: a field clicked into before the page shows the side keeps it.
    property Item focusAtSidePick: null
    // Where the keyboard was when a save began, for the same reason.
    property Item focusAtSave: null

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    // The fields and menus follow the appearance.
    palette.window: Theme.backgroundElevated
    palette.windowText: Theme.textPrimary
    palette.base: Theme.surface
    palette.alternateBase: Theme.surfaceMuted
    palette.text: Theme.textPrimary
    palette.button: Theme.surfaceMuted
    palette.buttonText: Theme.textPrimary
    palette.placeholderText: Theme.textTertiary
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.onAccent
    palette.mid: Theme.separator
    palette.dark: Theme.textSecondary
    palette.light: Theme.surface
    width: Math.min(760, (parent ? parent.width : 760) - 32)
    height: Math.min(host ? host.preferredHeight : 660, (parent ? parent.height : 660) - 32)

    onClosed: {
        if (host === null)
            return
        const finished = host
        host = null
        finished.release()
    }

    Connections {
        target: sheet.host
        function onDismissRequested() { sheet.close() }
        function onIsFinishingChanged() {
            if (sheet.host.isFinishing)
                sheet.focusAtSave = editorView.Window.activeFocusItem
        }
        function onSaved() {
            sheet.saved()
            // The next card is written from its front: the keyboard goes there, not back to a field,
            // unless the learner has clicked into one since the save began.
            Qt.callLater(() => {
                if (sheet.editorHasFocus || editorView.Window.activeFocusItem === sheet.focusAtSave)
                    sheet.focusOnceShown()
            })
        }
        function onCardsCreated(cardIds, deckId, proposalId) { sheet.cardsCreated(cardIds, deckId, proposalId) }
    }
    // The page learns the theme once it is ready, and again whenever the appearance changes.
    // On the sheet's own readiness, which follows each opening's new controller too.
    onIsReadyChanged: {
        if (!isReady)
            return
        host.applyColorScheme(Theme.isDark)
        focusOnceShown()
    }
    // A sheet just opened takes what is typed into its side shown, as soon as its page is ready.
    onOpened: focusOnceShown()
    function focusOnceShown() {
        if (opened && isReady)
            focusSideShown()
    }
    Connections {
        target: Theme
        function onIsDarkChanged() {
            if (sheet.isReady)
                sheet.host.applyColorScheme(Theme.isDark)
        }
    }
    Connections {
        target: sheet.controller
        function onActiveSideChanged() {
            if (sheet.focusesEditorOnSideShown) {
                sheet.focusesEditorOnSideShown = false
                if (editorView.Window.activeFocusItem === sheet.focusAtSidePick)
                    sheet.focusEditor()
            }
        }
        function onIsBusyChanged() {
            // A switch that failed or was ignored leaves the keyboard where it was.
            if (!sheet.controller.isBusy)
                Qt.callLater(() => { sheet.focusesEditorOnSideShown = false })
        }
    }
    Connections {
        target: sheet.host ? sheet.host.picker : null
        function onPickRequested() { sheet.showImageDialog() }
    }

    Timer {
        interval: 400
        running: sheet.preparesEditorPages && sheet.cardEditors !== null
        onTriggered: sheet.cardEditors.prepareEditorPage(sheet)
    }

    Overlay.modal: Rectangle {
        color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0.06, 0.15, 0.18, 0.22)
    }
    background: Rectangle {
        radius: 14
        color: Theme.backgroundElevated
        border.width: 1
        border.color: Theme.separator
        BoxShadow {
            cornerRadius: 14
            blur: 24
            offsetY: 12
            color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.16)
        }
    }

    contentItem: FocusScope {
        focus: true
        clip: true
        // Return reaches here only from outside the editor page, which keeps its own Return; a button
        // the keyboard focused takes it as Space, the rest saves.
        Keys.onReturnPressed: if (!KeyboardFocus.pressFocusedButton(Window.activeFocusItem)) sheet.requestSave()
        Keys.onEnterPressed: if (!KeyboardFocus.pressFocusedButton(Window.activeFocusItem)) sheet.requestSave()

        Shortcut {
            sequence: "Escape"
            enabled: sheet.opened && sheet.closeEnabled && !toolbar.linkPopover.opened && !imageAlert.visible
            onActivated: sheet.requestClose()
        }

        Flickable {
            id: scroller
            objectName: "sheetScroller"
            anchors.fill: parent
            contentWidth: width
            // Scrolls only in a window too small for the rows at their least.
            contentHeight: Math.max(height, column.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            ColumnLayout {
                id: column
                width: scroller.width
                height: scroller.contentHeight
                spacing: 0
                enabled: sheet.host !== null

                // Top bar: title, deck menu and subtitle; Close or Done, Skip and Save.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.topMargin: 13
                    Layout.bottomMargin: 13
                    spacing: 10
                    ColumnLayout {
                        spacing: 2
                        RowLayout {
                            spacing: 10
                            Text {
                                objectName: "editorTitle"
                                text: sheet.viewModel ? sheet.viewModel.title : ""
                                textFormat: Text.PlainText
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 17
                                font.weight: Font.ExtraBold
                                color: Theme.textPrimary
                            }
                            CardEditorFormatButton {
                                id: deckMenuButton
                                objectName: "cardDeckMenu"
                                visible: sheet.host !== null && sheet.host.showsDeckMenu
                                symbol: "square.stack.3d.up"
                                label: sheet.host ? sheet.host.deckMenuTitle : ""
                                helpText: qsTr("The deck this card is saved in")
                                onClicked: deckMenu.popup(deckMenuButton, 0, deckMenuButton.height)
                                Menu {
                                    id: deckMenu
                                    Repeater {
                                        model: sheet.host ? sheet.host.deckChoices : []
                                        delegate: MenuItem {
                                            required property var modelData
                                            text: modelData.name
                                            checkable: true
                                            checked: sheet.host !== null && sheet.host.deckMenuTitle === modelData.name
                                            onTriggered: sheet.host.chooseDeck(modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "editorSubtitle"
                            text: sheet.host ? sheet.host.subtitle : ""
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            color: Theme.textSecondary
                        }
                    }
                    Item { Layout.fillWidth: true }
                    SheetButton {
                        objectName: "closeButton"
                        text: sheet.host ? sheet.host.closeTitle : qsTr("Close")
                        // Not while a save runs.
                        enabled: sheet.closeEnabled
                        onClicked: sheet.requestClose()
                    }
                    SheetButton {
                        objectName: "skipButton"
                        visible: sheet.host !== null && sheet.host.proposalLabel !== ""
                        text: qsTr("Skip")
                        enabled: sheet.host !== null && sheet.host.isEditorAvailable && !sheet.host.isFinishing
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Leave this proposal out and go on to the next one")
                        onClicked: sheet.host.skipProposal()
                    }
                    SheetButton {
                        objectName: "saveButton"
                        role: "prominent"
                        text: sheet.viewModel ? sheet.viewModel.saveButtonTitle : qsTr("Save Card")
                        enabled: sheet.host !== null && sheet.host.canSave
                        onClicked: sheet.host.save()
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.withOpacity(Theme.separator, 0.6)
                }

                CardEditorToolbar {
                    id: toolbar
                    objectName: "formattingToolbar"
                    Layout.fillWidth: true
                    host: sheet.host
                    editorHasFocus: sheet.editorHasFocus
                    onEditorKeyboardWanted: sheet.focusEditor()
                }

                // The draft banner: an earlier sheet's unsaved state, offered once the editor is ready.
                Rectangle {
                    objectName: "draftBanner"
                    Layout.fillWidth: true
                    visible: sheet.viewModel !== null && sheet.viewModel.hasRecoverableDraft
                    implicitHeight: bannerRow.implicitHeight + 20
                    color: Theme.withOpacity(Theme.accentSoft, 0.5)
                    RowLayout {
                        id: bannerRow
                        anchors.fill: parent
                        anchors.leftMargin: 18
                        anchors.rightMargin: 18
                        spacing: 10
                        SymbolIcon {
                            name: "arrow.uturn.backward.circle.fill"
                            size: 16
                            color: Theme.accent
                        }
                        Text {
                            objectName: "draftBannerText"
                            Layout.fillWidth: true
                            text: qsTr("Unsaved changes from a previous session were found.")
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        SheetButton {
                            objectName: "restoreDraftButton"
                            role: "prominent"
                            implicitHeight: 24
                            text: qsTr("Restore")
                            enabled: sheet.host !== null && sheet.host.isEditorAvailable
                            onClicked: sheet.host.restoreDraft()
                        }
                        SheetButton {
                            objectName: "discardDraftButton"
                            implicitHeight: 24
                            text: qsTr("Discard")
                            enabled: sheet.host !== null && sheet.host.isEditorAvailable
                            onClicked: sheet.host.discardDraft()
                        }
                    }
                }

                // Type, tags and side.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 12
                    ThemedComboBox {
                        id: typePicker
                        objectName: "typePicker"
                        Layout.preferredWidth: 180
                        textRole: "title"
                        valueRole: "value"
                        model: sheet.host ? sheet.host.cardTypeChoices : []
                        // Set, not bound: a new list of items makes the menu's first item current
                        // after any binding has run, so the card's type is shown again once the
                        // menu is done, and an opened card shows its own type, not "Basic".
                        function showCardType() {
                            currentIndex = sheet.host && count > 0 ? sheet.host.cardTypeIndex : -1
                        }
                        onModelChanged: Qt.callLater(showCardType)
                        onCountChanged: Qt.callLater(showCardType)
                        Connections {
                            target: sheet.host
                            function onCardTypeChanged() { typePicker.showCardType() }
                        }
                        onActivated: sheet.host.setCardType(currentValue)
                        Accessible.name: qsTr("Type")
                    }
                    TextField {
                        id: tagsField
                        objectName: "tagsField"
                        Layout.fillWidth: true
                        Layout.maximumWidth: 260
                        placeholderText: qsTr("Tags (comma-separated)")
                        text: sheet.viewModel ? sheet.viewModel.tagText : ""
                        onTextEdited: sheet.host.setTagText(text)
                    }
                    Item { Layout.fillWidth: true }
                    Row {
                        id: sidePicker
                        objectName: "sidePicker"
                        Layout.preferredWidth: 220
                        // On while a switch runs: the next one waits for it.
                        enabled: sheet.host !== null && sheet.host.acceptsRequests
                        opacity: enabled ? 1 : 0.45
                        Repeater {
                            model: [
                                { side: "front", title: sheet.host ? sheet.host.frontSideLabel : "" },
                                { side: "back", title: sheet.host ? sheet.host.backSideLabel : "" }
                            ]
                            delegate: AbstractButton {
                                required property var modelData
                                readonly property bool isChosen: sheet.controller !== null && sheet.controller.activeSide === modelData.side
                                objectName: "side_" + modelData.side
                                width: 110
                                height: 26
                                text: modelData.title
                                focusPolicy: Qt.TabFocus
                                onClicked: {
                                    // The side last picked, though its switch may still run.
                                    if (sheet.host.isSidePicked(modelData.side)) {
                                        sheet.focusSideShown()
                                        return
                                    }
                                    sheet.focusesEditorOnSideShown = true
                                    sheet.focusAtSidePick = Window.activeFocusItem
                                    sheet.host.selectSide(modelData.side)
                                }
                                background: Rectangle {
                                    radius: 7
                                    color: parent.isChosen ? Theme.surface : Theme.withOpacity(Theme.surfaceMuted, 0.9)
                                    border.width: parent.visualFocus ? 2 : 1
                                    border.color: parent.visualFocus ? Theme.accentStrong
                                                : parent.isChosen ? Theme.separator : "transparent"
                                }
                                contentItem: Text {
                                    text: parent.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 12
                                    font.weight: parent.isChosen ? Font.Bold : Font.Medium
                                    color: Theme.textPrimary
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.bottomMargin: 8
                    visible: sheet.host !== null && sheet.host.showsClozeHint
                    spacing: 12
                    Text {
                        objectName: "clozeHint"
                        Layout.fillWidth: true
                        text: qsTr("Mark hidden text with {{c1::answer}} or {{c1::answer::hint}}.")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 11
                        color: Theme.textSecondary
                    }
                    // Under the side picker's Back: said before Save, which refuses a cloze card
                    // without a back.
                    Row {
                        objectName: "backHint"
                        visible: sheet.host !== null && sheet.host.backHint !== ""
                        Layout.maximumWidth: 300
                        spacing: 4
                        SymbolIcon {
                            name: "exclamationmark.circle.fill"
                            size: 12
                            color: Theme.warningText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "backHintText"
                            width: Math.min(implicitWidth, 280)
                            text: sheet.host ? sheet.host.backHint : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Theme.warningText
                        }
                    }
                }

                // The editor page, made once for this opening and moved into place here.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // A window lower than the sheet takes the room from the editor first, so a
                    // multiple-choice card's answers stay on screen.
                    Layout.minimumHeight: sheet.height < (sheet.host ? sheet.host.preferredHeight : 660) ? 280 : 390
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    radius: 12
                    color: Theme.surface
                    clip: true
                    RichEditorView {
                        id: editorView
                        objectName: "cardEditorView"
                        anchors.fill: parent
                        anchors.margins: 1
                        editor: sheet.host
                    }
                    // The page draws on a transparent background: the view shows the sheet's surface,
                    // so a dark sheet has no white editor.
                    Binding {
                        target: editorView.webView
                        property: "backgroundColor"
                        value: Theme.surface
                        when: editorView.webView !== null && "backgroundColor" in editorView.webView
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: opacity > 0
                        opacity: sheet.isReady ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                        radius: 12
                        color: Theme.surface
                        RichContentLoadingPlaceholder {
                            anchors.centerIn: parent
                            isVisible: !sheet.isReady
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.withOpacity(Theme.separator, 0.7)
                    }
                }

                // The answers of a multiple-choice card; each row edits its option by id.
                ScrollView {
                    id: answersScroll
                    objectName: "answersArea"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(210, answersColumn.implicitHeight + topPadding + bottomPadding)
                    visible: sheet.host !== null && sheet.host.showsAnswers
                    padding: 18
                    clip: true
                    contentWidth: availableWidth
                    ColumnLayout {
                        id: answersColumn
                        width: answersScroll.availableWidth
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: qsTr("ANSWERS")
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 11
                                font.weight: Font.Black
                                font.letterSpacing: 0.5
                                color: Theme.textSecondary
                            }
                            Item { Layout.fillWidth: true }
                            CardEditorFormatButton {
                                objectName: "addOptionButton"
                                symbol: "plus"
                                label: qsTr("Add")
                                tint: Theme.accent
                                onClicked: sheet.host.addOption()
                            }
                        }
                        Repeater {
                            objectName: "answerRows"
                            // Ids only: typing into an option does not rebuild its row.
                            model: sheet.host && sheet.host.showsAnswers ? sheet.host.optionIDs : []
                            delegate: RowLayout {
                                id: answerRow
                                required property string modelData
                                required property int index
                                readonly property var option: sheet.host ? sheet.host.optionStates[modelData] : undefined
                                objectName: "answerRow" + index
                                Layout.fillWidth: true
                                spacing: 10
                                CardEditorFormatButton {
                                    objectName: "correctMark"
                                    readonly property bool isCorrect: answerRow.option !== undefined && answerRow.option.isCorrect
                                    symbol: isCorrect ? "checkmark.circle.fill" : "circle"
                                    tint: isCorrect ? Theme.success : Theme.textTertiary
                                    helpText: qsTr("Correct answer")
                                    onClicked: sheet.host.markCorrect(answerRow.modelData)
                                    onActiveFocusChanged: if (activeFocus) sheet.revealAnswer(answerRow)
                                }
                                TextField {
                                    objectName: "optionField"
                                    Layout.fillWidth: true
                                    placeholderText: qsTr("Answer option")
                                    text: answerRow.option ? answerRow.option.text : ""
                                    onTextEdited: sheet.host.setOptionText(answerRow.modelData, text)
                                    // Tab reaches options below the fold: the list scrolls to the row.
                                    onActiveFocusChanged: if (activeFocus) sheet.revealAnswer(answerRow)
                                }
                                CardEditorFormatButton {
                                    objectName: "deleteOption"
                                    visible: sheet.host !== null && sheet.host.optionIDs.length >= 2
                                    symbol: "trash"
                                    helpText: qsTr("Delete")
                                    onClicked: sheet.host.removeOption(answerRow.modelData)
                                    onActiveFocusChanged: if (activeFocus) sheet.revealAnswer(answerRow)
                                }
                            }
                        }
                    }
                }

                // The validation message, else the session's status line.
                Item {
                    objectName: "messageRow"
                    Layout.fillWidth: true
                    implicitHeight: messageRow.visible ? messageRow.implicitHeight + 20 : 12
                    RowLayout {
                        id: messageRow
                        visible: sheet.host !== null && sheet.host.message !== ""
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 18
                        anchors.rightMargin: 18
                        spacing: 6
                        SymbolIcon {
                            name: "exclamationmark.triangle.fill"
                            size: 13
                            color: Theme.dangerText
                        }
                        Text {
                            objectName: "editorMessage"
                            Layout.fillWidth: true
                            text: sheet.host ? sheet.host.message : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.dangerText
                        }
                    }
                }
            }
        }
    }

    // The open panel of the editor's image requests: one image file. Made on the first request; where
    // the platform offers no file dialog at all, the request ends with nothing chosen.
    Component {
        id: imageDialogComponent
        FileDialog {
            objectName: "imageDialog"
            fileMode: FileDialog.OpenFile
            onAccepted: if (sheet.host) sheet.host.picker.choose(selectedFile)
            onRejected: if (sheet.host) sheet.host.picker.cancel()
        }
    }
    property var imageDialog: null
    // Off in tests, which answer the picker themselves.
    property bool showsImageDialog: true
    function showImageDialog() {
        if (!showsImageDialog)
            return
        if (imageDialog === null)
            imageDialog = imageDialogComponent.createObject(sheet)
        if (imageDialog === null) {
            host.picker.cancel()
            return
        }
        imageDialog.title = host.picker.title
        imageDialog.acceptLabel = host.picker.acceptLabel
        imageDialog.nameFilters = host.picker.nameFilters
        imageDialog.open()
    }

    StateAlert {
        id: imageAlert
        objectName: "imageAlert"
        title: qsTr("Image not added")
        message: sheet.controller ? sheet.controller.mediaErrorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "cancel" }]
        isPresented: sheet.controller !== null && sheet.controller.mediaErrorMessage !== ""
        onDismissed: if (sheet.controller) sheet.controller.clearMediaError()
        onButtonClicked: if (sheet.controller) sheet.controller.clearMediaError()
    }
}
