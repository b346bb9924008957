import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The card editor sheet over the small bridge page: saving and counting, the keyboard rules, the
// toolbar's commands, answer options, the draft kept on Escape and restored, a file that is no
// image, and links.
Item {
    id: root
    width: 1100
    height: 900

    CardEditorSheet {
        id: sheet
        cardEditors: cardEditorSupport.maker
        showsImageDialog: false
        preparesEditorPages: false
    }
    SignalSpy { id: savedSpy; target: sheet; signalName: "saved" }
    SignalSpy { id: createdSpy; target: sheet; signalName: "cardsCreated" }

    TestCase {
        name: "CardEditorSheet"
        when: windowShown

        function named(name) {
            const found = findChild(sheet.contentItem, name)
            verify(found !== null, "no " + name)
            return found
        }
        function openNew() {
            verify(sheet.openEditor(cardEditorSupport.deckId, ""))
            tryVerify(() => sheet.opened)
            if (cardEditorSupport.pagesAnnounceThemselves)
                tryVerify(() => sheet.isReady)
        }
        function typeKeys(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function commandsOf(name) {
            return cardEditorSupport.commands().filter(c => JSON.parse(c).command === name)
        }

        function init() {
            savedSpy.clear()
            createdSpy.clear()
        }
        function cleanup() {
            if (sheet.opened)
                sheet.close()
            tryVerify(() => !sheet.opened && sheet.host === null)
            wait(0)
            cardEditorSupport.reset()
        }

        function test_a_newCardSavesAndStaysOpenCountingTheCards() {
            openNew()
            compare(sheet.width, 760)
            compare(sheet.height, 660)
            compare(named("editorTitle").text, "New Card")
            compare(named("editorSubtitle").text, "Front side")
            compare(named("closeButton").text, "Close")
            cardEditorSupport.type("Mitosis")
            mouseClick(named("side_back"))
            tryCompare(sheet.controller, "activeSide", "back")
            compare(named("editorSubtitle").text, "Back side")
            cardEditorSupport.type("Cell division")
            mouseClick(named("saveButton"))
            tryCompare(named("editorSubtitle"), "text", "Front side · 1 card added")
            compare(named("closeButton").text, "Done")
            compare(savedSpy.count, 1)
            compare(createdSpy.count, 1)
            compare(createdSpy.signalArguments[0][1], cardEditorSupport.deckId)
            compare(cardEditorSupport.storedFronts(), ["Mitosis"])
            compare(sheet.controller.activeSide, "front")
            verify(sheet.opened)
            // The next card starts blank on the front side.
            compare(sheet.controller.activeSide, "front")
        }

        function test_b_boldIsSentOnceByWhoeverHasTheKeyboard() {
            openNew()
            cardEditorSupport.clearCommands()
            named("tagsField").forceActiveFocus()
            keyClick(Qt.Key_B, Qt.ControlModifier)
            compare(cardEditorSupport.commands(), ['{"command":"toggleBold"}'])

            // With the editor page holding the keyboard, its own keymap toggles bold: nothing more
            // goes out from here, while Shift+Ctrl+I still belongs to the image button.
            cardEditorSupport.clearCommands()
            sheet.host.webView.forceActiveFocus()
            verify(sheet.editorHasFocus)
            keyClick(Qt.Key_B, Qt.ControlModifier)
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(cardEditorSupport.commands(), [])
            keyClick(Qt.Key_I, Qt.ControlModifier | Qt.ShiftModifier)
            compare(cardEditorSupport.commands(), ['{"command":"insertImage"}'])
        }

        function test_c_styleAndAlignmentMenusSendTypedValues() {
            openNew()
            cardEditorSupport.clearCommands()
            const toolbar = named("formattingToolbar")
            toolbar.styleMenu.itemAt(2).triggered()
            toolbar.styleMenu.itemAt(0).triggered()
            toolbar.alignmentMenu.itemAt(1).triggered()
            compare(cardEditorSupport.commands(), ['{"command":"setHeading","value":2}', '{"command":"setParagraph"}',
                                                   '{"command":"setAlignment","value":"center"}'])
        }

        function test_d_nothingIsSentBeforeThePageIsReady() {
            cardEditorSupport.pagesAnnounceThemselves = false
            openNew()
            verify(!named("formattingToolbar").enabled)
            verify(!named("sidePicker").enabled)
            verify(!named("saveButton").enabled)
            keyClick(Qt.Key_B, Qt.ControlModifier)
            compare(cardEditorSupport.commands(), [])
            cardEditorSupport.announce()
            tryVerify(() => sheet.isReady)
            verify(named("formattingToolbar").enabled)
        }

        function test_e_aNinthOptionIsRefused() {
            openNew()
            const picker = named("typePicker")
            picker.currentIndex = picker.indexOfValue("multipleChoice")
            picker.activated(picker.currentIndex)
            compare(sheet.viewModel.cardType, "multipleChoice")
            compare(sheet.height, 790)
            verify(named("answersArea").visible)
            compare(named("side_back").text, "Explanation")
            for (let i = 0; i < 6; ++i)
                sheet.host.addOption()
            compare(sheet.viewModel.options.length, 8)
            named("addOptionButton").clicked()
            compare(sheet.viewModel.options.length, 8)
            compare(named("editorMessage").text, "Use 8 answer options or fewer.")
            // Rows edit their own option, found by id.
            const second = sheet.viewModel.options[1].id
            sheet.host.markCorrect(second)
            sheet.host.removeOption(sheet.viewModel.options[0].id)
            compare(sheet.viewModel.options[0].id, second)
            verify(sheet.viewModel.options[0].isCorrect)
            compare(named("editorMessage").text, "")
        }

        function test_f_escapeKeepsTheDraftAndRestoreBringsItBack() {
            openNew()
            cardEditorSupport.type("Cell")
            named("tagsField").forceActiveFocus()
            typeKeys("bio, exam")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.opened && sheet.host === null)

            // The next sheet offers it, and nothing can be restored before the page is ready.
            cardEditorSupport.pagesAnnounceThemselves = false
            openNew()
            const banner = named("draftBanner")
            tryVerify(() => banner.visible)
            compare(named("draftBannerText").text, "Unsaved changes from a previous session were found.")
            verify(!named("restoreDraftButton").enabled)
            verify(!named("discardDraftButton").enabled)
            cardEditorSupport.announce()
            tryVerify(() => named("restoreDraftButton").enabled)
            mouseClick(named("restoreDraftButton"))
            verify(!banner.visible)
            compare(named("tagsField").text, "bio, exam")
            verify(cardEditorSupport.pageSide("front").indexOf("Cell") >= 0)
        }

        function test_g_closingCapturesTheSideShownFirst() {
            openNew()
            // Typed after the page's last report: only a capture before closing keeps it.
            cardEditorSupport.typeUnreported("Photosynthesis")
            mouseClick(named("closeButton"))
            tryVerify(() => sheet.host === null)
            openNew()
            tryVerify(() => named("draftBanner").visible)
            mouseClick(named("restoreDraftButton"))
            verify(cardEditorSupport.pageSide("front").indexOf("Photosynthesis") >= 0)
        }

        function test_h_closeWaitsForARunningSave() {
            openNew()
            cardEditorSupport.type("Osmosis")
            mouseClick(named("side_back"))
            tryCompare(sheet.controller, "activeSide", "back")
            cardEditorSupport.type("Water through a membrane")
            cardEditorSupport.holdFlushes()
            mouseClick(named("saveButton"))
            tryVerify(() => !named("closeButton").enabled)
            keyClick(Qt.Key_Escape)
            verify(sheet.opened)
            cardEditorSupport.releaseFlushes()
            tryCompare(named("editorSubtitle"), "text", "Front side · 1 card added")
            verify(named("closeButton").enabled)
        }

        function test_i_aFileThatIsNoImageIsReportedAndStoresNothing() {
            openNew()
            const before = cardEditorSupport.mediaCount()
            cardEditorSupport.requestImage()
            tryVerify(() => sheet.host.picker.isPicking)
            compare(sheet.host.picker.title, "Insert Image")
            sheet.host.picker.choose(cardEditorSupport.file("notes.txt", "just words"))
            tryVerify(() => sheet.controller.mediaErrorMessage !== "")
            verify(sheet.controller.mediaErrorMessage.startsWith("That image could not be read."),
                   sheet.controller.mediaErrorMessage)
            const alert = sheet.imageAlert
            tryVerify(() => alert.opened)
            compare(cardEditorSupport.mediaCount(), before)
            alert.press(0)
            tryCompare(sheet.controller, "mediaErrorMessage", "")
        }

        function test_j_onlyWebAndMailLinksAreSent() {
            openNew()
            cardEditorSupport.clearCommands()
            named("tagsField").forceActiveFocus()
            keyClick(Qt.Key_K, Qt.ControlModifier)
            const toolbar = named("formattingToolbar")
            tryVerify(() => toolbar.linkPopover.opened)
            compare(toolbar.linkURL, "https://")
            const cases = [
                { typed: "javascript:alert(1)", sent: null },
                { typed: "https://", sent: null },
                { typed: "file:///etc/passwd", sent: null },
                { typed: "mailto:", sent: null },
                { typed: "  https://example.org/cells  ", sent: "https://example.org/cells" },
                { typed: "mailto:tutor@example.org", sent: "mailto:tutor@example.org" }
            ]
            for (const each of cases) {
                cardEditorSupport.clearCommands()
                toolbar.linkURL = each.typed
                if (!toolbar.linkPopover.opened)
                    keyClick(Qt.Key_K, Qt.ControlModifier)
                tryVerify(() => toolbar.linkPopover.opened)
                keyClick(Qt.Key_Return)
                const sent = commandsOf("insertLink")
                if (each.sent === null) {
                    compare(sent, [], each.typed)
                    verify(toolbar.linkPopover.opened)
                } else {
                    compare(sent.length, 1, each.typed)
                    compare(JSON.parse(sent[0]).value, each.sent)
                    tryVerify(() => !toolbar.linkPopover.opened)
                }
            }
        }

        function openComposed(proposals, closesAfterSeeds) {
            verify(sheet.openComposition(cardEditorSupport.composition(proposals, closesAfterSeeds)))
            tryVerify(() => sheet.opened)
            tryVerify(() => sheet.isReady)
        }

        function test_l_proposalsStepOnBySaveAndSkip() {
            openComposed(3, false)
            compare(named("editorSubtitle").text, "Front side · Proposal 1 of 3")
            verify(named("skipButton").visible)
            verify(cardEditorSupport.pageSide("front").indexOf("Proposal 1") >= 0)
            // The deck menu names the card's deck among the choices.
            verify(named("cardDeckMenu").visible)
            compare(sheet.host.deckMenuTitle, "Biology")

            mouseClick(named("skipButton"))
            tryCompare(named("editorSubtitle"), "text", "Front side · Proposal 2 of 3")
            verify(cardEditorSupport.pageSide("front").indexOf("Proposal 2") >= 0)
            mouseClick(named("saveButton"))
            tryCompare(named("editorSubtitle"), "text", "Front side · Proposal 3 of 3 · 1 card added")
            compare(createdSpy.count, 1)
            compare(createdSpy.signalArguments[0][1], cardEditorSupport.deckId)
            compare(createdSpy.signalArguments[0][2], cardEditorSupport.proposalId(2))
            compare(cardEditorSupport.storedFronts(), ["Proposal 2"])
            compare(named("closeButton").text, "Done")

            // After the last one: a plain new card in the same sheet, no label and no Skip.
            mouseClick(named("skipButton"))
            tryCompare(named("editorSubtitle"), "text", "Front side · 1 card added")
            verify(!named("skipButton").visible)
            verify(sheet.opened)
            compare(createdSpy.count, 1)

            // Another deck chosen from the menu: the label follows it.
            sheet.host.chooseDeck(cardEditorSupport.otherDeckId())
            compare(sheet.host.deckMenuTitle, "Chemistry")
        }

        function test_m_theLastProposalClosesASheetThatClosesAfterThem() {
            // A single proposal shows no label and no Skip; saving it closes the sheet.
            openComposed(1, true)
            compare(named("editorSubtitle").text, "Front side")
            verify(!named("skipButton").visible)
            mouseClick(named("saveButton"))
            tryVerify(() => !sheet.opened)
            compare(createdSpy.count, 1)
            compare(createdSpy.signalArguments[0][2], cardEditorSupport.proposalId(1))
            tryVerify(() => sheet.host === null)

            // Skipping the last of two closes it without a save.
            savedSpy.clear()
            createdSpy.clear()
            openComposed(2, true)
            mouseClick(named("skipButton"))
            tryCompare(named("editorSubtitle"), "text", "Front side · Proposal 2 of 2")
            mouseClick(named("skipButton"))
            tryVerify(() => !sheet.opened)
            compare(savedSpy.count, 0)
            compare(createdSpy.count, 0)
            compare(cardEditorSupport.storedFronts(), ["Proposal 1"])
        }

        function test_n_thePageLearnsTheThemeOnOpeningAndOnEachChange() {
            const stored = Theme.appearance
            Theme.appearance = "light"
            openNew()
            compare(commandsOf("setTheme").map(c => JSON.parse(c).value), ["light"])
            cardEditorSupport.clearCommands()
            Theme.appearance = "dark"
            Theme.appearance = "light"
            compare(commandsOf("setTheme").map(c => JSON.parse(c).value), ["dark", "light"])
            Theme.appearance = stored
        }

        function test_o_anOpenedCardShowsItsOwnTypeInTheMenu() {
            const cases = [
                { type: "multipleChoice", title: "Multiple choice", options: ["Ribosome", "Nucleus"], back: "Explanation" },
                { type: "cloze", title: "Cloze", options: [], back: "Back" },
                { type: "typedAnswer", title: "Typed Answer", options: [], back: "Back" },
                { type: "imageBased", title: "Image", options: [], back: "Back" }
            ]
            for (const each of cases) {
                const id = cardEditorSupport.storeCard(each.type, "Where are proteins made?", "At the ribosome", each.options)
                verify(sheet.openEditor(cardEditorSupport.deckId, id))
                tryVerify(() => sheet.opened && sheet.isReady)
                const picker = named("typePicker")
                compare(sheet.viewModel.cardType, each.type)
                tryCompare(picker, "displayText", each.title, 1000, each.type)
                compare(named("side_back").text, each.back)
                // A change of type and back shows each type in turn, never the first item by default.
                sheet.host.setCardType("basicReverse")
                compare(picker.displayText, "Basic + Reverse")
                sheet.host.setCardType(each.type)
                compare(picker.displayText, each.title)
                sheet.close()
                tryVerify(() => sheet.host === null)
            }
        }

        function optionField(row) {
            const found = findChild(findChild(sheet.contentItem, "answerRow" + row), "optionField")
            verify(found !== null, "no option field in row " + row)
            return found
        }

        function test_p_theExplanationSideTakesTheKeyboardFromTheOptions() {
            openNew()
            sheet.host.setCardType("multipleChoice")
            cardEditorSupport.type("Where are proteins made?")
            // The answers are laid out before they are clicked.
            waitForRendering(sheet.contentItem)
            mouseClick(optionField(0))
            typeKeys("Ribosome")
            mouseClick(optionField(1))
            typeKeys("Nucleus")
            // Picking the explanation hands the keyboard to the page once it shows that side.
            mouseClick(named("side_back"))
            tryCompare(sheet.controller, "activeSide", "back")
            tryVerify(() => sheet.editorHasFocus)
            verify(!optionField(1).activeFocus)
            typeKeys("Because")
            compare(optionField(1).text, "Nucleus")
            cardEditorSupport.type("Proteins are made at the ribosome.")
            // Going back to the front side does the same.
            optionField(0).forceActiveFocus()
            mouseClick(named("side_front"))
            tryCompare(sheet.controller, "activeSide", "front")
            tryVerify(() => sheet.editorHasFocus)
            named("tagsField").forceActiveFocus()
            mouseClick(named("saveButton"))
            tryCompare(createdSpy, "count", 1)
            const stored = cardEditorSupport.storedCards()
            compare(stored.length, 1)
            compare(stored[0].type, "multipleChoice")
            compare(stored[0].back, "Proteins are made at the ribosome.")
            compare(stored[0].options, ["Ribosome", "Nucleus"])
        }

        function test_q_aFormulaTakesTheKeyboardToThePage() {
            openNew()
            cardEditorSupport.clearCommands()
            named("tagsField").forceActiveFocus()
            mouseClick(named("formulaButton"))
            compare(commandsOf("insertFormula").length, 1)
            verify(sheet.editorHasFocus)
            named("tagsField").forceActiveFocus()
            keyClick(Qt.Key_M, Qt.ControlModifier | Qt.ShiftModifier)
            compare(commandsOf("insertFormula").length, 2)
            verify(sheet.editorHasFocus)
        }

        function test_r_aPagePreparedAheadIsReadyAtOnce() {
            const maker = cardEditorSupport.maker
            cardEditorSupport.pageLoadMilliseconds = 578
            // Made at the asking, a slow start is reported.
            openNew()
            tryCompare(named("editorMessage"), "text", "Editor loaded in 578 ms (target: 300 ms).")
            sheet.close()
            tryVerify(() => sheet.host === null)

            // Prepared while no sheet is open, the page is ready when the sheet opens, and its start
            // was not waited for.
            verify(!maker.hasPreparedPage())
            maker.prepareEditorPage(sheet)
            verify(maker.hasPreparedPage())
            tryVerify(() => maker.isPreparedPageReady())
            verify(sheet.openEditor(cardEditorSupport.deckId, ""))
            verify(sheet.isReady)
            compare(named("editorMessage").text, "")
            verify(!maker.hasPreparedPage())
            tryVerify(() => sheet.opened)
            // It is this sheet's page: what is typed there reaches this card.
            cardEditorSupport.type("Osmosis")
            verify(JSON.stringify(sheet.viewModel.frontBlocks).indexOf("Osmosis") >= 0)

            // Once that sheet is gone the next page is prepared; one still loading when the sheet
            // opens is waited for only from the opening.
            cardEditorSupport.pagesAnnounceThemselves = false
            sheet.close()
            tryVerify(() => maker.hasPreparedPage())
            verify(!maker.isPreparedPageReady())
            verify(sheet.openEditor(cardEditorSupport.deckId, ""))
            verify(!sheet.isReady)
            cardEditorSupport.announce()
            tryVerify(() => sheet.isReady)
            compare(named("editorMessage").text, "")
        }

        // A sheet just opened takes the keyboard into its side shown, whether its page was ready at
        // the opening or became ready after it: what is typed first lands in the card.
        function test_s0_anOpenedSheetGivesTheKeyboardToItsPage() {
            cardEditorSupport.clearCommands()
            openNew()
            tryVerify(() => sheet.editorHasFocus)
            compare(commandsOf("focusEditor").map(c => JSON.parse(c).value), ["end"])
            sheet.close()
            tryVerify(() => !sheet.visible)

            cardEditorSupport.pagesAnnounceThemselves = false
            cardEditorSupport.clearCommands()
            openNew()
            verify(!sheet.isReady)
            compare(commandsOf("focusEditor"), [])
            cardEditorSupport.announce()
            tryVerify(() => sheet.editorHasFocus)
            compare(commandsOf("focusEditor").map(c => JSON.parse(c).value), ["end"])
        }

        // Choosing the side already shown gives the keyboard to the page's own editor, caret after
        // the side's text; the toolbar's return of the keyboard moves no caret.
        function test_s_theSideShownChosenAgainFocusesThePageAtTheEnd() {
            openNew()
            cardEditorSupport.type("Where are proteins made?")
            cardEditorSupport.clearCommands()
            const front = named("side_front")
            front.forceActiveFocus(Qt.TabFocusReason)
            verify(!sheet.editorHasFocus)
            keyClick(Qt.Key_Space)
            verify(sheet.editorHasFocus)
            compare(commandsOf("focusEditor").map(c => JSON.parse(c).value), ["end"])
            compare(sheet.controller.activeSide, "front")

            cardEditorSupport.clearCommands()
            named("tagsField").forceActiveFocus()
            mouseClick(named("formulaButton"))
            verify(sheet.editorHasFocus)
            compare(commandsOf("focusEditor"), [])
        }

        // A button the keyboard focused answers Return as Space: the other side is shown, Close
        // closes; neither saves.
        function test_s2_returnPressesAButtonTheKeyboardFocused() {
            openNew()
            cardEditorSupport.type("Meiosis")
            named("side_back").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(sheet.controller, "activeSide", "back")
            tryVerify(() => sheet.editorHasFocus)
            named("closeButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Enter)
            tryVerify(() => !sheet.opened && sheet.host === null)
            compare(savedSpy.count, 0)
            compare(cardEditorSupport.storedFronts(), [])
        }

        // In dark the type menu is drawn dark, closed and open, as the fields around it are.
        function test_t_theTypeMenuFollowsTheDarkAppearance() {
            const stored = Theme.appearance
            Theme.appearance = "dark"
            openNew()
            const picker = named("typePicker")
            tryCompare(picker, "displayText", "Basic")
            waitForRendering(sheet.contentItem)
            // The sheet and the menu lie in the window's overlay: the window's grab, read where they lie.
            const pixelAt = (item, x, y) => {
                const at = item.mapToItem(root, x, y)
                return grabImage(root).pixel(Math.floor(at.x), Math.floor(at.y))
            }
            const field = pixelAt(picker, 4, picker.height / 2)
            verify(field.hslLightness < 0.35, "the field is " + field)
            picker.popup.open()
            tryCompare(picker.popup, "opened", true)
            waitForRendering(picker.popup.contentItem)
            const menu = pixelAt(picker.popup.background, picker.popup.background.width / 2, 2)
            verify(menu.hslLightness < 0.35, "the menu is " + menu)
            picker.popup.close()
            Theme.appearance = stored
        }

        function test_k_returnSavesOnlyFromOutsideTheEditor() {
            openNew()
            cardEditorSupport.type("Meiosis")
            mouseClick(named("side_back"))
            tryCompare(sheet.controller, "activeSide", "back")
            cardEditorSupport.type("Two divisions")
            // The editor page keeps Return for itself.
            sheet.host.webView.forceActiveFocus()
            keyClick(Qt.Key_Return)
            wait(50)
            compare(savedSpy.count, 0)
            named("tagsField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(savedSpy, "count", 1)
            compare(cardEditorSupport.storedFronts(), ["Meiosis"])
            // What is typed next starts the next card's front.
            tryVerify(() => sheet.editorHasFocus, 1000, "the next card's front has the keyboard")
            compare(sheet.controller.activeSide, "front")
        }
    }
}
