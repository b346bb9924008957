import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The page of one deck inside the library section: the header with the deck's counts and actions,
// the list column (focus tiles, related notes, search and tag chips, the hint and the card rows) and,
// while a card is shown, its detail pane; over them the preview, the sheets and the confirmations.
// The deck and the multi-selection belong to the library view model; the filters, search and shown
// card to the page model. What other screens present (the review, its settings, the study plan, the
// card editor, a note, an image) is asked for through the signals.
Item {
    id: page
    property var folders: null
    property string deckId: ""
    // A DeckPageServices (related notes and card readers), or null.
    property QtObject services: null
    // Whether a related note can be opened from here; its chips are disabled otherwise.
    property bool canOpenNotes: false
    readonly property alias model: pageModel

    signal back()
    signal reviewRequested(var launch)
    signal reviewSettingsRequested()
    signal studyPlanRequested(string deckId)
    // An empty card id asks for a new card in the deck.
    signal cardEditorRequested(string deckId, string cardId)
    signal noteRequested(string noteId)
    signal imageTapped(var tap)

    // View state.
    property var previewCard: null
    property var cardToDelete: null
    property bool showingBulkTagPrompt: false
    property string bulkTagName: ""
    property bool showingBulkDeleteConfirmation: false
    property var deckDeleteRequest: null
    property var deckEditSheet: null

    readonly property bool isSelecting: folders ? folders.isSelecting : false

    function reader(slot) { return services && services.hasReaders ? services.reader(slot) : null }
    function startReview() { reviewRequested(ReviewLaunches.forDeckPage(deckId, pageModel.selectedFilters)) }
    function toggleSelectionMode() { isSelecting ? folders.endSelection() : folders.beginSelection() }
    function requestDeckEdit() { deckEditSheet = folders.makeDeckEditSheet(deckId) }
    function closeDeckEditSheet() {
        const sheet = deckEditSheet
        deckEditSheet = null
        if (sheet)
            sheet.destroy()
    }
    function showPreview() { previewCard = pageModel.selectedCard }
    // Once the review sheet this page asked for has closed (the presenter has dropped its prefetched
    // images): the counts, tiles and rows show the reviews just made.
    function reviewSessionClosed() {
        if (folders)
            folders.reload()
    }

    objectName: "deckPage"
    clip: true

    DeckPageModel {
        id: pageModel
        folders: page.folders
        deckId: page.deckId
        services: page.services
    }
    // The related notes are read again each time the page comes on screen.
    Component.onCompleted: pageModel.reloadRelatedNotes()
    onVisibleChanged: if (visible) pageModel.reloadRelatedNotes()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LibraryHeader {
            objectName: "deckHeader"
            title: pageModel.title
            subtitle: pageModel.statsLine
            symbolName: pageModel.symbolName
            accent: pageModel.accent
            hasBack: true
            onBack: page.back()

            LibraryPill {
                objectName: "selectPill"
                text: page.isSelecting ? qsTr("Done") : qsTr("Select")
                helpText: page.isSelecting ? qsTr("Leave selection") : qsTr("Select cards")
                tint: Theme.textSecondary
                onClicked: page.toggleSelectionMode()
            }
            LibraryPill {
                objectName: "tagPill"
                visible: page.isSelecting
                text: qsTr("Tag…")
                tint: Theme.textSecondary
                enabled: page.folders !== null && page.folders.selection.cardCount > 0
                onClicked: page.showingBulkTagPrompt = true
            }
            LibraryPill {
                objectName: "deletePill"
                visible: page.isSelecting
                text: qsTr("Delete…")
                tint: Theme.danger
                // Only what the filters and search show is deleted.
                enabled: pageModel.visibleSelectedCount > 0
                onClicked: page.showingBulkDeleteConfirmation = true
            }
            DesktopIconButton {
                objectName: "newCardButton"
                visible: !page.isSelecting
                systemImage: "plus"
                tint: Theme.textSecondary
                size: 34
                helpText: qsTr("New card")
                onClicked: page.cardEditorRequested(page.deckId, "")
            }
            DesktopIconButton {
                objectName: "startReviewButton"
                visible: !page.isSelecting
                systemImage: "play.fill"
                tint: Theme.accent
                isProminent: true
                size: 34
                iconXOffset: 1
                helpText: pageModel.startReviewHelpText
                onClicked: page.startReview()
            }
            DesktopIconButton {
                objectName: "reviewSettingsButton"
                visible: !page.isSelecting
                systemImage: "slider.horizontal.3"
                tint: Theme.textSecondary
                size: 34
                helpText: qsTr("Review settings")
                onClicked: page.reviewSettingsRequested()
            }
            DesktopIconButton {
                objectName: "studyPlanButton"
                visible: !page.isSelecting
                systemImage: "calendar"
                tint: Theme.textSecondary
                size: 34
                helpText: qsTr("Study plan")
                onClicked: page.studyPlanRequested(page.deckId)
            }
            DesktopIconButton {
                objectName: "renameDeckButton"
                visible: !page.isSelecting && pageModel.hasDeck
                systemImage: "pencil"
                tint: Theme.textSecondary
                size: 34
                helpText: qsTr("Rename %1 or change its icon").arg(Theme.isolated(pageModel.title))
                onClicked: page.requestDeckEdit()
            }
            DesktopIconButton {
                objectName: "deleteDeckButton"
                visible: !page.isSelecting && pageModel.hasDeck
                systemImage: "trash"
                tint: Theme.textSecondary
                size: 34
                helpText: qsTr("Delete %1").arg(Theme.isolated(pageModel.title))
                onClicked: page.deckDeleteRequest = page.folders.deckDeleteRequest(page.deckId)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            FocusFollower { flickable: cardList }
            ListView {
                id: cardList
                objectName: "cardList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                // Rows are made as they scroll into view.
                model: pageModel.filteredCards
                spacing: 16
                topMargin: 28
                bottomMargin: 28
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    onPressedChanged: if (pressed) cardList.keepsTop = false
                }

                // The page opens at its top, over the focus tiles. The column above the rows grows
                // after the first layout (the notes strip, the tag chips, wrapped hints) and a new
                // list of rows makes its first row current; either would leave the view where the
                // rows begin. Until the user scrolls, the view goes back to the top.
                property bool keepsTop: true
                function returnToTop() {
                    if (keepsTop)
                        contentY = originY - topMargin
                }
                Component.onCompleted: Qt.callLater(returnToTop)
                onMovementStarted: keepsTop = false
                onCountChanged: Qt.callLater(returnToTop)
                onHeaderItemChanged: Qt.callLater(returnToTop)
                Connections {
                    target: cardList.headerItem
                    function onHeightChanged() { Qt.callLater(cardList.returnToTop) }
                }

                header: ColumnLayout {
                    width: cardList.width - 56
                    x: 28
                    spacing: 16

                    DeckFocusTiles {
                        objectName: "focusTiles"
                        visible: pageModel.hasDeck
                        Layout.fillWidth: true
                        model: pageModel
                    }
                    DeckNotesStrip {
                        objectName: "notesStrip"
                        visible: pageModel.noteChips.length > 0
                        Layout.fillWidth: true
                        chips: pageModel.noteChips
                        canOpenNotes: page.canOpenNotes
                        onNoteRequested: (noteId) => page.noteRequested(noteId)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        TextField {
                            id: searchField
                            objectName: "searchField"
                            Layout.fillWidth: true
                            placeholderText: qsTr("Search cards")
                            horizontalAlignment: TextInput.AlignLeft
                            text: pageModel.searchText
                            // A new list of rows makes its first row the view's current item, which
                            // takes the focus; typing goes on here.
                            onTextEdited: {
                                pageModel.searchText = text
                                if (!activeFocus)
                                    forceActiveFocus()
                            }
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            color: Theme.textPrimary
                            placeholderTextColor: Theme.textTertiary
                            leftPadding: 10
                            background: Rectangle {
                                implicitHeight: 30
                                radius: 7
                                color: Theme.neutral.surface
                                // The ring for Tab only: a click or typing shows the caret alone.
                                readonly property bool isTabbedTo: searchField.activeFocus
                                    && (searchField.focusReason === Qt.TabFocusReason || searchField.focusReason === Qt.BacktabFocusReason)
                                border.width: isTabbedTo ? 2 : 1
                                border.color: isTabbedTo ? Theme.accentStrong : Theme.separator
                            }
                        }
                        Row {
                            objectName: "tagChips"
                            visible: pageModel.availableTags.length > 0
                            spacing: 8
                            Repeater {
                                model: pageModel.availableTags
                                delegate: AbstractButton {
                                    id: chip
                                    required property var modelData
                                    objectName: "tagChip_" + modelData.name
                                    implicitWidth: chipLabel.implicitWidth + 18
                                    implicitHeight: chipLabel.implicitHeight + 10
                                    Accessible.name: modelData.name
                                    onClicked: pageModel.toggleTag(modelData.id)
                                    background: Rectangle {
                                        radius: height / 2
                                        color: chip.modelData.isFiltering ? Theme.accentSoft : Theme.surfaceMuted
                                        border.width: chip.visualFocus ? 2 : 0
                                        border.color: Theme.accentStrong
                                    }
                                    contentItem: Item {
                                        Row {
                                            id: chipLabel
                                            anchors.centerIn: parent
                                            spacing: 4
                                            SymbolIcon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: "tag.fill"
                                                size: 11
                                                color: Theme.textPrimary
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: chip.modelData.name
                                                textFormat: Text.PlainText
                                                font.family: Theme.roundedFontFamily
                                                font.pixelSize: 12
                                                font.weight: Font.DemiBold
                                                color: Theme.textPrimary
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "focusHint"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 16
                        text: pageModel.focusHint
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(12.5)
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }

                delegate: DeckCardRow {
                    required property var modelData
                    x: 28
                    width: cardList.width - 56
                    card: modelData
                    isSelecting: page.isSelecting
                    isHighlighted: page.isSelecting ? page.folders.selection.contains(modelData.id)
                                                    : pageModel.selectedCardId === modelData.id
                    onClicked: page.isSelecting ? page.folders.toggleCardSelectionWithID(modelData.id)
                                                : pageModel.clickCard(modelData.id)
                    onDeleteRequested: page.cardToDelete = modelData
                }

                footer: Item {
                    width: cardList.width
                    height: cardList.count === 0 ? empty.implicitHeight + 92 : 0
                    visible: cardList.count === 0
                    LibraryEmptyState {
                        id: empty
                        objectName: "cardsEmptyState"
                        x: 28
                        y: 46
                        width: parent.width - 56
                        systemImage: "rectangle.stack"
                        title: pageModel.emptyTitle
                        message: pageModel.emptyMessage
                    }
                }
            }

            // The detail pane moves in from the trailing edge and fades, 0.18 s ease-in-out.
            Item {
                id: paneSlot
                objectName: "detailPaneSlot"
                readonly property bool isShown: pageModel.hasSelectedCard
                // The divider and the 380-point pane.
                property real slotWidth: isShown ? 381 : 0
                Layout.fillHeight: true
                Layout.preferredWidth: slotWidth
                clip: true
                Behavior on slotWidth { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

                Rectangle {
                    width: 1
                    height: parent.height
                    color: Theme.separator
                    opacity: paneSlot.isShown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 180 } }
                }
                DeckCardDetailPane {
                    id: pane
                    objectName: "detailPane"
                    x: 1 + (paneSlot.isShown ? 0 : 60)
                    width: 380
                    height: parent.height
                    opacity: paneSlot.isShown ? 1 : 0
                    visible: opacity > 0
                    // Keeps the last card while it leaves.
                    property var shownCard: null
                    card: shownCard
                    frontReader: page.reader("paneFront")
                    backReader: page.reader("paneBack")
                    Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Connections {
                        target: pageModel
                        function onFilteredCardsChanged() {
                            if (pageModel.hasSelectedCard)
                                pane.shownCard = pageModel.selectedCard
                        }
                    }
                    Component.onCompleted: if (pageModel.hasSelectedCard) shownCard = pageModel.selectedCard
                    onCloseRequested: pageModel.selectedCardId = ""
                    onPreviewRequested: page.showPreview()
                    onEditRequested: page.cardEditorRequested(pane.card.deckId, pane.card.id)
                    onImageTapped: (tap) => page.imageTapped(tap)
                }
            }
        }
    }

    // The preview over the whole page, coming and going with a 0.15 s fade.
    Loader {
        id: previewLoader
        objectName: "previewLoader"
        anchors.fill: parent
        z: 10
        active: page.previewCard !== null || opacity > 0
        opacity: page.previewCard !== null ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        sourceComponent: CardPreviewOverlay {
            property var lastCard: null
            card: page.previewCard !== null ? page.previewCard : lastCard
            onCardChanged: if (page.previewCard !== null) lastCard = page.previewCard
            questionReader: page.reader("previewQuestion")
            revealedReader: page.reader("previewRevealed")
            answerReader: page.reader("previewAnswer")
            onCloseRequested: page.previewCard = null
            onImageTapped: (tap) => page.imageTapped(tap)
        }
    }

    LibraryEditorSheetView {
        sheet: page.deckEditSheet
        onFinished: page.closeDeckEditSheet()
    }
    StateSheet {
        id: tagPrompt
        objectName: "assignTagPrompt"
        width: 360
        height: 150
        isPresented: page.showingBulkTagPrompt
        title: qsTr("Assign tag")
        confirmTitle: qsTr("Assign")
        onOpened: tagField.forceActiveFocus()
        onConfirmed: {
            page.showingBulkTagPrompt = false
            pageModel.tagSelectedCards(page.bulkTagName)
            page.bulkTagName = ""
        }
        onCancelled: page.showingBulkTagPrompt = false
        onDismissed: page.showingBulkTagPrompt = false

        TextField {
            id: tagField
            objectName: "tagNameField"
            anchors.fill: parent
            anchors.margins: 16
            anchors.bottomMargin: 24
            placeholderText: qsTr("Tag name")
            text: page.bulkTagName
            onTextEdited: page.bulkTagName = text
            Keys.onReturnPressed: tagPrompt.confirm()
            Keys.onEnterPressed: tagPrompt.confirm()
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            color: Theme.textPrimary
        }
    }
    StateAlert {
        objectName: "bulkDeleteConfirmation"
        isPresented: page.showingBulkDeleteConfirmation
        title: qsTr("Delete selected cards?")
        message: qsTr("The cards are removed from this deck for good. Cards are not archived.")
        buttons: [{ title: qsTr("Delete %1").arg(Theme.counted(pageModel.visibleSelectedCount, qsTr("Card"))), role: "destructive" },
                  { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            page.showingBulkDeleteConfirmation = false
            if (index === 0)
                pageModel.deleteVisibleSelectedCards()
        }
        onDismissed: page.showingBulkDeleteConfirmation = false
    }
    StateAlert {
        objectName: "cardDeleteAlert"
        isPresented: page.cardToDelete !== null
        title: qsTr("Delete this card?")
        message: qsTr("The card is removed from this deck for good. Cards are not archived.")
        buttons: [{ title: qsTr("Delete Card"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            const card = page.cardToDelete
            page.cardToDelete = null
            if (index === 0 && card)
                pageModel.deleteCard(card.id)
        }
        onDismissed: page.cardToDelete = null
    }
    StateAlert {
        objectName: "deckDeleteAlert"
        isPresented: page.deckDeleteRequest !== null && page.deckDeleteRequest !== undefined
        title: page.deckDeleteRequest ? page.deckDeleteRequest.title : qsTr("Delete deck?")
        message: page.deckDeleteRequest ? page.deckDeleteRequest.message : ""
        buttons: [{ title: qsTr("Delete"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            const request = page.deckDeleteRequest
            page.deckDeleteRequest = null
            if (index === 0 && request) {
                // The page is left first, even when archiving then fails (the library shows the
                // failure): once the deck is archived its route shows the missing-item page, which
                // would no longer hear this page's back.
                const folders = page.folders
                page.back()
                folders.confirmDelete(request)
            }
        }
        onDismissed: page.deckDeleteRequest = null
    }
}
