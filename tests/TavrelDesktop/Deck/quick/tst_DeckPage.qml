import QtQuick
import QtTest
import Tavrel.Desktop

// The deck page over the "Bio" and "Geo" decks of the harness (the harness's context properties). Functions run in
// name order; the Bio ones change the deck in that order.
Item {
    id: root
    width: 1180
    height: 760

    Component {
        id: pageComponent
        DeckPage {
            anchors.fill: parent
            folders: deckFolders
            services: deckServices
        }
    }
    // The host area of the preview checks.
    Item {
        id: smallHost
        width: 800
        height: 600
    }

    SignalSpy { id: reviewSpy; signalName: "reviewRequested" }
    SignalSpy { id: editorSpy; signalName: "cardEditorRequested" }
    SignalSpy { id: noteSpy; signalName: "noteRequested" }
    SignalSpy { id: settingsSpy; signalName: "reviewSettingsRequested" }
    SignalSpy { id: planSpy; signalName: "studyPlanRequested" }
    SignalSpy { id: backSpy; signalName: "back" }

    TestCase {
        name: "DeckPage"
        when: windowShown

        property var page: null

        function openPage(deckId, host, extra) {
            const properties = Object.assign({ deckId: deckId }, extra || {})
            page = createTemporaryObject(pageComponent, host || root, properties)
            verify(page !== null)
            for (const spy of [reviewSpy, editorSpy, noteSpy, settingsSpy, planSpy, backSpy]) {
                spy.target = page
                spy.clear()
            }
            waitForRendering(page)
            return page
        }
        function child(name, parent) {
            const found = findChild(parent || page, name)
            verify(found !== null, "no " + name)
            return found
        }
        // A QML list property as an array.
        function itemsOf(list) {
            let items = []
            for (let i = 0; i < list.length; ++i)
                items.push(list[i])
            return items
        }
        // The card rows on screen, by front text.
        function rows() {
            const list = child("cardList")
            const found = {}
            for (const item of itemsOf(list.contentItem.children))
                if (item.card !== undefined && item.card !== null && item.visible)
                    found[item.card.front] = item
            return found
        }
        function fronts() { return Object.keys(rows()).sort() }
        function clickRow(front) {
            const row = rows()[front]
            verify(row !== undefined, "no row " + front)
            mouseClick(row)
        }
        function typeText(text) {
            for (const character of text)
                keyClick(character)
        }
        // The texts of a side drawn as plain rows.
        function plainTexts(sideReader) {
            const column = child("plainSide", sideReader)
            let texts = []
            for (const each of itemsOf(column.children))
                if (each.text !== undefined)
                    texts.push(each.text)
            return texts
        }
        // Clicks an item once the layouts around it are done (header pills appear and move).
        function clickWhenPlaced(name) {
            waitForRendering(page)
            mouseClick(child(name))
        }
        // Selects a row and waits until its detail pane has moved in.
        function showCard(front) {
            clickRow(front)
            paneSettles()
        }
        // The pane slides in: a click while it moves can press on one spot and release on another. The
        // row lays the slot out at the next polish, after its animated width has arrived.
        function paneSettles() {
            tryCompare(child("detailPaneSlot"), "slotWidth", 381)
            tryCompare(child("detailPaneSlot"), "width", 381)
            tryCompare(child("detailPane"), "x", 1)
            tryCompare(child("detailPane"), "opacity", 1)
        }
        function tileValue(filter) { return child("value", child("tile_" + filter)).text }
        function alertButton(alertName, index) {
            const alert = child(alertName)
            tryVerify(() => alert.opened)
            // Its buttons are placed by the first frame.
            waitForRendering(alert.contentItem)
            return child("alertButton" + index, alert.contentItem)
        }

        // Whether a 2-point accent ring is drawn on the control or inside it.
        function showsRing(item) {
            if (!item || !item.visible)
                return false
            if (item.border !== undefined && item.border.width >= 2 && Qt.colorEqual(item.border.color, Theme.accentStrong))
                return true
            const list = item.background ? [item.background] : []
            for (let i = 0; item.children && i < item.children.length; ++i)
                list.push(item.children[i])
            return list.some(each => each !== item && showsRing(each))
        }

        function cleanup() {
            deckHarness.failWrites("")
            deckFolders.errorMessage = ""
        }
        // The names on the tag chips.
        function chipNames() {
            let names = []
            for (const each of itemsOf(child("tagChips").children))
                if (each.modelData !== undefined)
                    names.push(each.modelData.name)
            return names
        }
        // Opens the "Assign tag" prompt from the header, types the text and answers with the button.
        function answerTagPrompt(text, buttonName) {
            clickWhenPlaced("tagPill")
            const prompt = child("assignTagPrompt")
            tryVerify(() => prompt.opened)
            const field = child("tagNameField", prompt.contentItem)
            tryVerify(() => field.activeFocus)
            typeText(text)
            mouseClick(child(buttonName, prompt))
            tryVerify(() => !prompt.opened)
        }

        function test_a_headerTilesNotesAndRows() {
            openPage(bioDeckId)
            compare(child("headerTitle").text, "Bio")
            // A was never reviewed: the header and the Due tile both leave it to New.
            compare(child("headerSubtitle").text, "3 cards · 1 due")
            compare(tileValue("cards"), "3")
            compare(tileValue("due"), "1")
            compare(tileValue("new"), "1")
            compare(tileValue("failed"), "1")
            compare(tileValue("mastered"), "1")
            compare(tileValue("inProcess"), "0")
            verify(child("tile_cards").isSelected)
            compare(fronts(), ["A", "B", "C"])
            compare(child("focusHint").text, "Tap a category to focus your next review.")

            const chip = child("noteChip")
            verify(child("notesStrip").visible)
            verify(!chip.enabled, "no open-note action, no click")
        }

        // The column above the rows grows once the related notes are read; the page still opens at
        // its top, over the focus tiles, and keeps there when a filter changes the rows.
        function test_a_thePageOpensAtItsTop() {
            openPage(bioDeckId, smallHost)
            const list = child("cardList")
            tryVerify(() => child("notesStrip").visible)
            waitForRendering(page)
            verify(list.contentHeight + list.headerItem.height > list.height, "the column scrolls")
            // At the top the column's 28-point margin shows above the tiles.
            compare(list.contentY, list.originY - list.topMargin)
            const tiles = child("focusTiles")
            compare(tiles.mapToItem(list, 0, 0).y, list.topMargin)
            mouseClick(child("tile_due"))
            waitForRendering(page)
            compare(list.contentY, list.originY - list.topMargin)
        }

        function test_b_filtersSearchPaneAndReview() {
            openPage(bioDeckId, root, { canOpenNotes: true })
            mouseClick(child("noteChip"))
            compare(noteSpy.count, 1)
            compare(noteSpy.signalArguments[0][0], relatedNoteId)

            mouseClick(child("tile_due"))
            mouseClick(child("tile_new"))
            compare(fronts(), ["A", "B"])
            verify(!child("tile_cards").isSelected)
            compare(child("startReviewButton").helpText, "Review 2 focused cards")
            compare(child("focusHint").text, "Start Review will focus on the highlighted categories.")
            mouseClick(child("startReviewButton"))
            compare(reviewSpy.count, 1)
            const launch = reviewSpy.signalArguments[0][0]
            compare(launch.deckId, bioDeckId)
            compare(launch.filters.slice().sort(), ["due", "new"])
            compare(launch.resume, false)
            compare(launch.cardIDs.length, 0)

            // A shown card closes its pane while the search hides it and comes back after.
            showCard("B")
            compare(child("typePill", child("detailPane")).text, "Basic")
            compare(child("statusPill", child("detailPane")).text, "Learning")
            const search = child("searchField")
            mouseClick(search)
            typeText("alpha")
            compare(fronts(), ["A"])
            verify(!page.model.hasSelectedCard)
            search.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(fronts(), ["A", "B"])
            verify(page.model.hasSelectedCard)

            paneSettles()
            mouseClick(child("editButton"))
            compare(editorSpy.count, 1)
            compare(editorSpy.signalArguments[0][0], bioDeckId)
            compare(editorSpy.signalArguments[0][1], page.model.selectedCardId)
            mouseClick(child("closePaneButton"))
            verify(!page.model.hasSelectedCard)

            mouseClick(child("tile_cards"))
            compare(child("startReviewButton").helpText, "Start review")
            mouseClick(child("newCardButton"))
            compare(editorSpy.count, 2)
            compare(editorSpy.signalArguments[1][1], "")
        }

        function test_c_taggingTwoCardsKeepsOneChipForTheName() {
            openPage(bioDeckId)
            mouseClick(child("selectPill"))
            verify(page.isSelecting)
            verify(!child("tagPill").enabled)
            verify(!child("newCardButton").visible)
            clickRow("A")
            clickRow("C")
            verify(rows()["A"].isHighlighted)
            verify(!rows()["B"].isHighlighted)
            verify(child("tagPill").enabled)
            clickWhenPlaced("tagPill")
            const field = child("tagNameField", child("assignTagPrompt").contentItem)
            tryVerify(() => field.activeFocus)
            typeText("Exam")
            keyClick(Qt.Key_Return)
            verify(!page.isSelecting, "tagging ends the selection")

            const chips = child("tagChips")
            let names = []
            for (const each of itemsOf(chips.children))
                if (each.modelData !== undefined)
                    names.push(each.modelData.name)
            compare(names.length, 1, "one chip per normalised name: " + names)
            mouseClick(chips.children[0])
            compare(fronts(), ["A", "B", "C"])
        }

        function test_d_bulkDeleteRemovesOnlyWhatTheFiltersShow() {
            openPage(bioDeckId)
            mouseClick(child("selectPill"))
            clickRow("A")
            clickRow("B")
            mouseClick(child("searchField"))
            typeText("alpha")
            compare(fronts(), ["A"])
            clickWhenPlaced("deletePill")
            const alert = child("bulkDeleteConfirmation")
            tryVerify(() => alert.opened)
            compare(alert.message, "The cards are removed from this deck for good. Cards are not archived.")
            const button = alertButton("bulkDeleteConfirmation", 0)
            compare(button.text, "Delete 1 Card")
            mouseClick(button)
            verify(!page.isSelecting)
            compare(child("headerSubtitle").text, "2 cards · 1 due")
            mouseClick(child("searchField"))
            child("searchField").selectAll()
            keyClick(Qt.Key_Backspace)
            compare(fronts(), ["B", "C"])
        }

        function test_e_singleDeleteClosesTheShownCard() {
            openPage(bioDeckId)
            clickRow("C")
            verify(page.model.hasSelectedCard)
            page.cardToDelete = rows()["C"].card
            mouseClick(alertButton("cardDeleteAlert", 1))
            compare(page.cardToDelete, null)
            compare(fronts(), ["B", "C"])
            page.cardToDelete = rows()["C"].card
            mouseClick(alertButton("cardDeleteAlert", 0))
            compare(fronts(), ["B"])
            verify(!page.model.hasSelectedCard)
            compare(page.model.selectedCardId, "")
        }

        function test_f_previewMasksTheClozeAndFitsTheHost() {
            openPage(geoDeckId, smallHost)
            showCard("Paris is the capital")
            mouseClick(child("previewButton"))
            const overlay = child("cardPreviewOverlay")
            tryCompare(overlay, "opacity", 1)
            compare(overlay.width, 800)
            compare(overlay.height, 600)
            compare(overlay.boxWidth, 736)
            compare(overlay.boxHeight, 564)
            compare(child("previewBox", overlay).width, 736)
            compare(child("previewTypePill", overlay).text, "Cloze")
            compare(overlay.card.questionTexts, ["[…] is the capital"])
            compare(plainTexts(child("previewQuestion", overlay)), ["[…] is the capital"])
            compare(plainTexts(child("previewRevealedFront", overlay)), ["Paris is the capital"])
            compare(plainTexts(child("previewAnswer", overlay)), ["of France"])
            verify(child("answerLabel", overlay).visible)

            // A click inside the card keeps it; Escape closes it.
            mouseClick(child("previewCard", overlay))
            verify(page.previewCard !== null)
            keyClick(Qt.Key_Escape)
            compare(page.previewCard, null)
        }

        function test_g_previewWithoutBackAndOptions() {
            openPage(geoDeckId, smallHost)
            showCard("The Seine flows")
            mouseClick(child("previewButton"))
            let overlay = child("cardPreviewOverlay")
            compare(overlay.card.questionTexts, ["The [river] flows"])
            verify(!child("answerLabel", overlay).visible)
            verify(!child("answerArea", overlay).visible)
            // The backdrop closes it.
            mouseClick(child("previewBackdrop", overlay), 5, 5)
            compare(page.previewCard, null)

            showCard("Largest ocean?")
            mouseClick(child("previewButton"))
            tryVerify(() => page.previewCard !== null)
            overlay = child("cardPreviewOverlay")
            const options = child("previewOptions", overlay)
            let looks = []
            for (const each of itemsOf(options.children))
                if (each.look !== undefined)
                    looks.push(each.option.text + ":" + each.look)
            compare(looks, ["Pacific:correct", "Atlantic:neutral"])
            mouseClick(child("previewCloseButton", overlay))
            compare(page.previewCard, null)
        }
            // Bio holds only B from here on.
        function test_h_settingsAndStudyPlanAreAskedFor() {
            openPage(bioDeckId)
            mouseClick(child("reviewSettingsButton"))
            compare(settingsSpy.count, 1)
            mouseClick(child("studyPlanButton"))
            compare(planSpy.count, 1)
            compare(planSpy.signalArguments[0][0], bioDeckId)
        }

        function test_i_refusedTagNamesLeaveTheSelectionAndCancelKeepsTheText() {
            openPage(bioDeckId)
            compare(fronts(), ["B"])
            mouseClick(child("selectPill"))
            clickRow("B")
            compare(deckFolders.selection.cardCount, 1)
            const chipsBefore = chipNames()

            // A blank name and one with "::" change nothing but empty the prompt.
            for (const refused of ["   ", "bio::cells"]) {
                answerTagPrompt(refused, "confirmButton")
                verify(page.isSelecting, refused)
                compare(deckFolders.selection.cardCount, 1)
                compare(page.bulkTagName, "")
                compare(chipNames(), chipsBefore)
            }

            // Cancel keeps what was typed for the next time.
            answerTagPrompt("draft", "cancelButton")
            compare(page.bulkTagName, "draft")
            verify(page.isSelecting)
            clickWhenPlaced("tagPill")
            const prompt = child("assignTagPrompt")
            tryVerify(() => prompt.opened)
            compare(child("tagNameField", prompt.contentItem).text, "draft")
            mouseClick(child("cancelButton", prompt))
            tryVerify(() => !prompt.opened)

            // Done leaves the mode and empties the selection.
            mouseClick(child("selectPill"))
            verify(!page.isSelecting)
            compare(deckFolders.selection.cardCount, 0)
            mouseClick(child("selectPill"))
            verify(!child("tagPill").enabled)
            verify(!child("deletePill").enabled)
            mouseClick(child("selectPill"))
        }

        function test_j_theRowMenuAsksBeforeDeletingTheCard() {
            openPage(geoDeckId)
            const row = rows()["Largest ocean?"]
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
            const menu = child("cardContextMenu", row)
            tryVerify(() => menu.opened)
            const item = child("deleteCardItem", menu.contentItem)
            compare(item.text, "Delete Card…")
            mouseClick(item)
            compare(page.cardToDelete.front, "Largest ocean?")
            const alert = child("cardDeleteAlert")
            tryVerify(() => alert.opened)
            compare(alert.title, "Delete this card?")
            compare(alert.message, "The card is removed from this deck for good. Cards are not archived.")
            mouseClick(alertButton("cardDeleteAlert", 1))
            compare(page.cardToDelete, null)
            compare(fronts().length, 3)
        }

        // Keyboard only: the rows, the chips and the pane's buttons show a ring when Tab reaches them
        // (a click shows none), and the menu key opens a row's menu as the right button does.
        function test_j_rowsChipsAndThePaneShowTheirFocusAndTheRowMenuOpensFromTheKeyboard() {
            openPage(geoDeckId)
            showCard("Largest ocean?")
            // The rows are made anew for the shown card.
            const row = rows()["Largest ocean?"]
            verify(row.activeFocus && !showsRing(row), "a click focuses the row and shows no ring")
            // The focus leaves and comes back by Tab.
            page.forceActiveFocus()
            row.forceActiveFocus(Qt.TabFocusReason)
            verify(showsRing(row))
            keyClick(Qt.Key_Menu)
            const menu = child("cardContextMenu", row)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.opened)
            row.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.opened)

            const pane = child("detailPane")
            for (const name of ["closePaneButton", "previewButton", "editButton"]) {
                const control = child(name, pane)
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(showsRing(control), name)
            }

            openPage(bioDeckId)
            const controls = []
            for (const each of itemsOf(child("tagChips").children))
                if (each.modelData !== undefined)
                    controls.push(each)
            verify(controls.length > 0, "the deck has tags")
            for (const control of controls) {
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(showsRing(control), control.objectName)
            }
        }

        function test_k_renameKeepsTheEditorOpenUntilTheChangeIsStored() {
            openPage(geoDeckId)
            clickWhenPlaced("renameDeckButton")
            const sheet = child("libraryEditorSheet")
            tryVerify(() => sheet.opened)
            compare(page.deckEditSheet.name, "Geo")
            page.deckEditSheet.name = "Geography"

            deckHarness.failWrites("updateDeck")
            mouseClick(child("confirmButton", sheet))
            verify(sheet.opened, "a refused change keeps the sheet")
            verify(deckFolders.errorMessage !== "")
            compare(child("headerTitle").text, "Geo")

            deckHarness.failWrites("")
            mouseClick(child("confirmButton", sheet))
            tryVerify(() => !sheet.opened)
            compare(page.deckEditSheet, null)
            compare(child("headerTitle").text, "Geography")
        }

        function test_y_deletingTheDeckLeavesThePageEvenWhenArchivingFails() {
            openPage(bioDeckId)
            // Cancel only closes the alert.
            clickWhenPlaced("deleteDeckButton")
            const alert = child("deckDeleteAlert")
            tryVerify(() => alert.opened)
            compare(alert.title, "Delete deck?")
            verify(alert.message.startsWith("\u2068Bio\u2069 moves to the Archive with its 1 card"), alert.message)
            verify(alert.message.endsWith(" You can restore it, or delete it for good, from there."), alert.message)
            mouseClick(alertButton("deckDeleteAlert", 1))
            compare(page.deckDeleteRequest, null)
            compare(backSpy.count, 0)

            deckHarness.failWrites("archiveDeck")
            clickWhenPlaced("deleteDeckButton")
            mouseClick(alertButton("deckDeleteAlert", 0))
            compare(backSpy.count, 1)
            verify(!deckHarness.isArchived(bioDeckId))
            verify(deckFolders.errorMessage !== "")
        }

        function test_z_deletingTheDeckArchivesItThenLeaves() {
            openPage(bioDeckId)
            clickWhenPlaced("deleteDeckButton")
            mouseClick(alertButton("deckDeleteAlert", 0))
            compare(backSpy.count, 1)
            verify(deckHarness.isArchived(bioDeckId))
        }
    }
}
