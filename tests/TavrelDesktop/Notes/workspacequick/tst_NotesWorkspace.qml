import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1180
    height: 760

    // The shell as the workspace sees it: the pending note, the sidebar flag, no card editors.
    QtObject {
        id: shellStub
        property string pendingNote: ""
        property bool isSidebarHidden: false
        property var cardEditors: null
        function takePendingNote() {
            const taken = pendingNote
            pendingNote = ""
            return taken
        }
    }

    // The card editors as the composition sheet calls them: each composition asked for is kept, and
    // none opens (as when the editors are busy), so the sheet lets the composition go.
    QtObject {
        id: cardEditorsStub
        property int calls: 0
        property var last: null
        function openComposition(composition, sheet) {
            calls += 1
            last = composition
            return null
        }
    }

    Component {
        id: workspaceComponent
        NotesWorkspace {
            anchors.fill: parent
            shell: shellStub
        }
    }

    TestCase {
        name: "NotesWorkspace"
        when: windowShown

        property var view: null

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const lists = [item.data || item.children || [], item.contentItem ? [item.contentItem] : []]
            for (const list of lists)
                for (let i = 0; i < list.length; ++i) {
                    const found = list[i] !== item ? find(list[i], name) : null
                    if (found)
                        return found
                }
            return null
        }
        function child(item, name) {
            const found = find(item, name)
            verify(found, name)
            return found
        }
        function show() {
            view = createTemporaryObject(workspaceComponent, host, { workspace: notesFixture.makeWorkspace() })
            verify(view)
            waitForRendering(view)
            return view
        }
        function countText() { return child(view.navigator, "notesCount").text }
        function emptyText() {
            const text = child(view.navigator, "navigatorEmptyText")
            return text.visible ? text.text : ""
        }
        function pageEmptyText() {
            const state = child(view, "pageEmptyState")
            return state.visible ? child(state, "pageEmptyText").text : ""
        }
        function listedRows() {
            const list = view.navigator.noteList
            const rows = []
            for (const row of view.workspace.rows)
                rows.push(row.kind === "header" ? "[" + row.name + "]" : row.title)
            compare(list.count, rows.length)
            return rows
        }
        function rowItem(id) {
            const list = view.navigator.noteList
            list.forceLayout()
            return child(list, "noteRow_" + id)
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
        function tabTitles() {
            return view.workspace.tabs.map(tab => tab.title)
        }
        function press(key, modifiers) {
            keyClick(key, modifiers === undefined ? Qt.ControlModifier | Qt.ShiftModifier : modifiers)
        }

        function init() {
            notesFixture.clear()
            shellStub.pendingNote = ""
            shellStub.isSidebarHidden = false
            shellStub.cardEditors = null
            cardEditorsStub.calls = 0
            cardEditorsStub.last = null
        }

        function test_aPageCompositionOpensTheCardEditorOnItsEditorComposition() {
            shellStub.cardEditors = cardEditorsStub
            show()
            view.composeCards({ id: "composition-1", deckId: "deck-1", decks: [],
                                editorComposition: { deckId: "deck-1", seeds: [{ id: "seed-1" }] } }, null)
            compare(cardEditorsStub.calls, 1, "the sheet asks the card editors once")
            compare(cardEditorsStub.last.deckId, "deck-1")
            compare(cardEditorsStub.last.seeds[0].id, "seed-1")
            verify(!view.workspace.hasPendingComposition, "a composition the editors could not open is let go")
        }

        function test_emptyLibrary() {
            show()
            compare(countText(), "0 notes")
            compare(emptyText(), "No notes yet")
            compare(pageEmptyText(), "Create a note to begin.")
            compare(view.navigator.noteList.count, 0)
            compare(view.tabBar.tabs.length, 0)
            verify(child(view.tabBar, "newNoteTabButton").visible, "the strip's new-note button alone")
        }

        function test_countsAndEmptyTextsFollowSearchAndFilters() {
            for (let i = 1; i <= 9; ++i)
                notesFixture.storeNote("Lecture " + i, i, "")
            for (const title of ["Cells", "Cell walls", "Cell division"])
                notesFixture.storeNote(title, 20, "")
            show()
            compare(countText(), "12 notes")
            compare(pageEmptyText(), "Open a note, or create one.")
            const field = view.navigator.searchField.input
            mouseClick(field)
            keyClick(Qt.Key_C); keyClick(Qt.Key_E); keyClick(Qt.Key_L); keyClick(Qt.Key_L)
            compare(view.workspace.list.searchTerm, "cell")
            compare(countText(), "3 of 12 notes")
            compare(listedRows().length, 3)
            keyClick(Qt.Key_Z)
            compare(countText(), "0 of 12 notes")
            compare(emptyText(), "Nothing matches that")
            mouseClick(child(view.navigator, "clearSearchButton"))
            compare(countText(), "12 notes")
            compare(emptyText(), "")

            // A search alone sets no filter: "Clear filters" shows only while one is set.
            const menu = find(view.navigator, "filterMenu")
            const clearItem = child(menu, "clearFiltersItem")
            const filterButton = child(view.navigator, "notesFilterMenu")
            view.workspace.list.searchTerm = "cell"
            mouseClick(filterButton)
            tryCompare(menu, "opened", true)
            verify(!clearItem.visible)
            mouseClick(child(menu, "kindItem_lecture"))
            tryCompare(menu, "visible", false)
            tryVerify(() => view.workspace.list.hasActiveFilters)
            compare(countText(), "0 of 12 notes")
            compare(filterButton.symbol, "line.3.horizontal.decrease.circle.fill")
            mouseClick(filterButton)
            tryCompare(menu, "opened", true)
            verify(clearItem.visible)
            verify(child(menu, "kindItem_lecture").checked)
            mouseClick(clearItem)
            tryCompare(menu, "visible", false)
            tryVerify(() => !view.workspace.list.hasActiveFilters)
            compare(countText(), "3 of 12 notes")
        }

        function test_oneNoteCountsInTheSingular() {
            notesFixture.storeNote("Only", 1, "")
            show()
            compare(countText(), "1 note")
            view.workspace.list.searchTerm = "nothing like it"
            compare(countText(), "0 of 1 note")
        }

        function test_groupedListsEndWithUnfiledAndCollapsedGroupsShowTheirHeaderAlone() {
            notesFixture.storeNote("Enzymes", 1, "Biology")
            notesFixture.storeNote("Acids", 2, "Chemistry")
            notesFixture.storeNote("Loose", 3, "")
            notesFixture.storeNote("Cells", 4, "Biology")
            show()
            compare(listedRows(), ["Enzymes", "Acids", "Loose", "Cells"])
            view.workspace.groupsByFolder = true
            compare(listedRows(), ["[Biology]", "Enzymes", "Cells", "[Chemistry]", "Acids", "[Unfiled]", "Loose"])
            const list = view.navigator.noteList
            list.forceLayout()
            const unfiled = child(list, "groupHeader_unfiled")
            compare(child(unfiled, "groupSymbol").name, "tray")
            compare(child(unfiled, "groupChevron").name, "chevron.down")
            mouseClick(unfiled)
            compare(listedRows(), ["[Biology]", "Enzymes", "Cells", "[Chemistry]", "Acids", "[Unfiled]"])
            list.forceLayout()
            compare(child(child(list, "groupHeader_unfiled"), "groupChevron").name, "chevron.right")
            for (const row of view.workspace.rows.filter(row => row.kind === "header" && !row.isCollapsed))
                view.workspace.toggleFolderCollapsed(row.key)
            compare(listedRows(), ["[Biology]", "[Chemistry]", "[Unfiled]"])
            compare(emptyText(), "", "headers alone are no empty list")
        }

        function test_rowsOpenTabsAndTheKeysWalkThem() {
            const a = notesFixture.storeNote("Alpha", 1, "")
            const b = notesFixture.storeNote("Beta", 2, "")
            const c = notesFixture.storeNote("A title far longer than the tab", 3, "")
            show()
            for (const id of [a, b, c])
                mouseClick(rowItem(id))
            compare(tabTitles(), ["Alpha", "Beta", "A title far longer than\u2026"])
            compare(view.workspace.activeId, c)
            compare(view.pageLoader.item.page.objectName, c)
            verify(rowItem(c).isActive)
            verify(rowItem(a).isOpen && !rowItem(a).isActive)
            verify(child(rowItem(a), "openDot").visible)
            verify(!child(rowItem(c), "openDot").visible)

            press(Qt.Key_BracketRight)
            compare(view.workspace.activeId, a, "next wraps from the last tab to the first")
            press(Qt.Key_BracketLeft)
            compare(view.workspace.activeId, c, "previous wraps back")
            // Layouts that send the shifted symbols instead.
            press(Qt.Key_BraceLeft, Qt.ControlModifier)
            compare(view.workspace.activeId, b)
            press(Qt.Key_BraceRight, Qt.ControlModifier)
            compare(view.workspace.activeId, c)
            compare(view.pageLoader.item.page.objectName, c, "a new page for the active note")

            // Clicking a tab selects it; its close button closes it and the neighbour takes over.
            const tabA = child(view.tabBar, "noteTab_" + a)
            mouseClick(tabA)
            compare(view.workspace.activeId, a)
            mouseMove(tabA, 5, tabA.height / 2)
            const close = child(tabA, "tabCloseButton")
            tryCompare(close, "visible", true)
            mouseClick(close)
            compare(tabTitles(), ["Beta", "A title far longer than\u2026"])
            compare(view.workspace.activeId, b)
        }

        // Keyboard only: a row, a tab and the new-note control show a ring when Tab reaches them (a
        // click shows none), and the menu key or Shift+F10 opens what the right button opens.
        function test_rowsTabsAndTheNewNoteControlShowTheirFocusAndOpenTheirMenusFromTheKeyboard() {
            const a = notesFixture.storeNote("Alpha", 1, "")
            show()
            mouseClick(rowItem(a))
            // The opened note's row is made anew.
            const row = rowItem(a)
            verify(!showsRing(row), "a click shows no ring")
            const tab = child(view.tabBar, "noteTab_" + a)

            const menus = [
                { control: row, menu: child(row, "rowMenu"), key: Qt.Key_Menu, modifiers: Qt.NoModifier },
                { control: tab, menu: child(tab, "tabContextMenu"), key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
                { control: view.navigator.newNoteButton, menu: view.navigator.templateMenu, key: Qt.Key_Menu, modifiers: Qt.NoModifier }
            ]
            for (const each of menus) {
                // The focus leaves and comes back by Tab.
                view.forceActiveFocus()
                each.control.forceActiveFocus(Qt.TabFocusReason)
                verify(showsRing(each.control), each.control.objectName)
                keyClick(each.key, each.modifiers)
                tryCompare(each.menu, "opened", true)
                keyClick(Qt.Key_Escape)
                tryCompare(each.menu, "opened", false)
            }
            compare(view.workspace.tabs.length, 1, "opening the templates made no note")

            for (const name of ["notesFilterMenu", "notesSortMenu"]) {
                const button = child(view.navigator, name)
                button.forceActiveFocus(Qt.TabFocusReason)
                verify(showsRing(button), name)
            }
        }

        // The right button opens only the menu: no note is opened, no tab made or switched to.
        function test_aRightClickOnARowOrATabOpensOnlyItsMenu() {
            const a = notesFixture.storeNote("Alpha", 1, "")
            const b = notesFixture.storeNote("Beta", 2, "")
            const c = notesFixture.storeNote("Gamma", 3, "")
            show()
            mouseClick(rowItem(a))
            mouseClick(rowItem(b))
            const targets = [
                { item: () => rowItem(a), menu: "rowMenu" },
                { item: () => rowItem(c), menu: "rowMenu" },
                { item: () => child(view.tabBar, "noteTab_" + a), menu: "tabContextMenu" }
            ]
            for (const each of targets) {
                const item = each.item()
                mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
                const menu = child(item, each.menu)
                tryCompare(menu, "opened", true)
                compare(view.workspace.activeId, b, each.menu + " of " + item.objectName)
                compare(tabTitles(), ["Alpha", "Beta"])
                keyClick(Qt.Key_Escape)
                tryCompare(menu, "opened", false)
            }
        }

        function test_aNoteThatCannotBeLoadedShowsTheEmptyStateWithItsTabKept() {
            const broken = notesFixture.storeNote("Broken", 1, "")
            notesFixture.markUnloadable(broken)
            show()
            mouseClick(rowItem(broken))
            compare(view.workspace.activeId, broken)
            compare(tabTitles(), ["Broken"])
            compare(view.pageLoader.item, null)
            compare(pageEmptyText(), "Open a note, or create one.")
        }

        function test_deleteAsksAndReturnOrEscapeAnswers() {
            const kept = notesFixture.storeNote("Kept", 1, "")
            const doomed = notesFixture.storeNote("Doomed", 2, "")
            show()
            mouseClick(rowItem(kept))
            mouseClick(rowItem(doomed))
            mouseClick(rowItem(doomed), 10, 10, Qt.RightButton)
            const menu = find(rowItem(doomed), "rowMenu")
            tryCompare(menu, "opened", true)
            mouseClick(child(menu, "rowDelete"))
            const alert = view.deleteAlert
            tryCompare(alert, "opened", true)
            compare(child(alert.contentItem, "alertTitle").text, "Delete this note?")
            compare(child(alert.contentItem, "alertMessage").text, "\"\u2068Doomed\u2069\" and everything in it will be removed.")
            compare(alert.buttons[0].role, "destructive")
            compare(child(alert.contentItem, "alertButton0").role, "destructive")

            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            verify(!view.workspace.hasPendingDeletion)
            verify(notesFixture.isStored(doomed))

            view.workspace.requestDeletion(doomed)
            tryCompare(alert, "opened", true)
            press(Qt.Key_F)
            compare(view.workspace.focusStage, "standard", "the keyboard commands rest under the alert")
            keyClick(Qt.Key_Return)
            tryCompare(alert, "visible", false)
            verify(!notesFixture.isStored(doomed))
            compare(tabTitles(), ["Kept"])
            compare(view.workspace.activeId, kept)
            compare(countText(), "1 note")
        }

        function test_commandShiftFThreeTimesHidesTheListThenTheSidebarThenShowsBoth() {
            notesFixture.storeNote("Alpha", 1, "")
            show()
            const slot = view.navigator.parent
            const steps = [["document", false, false, 0], ["immersive", false, true, 78], ["standard", true, false, 0]]
            for (const [stage, listShown, sidebarHidden, inset] of steps) {
                press(Qt.Key_F)
                compare(view.workspace.focusStage, stage)
                tryCompare(slot, "visible", listShown)
                compare(shellStub.isSidebarHidden, sidebarHidden, stage)
                compare(view.tabBar.leadingInset, inset, stage)
            }
            // Off while a sheet covers the section.
            view.isCoveredBySheet = true
            press(Qt.Key_F)
            compare(view.workspace.focusStage, "standard")
        }

        function test_leavingWhileImmersiveBringsTheSidebarBack() {
            show()
            press(Qt.Key_F)
            press(Qt.Key_F)
            verify(shellStub.isSidebarHidden)
            view.destroy()
            tryVerify(() => !shellStub.isSidebarHidden)
        }

        function test_thePendingNoteOpensOnceWhenShownAndWhileShowing() {
            const first = notesFixture.storeNote("First", 1, "")
            const second = notesFixture.storeNote("Second", 2, "")
            shellStub.pendingNote = first
            show()
            compare(tabTitles(), ["First"])
            compare(shellStub.pendingNote, "")
            shellStub.pendingNote = second
            compare(tabTitles(), ["First", "Second"])
            compare(shellStub.pendingNote, "")
            shellStub.pendingNote = first
            compare(tabTitles(), ["First", "Second"], "an open note gets no second tab")
            compare(view.workspace.activeId, first)
        }

        // A click makes one note and leaves the keyboard alone: a Space typed next makes no second.
        function test_aSpaceAfterANewNoteClickMakesNoSecondNote_data() {
            return [{ tag: "list column", button: () => view.navigator.newNoteButton },
                    { tag: "tab strip", button: () => child(view.tabBar, "newNoteTabButton") }]
        }
        function test_aSpaceAfterANewNoteClickMakesNoSecondNote(data) {
            show()
            const button = data.button()
            mouseClick(button)
            compare(view.workspace.tabs.length, 1)
            verify(!button.activeFocus, "the click took no focus")
            verify(view.pageLoader.shownIsNew, "the new note's page is told to take the keyboard")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(view.workspace.tabs.length, 1)
            compare(countText(), "1 note")
        }

        function test_theNewNoteControlCreatesOnClickAndOffersTemplatesOnTheRightButton() {
            show()
            const button = view.navigator.newNoteButton
            mouseClick(button)
            compare(view.workspace.tabs.length, 1)
            compare(countText(), "1 note")

            mouseClick(button, button.width / 2, button.height / 2, Qt.RightButton)
            const menu = view.navigator.templateMenu
            tryCompare(menu, "opened", true)
            compare(view.workspace.tabs.length, 1, "the right button creates nothing")
            const template = view.workspace.templates[0]
            mouseClick(child(menu, "templateItem_" + template.id))
            tryCompare(menu, "visible", false)
            compare(view.workspace.tabs.length, 2)
            compare(countText(), "2 notes")

            // A failed creation opens no tab; the list says why.
            notesFixture.failWrites(true)
            mouseClick(child(view.tabBar, "newNoteTabButton"))
            compare(view.workspace.tabs.length, 2)
            const status = child(view, "notesStatusMessage")
            verify(status.visible)
            compare(status.text, view.workspace.list.statusMessage)
            verify(status.text !== "")
            notesFixture.failWrites(false)
        }
    }
}
