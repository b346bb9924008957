import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The note page over the real note session and view models on the in-memory library, with the small
// editor page, in a harness standing in for the notes workspace: it makes one page per opened note
// and records the page's five callbacks and the offset the services report for a closed page.
Item {
    id: workspace
    width: 1180
    height: 760

    property var calls: []
    property NoteDocumentView page: null
    function record(name, argument) { calls = calls.concat([{ name: name, argument: argument }]) }
    function callsNamed(name) { return calls.filter(c => c.name === name) }

    Connections {
        target: notePageSupport.services
        function onViewportReported(noteId, offset) { workspace.record("viewport", { noteId: noteId, offset: offset }) }
    }
    Component {
        id: pageComponent
        NoteDocumentView {
            anchors.fill: parent
            services: notePageSupport.services
            reportContentChanged: () => workspace.record("contentChanged")
            requestDelete: () => workspace.record("delete")
            openNote: (id) => workspace.record("openNote", id)
            study: (session) => workspace.record("study", session)
            composeCards: (composition) => workspace.record("compose", composition)
            onFocusStageRequested: (stage) => focusStage = stage
        }
    }

    TestCase {
        name: "NotePage"
        when: windowShown

        function open(noteId) {
            workspace.page = pageComponent.createObject(workspace, { noteId: noteId })
            verify(workspace.page !== null)
            verify(workspace.page.pageModel !== null, "the page made its model")
            if (notePageSupport.pagesAnnounceThemselves)
                tryVerify(() => workspace.page.isReady)
            return workspace.page
        }
        function closePage() {
            if (workspace.page === null)
                return
            workspace.page.destroy()
            workspace.page = null
            tryVerify(() => notePageSupport.closingHostCount() === 0)
        }
        function named(name) {
            const found = findChild(workspace.page, name)
            verify(found !== null, "no " + name)
            return found
        }
        function alertUp(name) {
            const alert = findChild(workspace.page, name)
            return alert !== null && alert.opened
        }
        function themeCommands() {
            return notePageSupport.commands().filter(c => JSON.parse(c).command === "setTheme")
        }

        function init() {
            workspace.calls = []
            notePageSupport.pagesAnnounceThemselves = true
        }
        function cleanup() {
            closePage()
            wait(0)
            notePageSupport.reset()
        }

        function test_a_hiddenWithASpinnerUntilReadyThenOneTheme() {
            const stored = Theme.appearance
            notePageSupport.pagesAnnounceThemselves = false
            const page = open(notePageSupport.addNote([""]))
            compare(named("noteEditorHolder").opacity, 0)
            const spinner = named("noteLoadingSpinner")
            verify(spinner.visible)
            compare(spinner.y, 40)
            verify(!named("noteEmptyHints").visible, "no hints before ready, even for an empty note")
            Theme.appearance = "dark"
            Theme.appearance = "light"
            Theme.appearance = "dark"
            compare(themeCommands().length, 0, "no theme while loading")
            notePageSupport.announce()
            tryCompare(named("noteEditorHolder"), "opacity", 1)
            verify(!spinner.visible)
            compare(themeCommands(), ['{"command":"setTheme","value":"dark"}'])
            Theme.appearance = "light"
            compare(themeCommands().length, 2)
            compare(JSON.parse(themeCommands()[1]).value, "light")
            Theme.appearance = stored
        }

        function test_hints_data() {
            return [
                { tag: "39 characters", paragraphs: ["x".repeat(39)], shows: true },
                { tag: "40 characters", paragraphs: ["x".repeat(40)], shows: false },
                { tag: "a second block", paragraphs: ["Title", ""], shows: false },
                { tag: "no block", paragraphs: [], shows: true },
            ]
        }
        function test_hints(data) {
            open(notePageSupport.addNote(data.paragraphs))
            const hints = named("noteEmptyHints")
            tryCompare(hints, "opacity", data.shows ? 1 : 0)
            compare(hints.visible, data.shows)
            if (data.shows) {
                compare(hints.enabled, false, "the hints pass every click to the editor")
                compare(hints.y, 104)
            }
        }

        // Typing below the title changes no title; the count and the hints follow all the same.
        function test_theWordCountAndHintsFollowTypingBelowTheTitle() {
            const note = notePageSupport.addNote(["Osmosis"])
            open(note)
            const status = named("noteStatusText")
            verify(status.text.startsWith("1 word · "), status.text)
            tryCompare(named("noteEmptyHints"), "opacity", 1)
            notePageSupport.type(note, ["Osmosis", "Water moves across membranes"])
            verify(status.text.startsWith("5 words · "), status.text)
            tryCompare(named("noteEmptyHints"), "opacity", 0)
            notePageSupport.type(note, ["Osmosis", "Water moves"])
            verify(status.text.startsWith("3 words · "), status.text)
            compare(workspace.callsNamed("contentChanged").length, 0, "the title stayed")
        }

        // A note just made takes the keyboard once ready, its caret put there after the seed; any
        // other page leaves the keyboard where it is.
        function test_aNewNotesEditorTakesTheKeyboardAfterItsSeed_data() {
            return [{ tag: "new note", isNew: true }, { tag: "opened note", isNew: false }]
        }
        function test_aNewNotesEditorTakesTheKeyboardAfterItsSeed(data) {
            notePageSupport.pagesAnnounceThemselves = false
            const note = notePageSupport.addNote(["Lecture"])
            workspace.page = pageComponent.createObject(workspace, { noteId: note, takesKeyboardWhenReady: data.isNew })
            notePageSupport.announce()
            tryVerify(() => workspace.page.isReady)
            wait(0)
            const focusing = notePageSupport.received().indexOf("editorCommand focusEditor")
            const webView = named("noteEditorHolder").webView
            if (data.isNew) {
                verify(focusing > notePageSupport.received().lastIndexOf("initializeSide"), notePageSupport.received())
                verify(webView.activeFocus, "the editor has the keyboard")
            } else {
                compare(focusing, -1)
                verify(!webView.activeFocus)
            }
        }

        function test_statusTextPlaceRowAndDeckLinks() {
            const biology = notePageSupport.addDeck("Biology")
            const chemistry = notePageSupport.addDeck("Chemistry")
            const folder = notePageSupport.addFolder("Semester 1")
            const note = notePageSupport.addNote(["Osmosis explained"])
            notePageSupport.linkNote(note, folder, [biology, "00000000-0000-0000-0000-0000000000AA"])
            open(note)
            verify(/^2 words · Edited today at \d{1,2}:\d\d [AP]M$/.test(named("noteStatusText").text),
                   named("noteStatusText").text)
            const row = named("notePlaceRow")
            compare(row.chips.map(c => c.name), ["Semester 1", "Biology"], "a gone deck is left out")
            compare(row.chips.map(c => c.symbol), ["folder", "square.stack.3d.up"])
            const entries = workspace.page.pageModel.deckEntries
            compare(entries.map(e => e.name + ":" + e.isLinked), ["Biology:true", "Chemistry:false"])
            workspace.page.pageModel.toggleDeck(chemistry)
            compare(workspace.page.pageModel.deckEntries[1].isLinked, true)
            compare(named("notePlaceRow").chips.map(c => c.name), ["Semester 1", "Biology", "Chemistry"],
                    "a newly linked deck comes last")
            workspace.page.pageModel.toggleDeck(biology)
            compare(named("notePlaceRow").chips.map(c => c.name), ["Semester 1", "Chemistry"])
        }

        function test_noDecksYetAndNoPlaceRow() {
            open(notePageSupport.addNote(["Alone"]))
            verify(!named("notePlaceRow").visible)
            compare(named("notePlaceRow").height, 0)
            mouseClick(named("note_actions_menu"))
            tryVerify(() => named("noteActionsMenu").opened)
            verify(named("noDecksLine").visible)
            compare(named("noDecksLine").text, "No decks yet")
            verify(!named("linkToDeckMenu").enabled)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !named("noteActionsMenu").opened)
            verify(/^Created [A-Z][a-z]{2} \d{1,2}, \d{4}$/.test(named("noteCreatedLine").text), named("noteCreatedLine").text)
        }

        function test_basicCardFromASelectionSeedsQuestionAndAnswer() {
            notePageSupport.addDeck("Biology")
            const note = notePageSupport.addNote(["Osmosis: movement of water"])
            open(note)
            notePageSupport.selectWholeNote(note)
            named("createBasicCard").triggered()
            tryVerify(() => workspace.calls.length === 1)
            const composition = workspace.callsNamed("compose")[0].argument
            compare(notePageSupport.proposals(composition), [{ type: "basic", front: "Osmosis", back: "movement of water" }])
            compare(composition.decks.map(d => d.name), ["Biology"])
            verify(workspace.page.pageModel.isComposing)
        }

        function test_theEditorsCreateCardActionMakesABasicCardAndOtherActionsNothing() {
            notePageSupport.addDeck("Biology")
            const note = notePageSupport.addNote(["Osmosis: movement of water"])
            open(note)
            notePageSupport.chooseSelectionAction("somethingElse")
            wait(20)
            compare(workspace.calls.length, 0)
            notePageSupport.selectWholeNote(note)
            notePageSupport.chooseSelectionAction("createCard")
            tryVerify(() => workspace.calls.length === 1)
            compare(workspace.calls[0].name, "compose")
            compare(notePageSupport.proposals(workspace.calls[0].argument)[0].type, "basic")
        }

        function test_noDeckNoCard() {
            open(notePageSupport.addNote(["Osmosis: movement of water"]))
            named("createMultipleChoiceCard").triggered()
            tryVerify(() => alertUp("noCardMadeAlert"))
            compare(findChild(named("noCardMadeAlert").contentItem, "alertMessage").text,
                    "Create a deck first — a card has to live somewhere.")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !alertUp("noCardMadeAlert"))
            compare(workspace.page.pageModel.cardNotice, "")
            compare(workspace.callsNamed("compose").length, 0)
        }

        function test_aFailingStoreShowsTheStatusLineAndNoCard() {
            notePageSupport.addDeck("Biology")
            const note = notePageSupport.addNote(["Osmosis: movement of water"])
            open(note)
            verify(!named("noteStatusLine").visible)
            notePageSupport.failWrites(true)
            notePageSupport.typeUnreported(note, ["Osmosis: movement of water, typed"])
            notePageSupport.selectWholeNote(note)
            named("createBasicCard").triggered()
            tryVerify(() => alertUp("noCardMadeAlert"))
            const failure = "This note could not be saved on this device. Your latest changes are still on screen."
            compare(findChild(named("noCardMadeAlert").contentItem, "alertMessage").text, failure)
            tryVerify(() => named("noteStatusLine").visible)
            compare(named("noteStatusMessage").text, failure)
            compare(workspace.callsNamed("compose").length, 0)
            keyClick(Qt.Key_Return)
            tryVerify(() => !alertUp("noCardMadeAlert"))
        }

        function test_renameData_data() {
            return [
                { tag: "three linking notes", title: "Cell biology", draft: "  Cytology ", links: 3,
                  report: "3 other notes were updated.", stored: "Cytology" },
                { tag: "one linking note", title: "Cell biology", draft: "Cytology", links: 1,
                  report: "One other note was updated.", stored: "Cytology" },
                { tag: "only the case changes", title: "Cell biology", draft: "Cell Biology", links: 2,
                  report: "No other note linked to the old name.", stored: "Cell Biology" },
            ]
        }
        function test_renameData(data) {
            const note = notePageSupport.addNote([data.title, "Cells divide."])
            for (let i = 0; i < data.links; ++i)
                notePageSupport.addNote(["Linking " + i, "See [[" + data.title + "]] and [[" + data.title + "]]."])
            open(note)
            named("renameNote").triggered()
            tryVerify(() => alertUp("renameNoteAlert"))
            const field = named("renameNoteAlert").field
            compare(field.text, data.title)
            tryVerify(() => field.activeFocus)
            compare(field.selectedText, data.title, "typing replaces the title")
            for (let i = 0; i < data.draft.length; ++i)
                keyClick(data.draft[i])
            compare(workspace.page.renameDraft, data.draft)
            keyClick(Qt.Key_Return)
            tryVerify(() => alertUp("renamedAlert"))
            compare(findChild(named("renamedAlert").contentItem, "alertTitle").text, "Renamed")
            compare(findChild(named("renamedAlert").contentItem, "alertMessage").text, data.report)
            compare(notePageSupport.storedTexts(note)[0], data.stored)
            verify(workspace.callsNamed("contentChanged").length >= 1)
            keyClick(Qt.Key_Return)
            tryVerify(() => !alertUp("renamedAlert"))
            compare(workspace.page.pageModel.renameReport, "")
        }

        function test_renameEscapeKeepsTheTitleAndAFailureSaysSo() {
            const note = notePageSupport.addNote(["Cell biology", "Cells divide."])
            open(note)
            named("renameNote").triggered()
            tryVerify(() => alertUp("renameNoteAlert"))
            named("renameNoteAlert").field.text = "Something else"
            keyClick(Qt.Key_Escape)
            tryVerify(() => !alertUp("renameNoteAlert"))
            compare(workspace.page.renameDraft, "")
            compare(notePageSupport.storedTexts(note)[0], "Cell biology")
            verify(!alertUp("renamedAlert"))

            // The next rename starts again from the current title; a failing store reports the failure.
            named("renameNote").triggered()
            tryVerify(() => alertUp("renameNoteAlert"))
            compare(named("renameNoteAlert").field.text, "Cell biology")
            workspace.page.renameDraft = "Histology"
            notePageSupport.failWrites(true)
            keyClick(Qt.Key_Return)
            tryVerify(() => alertUp("renamedAlert"))
            compare(findChild(named("renamedAlert").contentItem, "alertMessage").text,
                    "This note could not be saved on this device. Your latest changes are still on screen.")
            compare(notePageSupport.storedTexts(note)[0], "Cell biology")
        }

        function test_tabWalksTheToolbar() {
            open(notePageSupport.addNote(["Tabbing"]))
            const actions = named("note_actions_menu")
            const inspector = named("note_inspector_button")
            const focusButton = named("note_focus_button")
            actions.forceActiveFocus(Qt.TabFocusReason)
            verify(actions.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(inspector.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(focusButton.activeFocus)
            compare(inspector.help, "Show note details")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            keyClick(Qt.Key_Return)
            verify(workspace.page.showsInspector)
            compare(inspector.help, "Hide note details")
            compare(inspector.symbol, "sidebar.right")
            compare(focusButton.help, "Hide the notes list (Ctrl+Shift+F)")
            for (const expected of ["Hide everything but the note (Ctrl+Shift+F)", "Show the notes list (Ctrl+Shift+F)",
                                    "Hide the notes list (Ctrl+Shift+F)"]) {
                mouseClick(focusButton)
                compare(focusButton.help, expected)
            }
            compare(workspace.page.focusStage, "standard")
        }

        // Beside the inspector the note column keeps a readable width: the inspector narrows first, then
        // stands aside (the toolbar showing it off) until the page is wide enough again.
        function test_theNoteColumnKeepsItsMinimumAndTheInspectorGivesWay() {
            open(notePageSupport.addNote(["Renal physiology"]))
            workspace.page.anchors.fill = undefined
            workspace.page.height = 760
            workspace.page.showsInspector = true
            const cases = [
                { pageWidth: 850, inspector: 300 },
                // The default window with the sidebar and the notes list.
                { pageWidth: 606, inspector: 246 },
                { pageWidth: 600, inspector: 240 },
                { pageWidth: 560, inspector: 0 },
                { pageWidth: 300, inspector: 0 }
            ]
            for (const each of cases) {
                workspace.page.width = each.pageWidth
                const column = named("noteMainColumn")
                const slot = named("noteInspectorSlot")
                const columnWidth = each.pageWidth - each.inspector
                // The row lays itself out on the next polish.
                if (each.inspector > 0)
                    tryCompare(slot, "width", each.inspector, 5000, "inspector's width at " + each.pageWidth)
                tryCompare(column, "width", columnWidth, 5000, "note column at " + each.pageWidth)
                verify(columnWidth >= Math.min(each.pageWidth, 360))
                compare(slot.visible, each.inspector > 0, "inspector at " + each.pageWidth)
                compare(named("note_inspector_button").help, each.inspector > 0 ? "Hide note details" : "Show note details")
                const hints = named("noteEmptyHints")
                compare(hints.x, column.width < 520 ? 24 : Math.max(76, (column.width - hints.width) / 2))
            }
            workspace.page.width = 850
            compare(named("noteInspectorSlot").visible, true, "the inspector comes back once there is room")
        }

        // Ctrl+Shift+M and Ctrl+Shift+I send the editor its formula and image commands, as in the card
        // editor, wherever the keyboard is on the page.
        function test_formulaAndImageKeys() {
            open(notePageSupport.addNote(["Keys"]))
            workspace.page.showsImageDialog = false
            workspace.page.forceActiveFocus()
            keyClick(Qt.Key_M, Qt.ControlModifier | Qt.ShiftModifier)
            keyClick(Qt.Key_I, Qt.ControlModifier | Qt.ShiftModifier)
            const sent = notePageSupport.commands().map(c => JSON.parse(c).command).filter(c => c.startsWith("insert"))
            compare(sent, ["insertFormula", "insertImage"])
        }

        function test_deleteAsksTheWorkspaceOnce() {
            open(notePageSupport.addNote(["Doomed"]))
            named("deleteNote").triggered()
            compare(workspace.callsNamed("delete").length, 1)
            compare(notePageSupport.storedTexts(workspace.page.noteId), ["Doomed"])
        }

        function test_z_teardownCapturesClosesAndThenReportsTheOffset() {
            const note = notePageSupport.addNote(["Cell biology", "Cells divide."])
            open(note)
            notePageSupport.setScrollTop(320)
            notePageSupport.holdFlushes()
            notePageSupport.typeUnreported(note, ["Cell biology", "Typed just before leaving."])
            workspace.page.destroy()
            workspace.page = null
            wait(20)
            compare(workspace.callsNamed("viewport").length, 0, "not before the last capture")
            verify(notePageSupport.hasLiveSessions())
            compare(notePageSupport.closingHostCount(), 1)
            notePageSupport.releaseFlushes()
            tryVerify(() => workspace.calls.length === 1)
            compare(workspace.calls[0].name, "viewport")
            compare(workspace.calls[0].argument.offset, 320)
            compare(workspace.calls[0].argument.noteId, note)
            compare(notePageSupport.storedTexts(note), ["Cell biology", "Typed just before leaving."])
            verify(!notePageSupport.hasLiveSessions())
            tryVerify(() => notePageSupport.closingHostCount() === 0)
        }
    }
}
