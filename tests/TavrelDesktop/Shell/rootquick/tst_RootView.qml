import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1180
    height: 760

    RootView {
        id: rootView
        anchors.fill: parent
        controller: rootController
    }

    StateSheet {
        id: otherSheet
        title: "Other"
    }

    TestCase {
        name: "RootView"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            // `data` also reaches the sheets, which are no visual children.
            const lists = [item.data || item.children || [], item.contentItem ? [item.contentItem] : []]
            for (const list of lists)
                for (let i = 0; i < list.length; ++i) {
                    const found = list[i] !== item ? find(list[i], name) : null
                    if (found)
                        return found
                }
            return null
        }
        function row(section) {
            const item = find(rootView, "sidebarItem_" + section)
            verify(item, "row " + section)
            return item
        }
        function child(item, name) {
            const found = find(item, name)
            verify(found, name)
            return found
        }
        function screen() {
            return find(rootView, "sectionLoader").item
        }
        // The settings panel's title or the title of the library page on screen.
        function sectionTitle() {
            const item = screen()
            const title = find(item, "settingsTitle") || find(item, "headerTitle") || find(item, "sectionTitle")
            verify(title, "a title on " + item.objectName)
            return title.text
        }

        function init() {
            otherSheet.isPresented = false
            rootController.closeSearch()
            rootController.select("home")
            rootController.isSidebarHidden = false
            tryCompare(find(rootView, "sidebar"), "x", 0)
        }

        function test_homeIsSelectedAtStartAndOthersAreNot() {
            const home = row("home")
            verify(home.isSelected)
            compare(child(home, "symbol").name, "house.fill")
            verify(Qt.colorEqual(child(home, "symbol").color, Theme.textPrimary))
            compare(child(home, "title").font.weight, Font.DemiBold)
            verify(child(home, "selectionPlate").visible)
            const notes = row("notes")
            verify(!notes.isSelected)
            compare(child(notes, "symbol").name, "note")
            verify(Qt.colorEqual(child(notes, "title").color, Theme.textSecondary))
            compare(child(notes, "title").font.weight, Font.Medium)
            verify(!child(notes, "selectionPlate").visible)
            compare(screen().objectName, "homeDashboard")
        }

        function test_theScreenFillsTheWidthBesideTheSidebar() {
            const sidebar = find(rootView, "sidebar")
            const loader = find(rootView, "sectionLoader")
            compare(loader.x, sidebar.width)
            compare(loader.width, host.width - sidebar.width)
            rootController.isSidebarHidden = true
            tryCompare(loader, "x", 0)
            compare(loader.width, host.width)
        }

        function test_groupsHaveUpperCaseHeadingsExceptTheFirst() {
            verify(!child(find(rootView, "sidebarGroup_home"), "groupHeading").visible)
            const library = child(find(rootView, "sidebarGroup_Library"), "groupHeading")
            verify(library.visible)
            compare(library.text, "LIBRARY")
            compare(child(find(rootView, "sidebarGroup_Insights"), "groupHeading").text, "INSIGHTS")
            compare(find(rootView, "sidebarItem_settings"), null)
            compare(find(rootView, "sidebar").width, 244)
        }

        function test_clickingARowSelectsItsSectionAndBuildsItsScreen() {
            mouseClick(row("notes"))
            compare(rootController.selection, "notes")
            compare(child(row("notes"), "symbol").name, "note.text")
            verify(!row("home").isSelected)
            compare(screen().objectName, "notesWorkspace")
            verify(screen().workspace, "the section's own workspace")
            mouseClick(row("calendar"))
            compare(child(row("calendar"), "symbol").name, "calendar")
            // The calendar screen over the root's own calendar, loaded as the section is chosen.
            compare(screen().objectName, "calendarScreen")
            compare(screen().calendar, rootController.calendar)
            compare(child(screen(), "periodTitle").text, rootController.calendar.periodTitle)
            verify(rootController.calendar.snapshots.length >= 28)
            mouseClick(row("progress"))
            compare(screen().objectName, "progressPanel")
            compare(screen().progress, rootController.progress)
        }

        function test_settingsButtonSelectsSettingsWithTheAccentGear() {
            const button = find(rootView, "sidebarSettingsButton")
            verify(Qt.colorEqual(child(button, "settingsSymbol").color, Theme.textSecondary))
            mouseClick(button)
            compare(rootController.selection, "settings")
            verify(Qt.colorEqual(child(button, "settingsSymbol").color, Theme.accent))
            for (const section of ["home", "folders", "notes", "archive", "calendar", "progress"])
                verify(!row(section).isSelected, section)
            compare(sectionTitle(), "Settings")
            verify(find(screen(), "profileCard"), "the real settings panel")
            verify(child(screen(), "importRow").visible, "the import entry over the window's interchange service")
        }

        // Keyboard only: Tab walks the sections with a visible ring and Space chooses one; a click
        // takes no focus from the screen.
        function test_sectionsAreReachedAndChosenFromTheKeyboard() {
            mouseClick(row("archive"))
            verify(!row("archive").activeFocus, "a click leaves the focus where it was")
            row("home").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(row("folders").activeFocus)
            verify(child(row("folders"), "focusRing").visible)
            keyClick(Qt.Key_Space)
            compare(rootController.selection, "folders")
            const button = find(rootView, "sidebarSettingsButton")
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.visualFocus)
            keyClick(Qt.Key_Space)
            compare(rootController.selection, "settings")
        }

        function test_foldersAndArchiveShowTheirScreens() {
            mouseClick(row("folders"))
            compare(screen().objectName, "librarySection")
            const page = child(screen(), "pageLoader").item
            compare(page.objectName, "libraryRootPage")
            compare(child(page, "headerTitle").text, "Library")
            verify(child(page, "addMenuButton").showsImport, "the import entry over the window's interchange service")

            mouseClick(row("archive"))
            compare(screen().objectName, "archiveSection")
            verify(screen().board, "the section's own board")
            compare(child(screen(), "headerSubtitle").text, "Nothing deleted")
            verify(child(screen(), "archiveEmptyState").visible)
        }

        // A tile takes the focus with a ring, and the menu key opens its menu beside it.
        function test_aTileShowsItsFocusAndOpensItsMenuFromTheKeyboard() {
            verify(rootSupport.deck("Optics") !== "")
            mouseClick(row("folders"))
            const page = child(screen(), "pageLoader").item
            const firstTile = item => {
                if (String(item.objectName).startsWith("deckTile-") || String(item.objectName).startsWith("folderTile-"))
                    return item
                const list = item.data || item.children || []
                for (let i = 0; i < list.length; ++i) {
                    const found = list[i] ? firstTile(list[i]) : null
                    if (found)
                        return found
                }
                return item.contentItem ? firstTile(item.contentItem) : null
            }
            tryVerify(() => firstTile(page) !== null, 3000, "the library shows tiles")
            const tile = firstTile(page)
            tile.forceActiveFocus(Qt.TabFocusReason)
            tryCompare(child(tile, "focusRing"), "visible", true)
            keyClick(Qt.Key_Menu)
            const menu = find(screen(), "tileContextMenu")
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "opened", false)
        }

        function test_commandKOpensThePaletteUnlessASheetIsOpen() {
            keyClick(Qt.Key_K, Qt.ControlModifier)
            verify(rootController.isSearching)
            const sheet = find(rootView, "searchSheet")
            tryCompare(sheet, "opened", true)
            const palette = find(sheet.contentItem, "searchPalette")
            verify(palette, "the palette in the sheet")
            compare(sheet.width, 620)
            compare(sheet.height, 470)
            compare(palette.width, 620)
            compare(palette.height, 470)
            compare(find(sheet.contentItem, "sheetTitle"), null, "the palette has no title bar")
            rootController.closeSearch()
            tryCompare(sheet, "visible", false)

            otherSheet.isPresented = true
            tryCompare(otherSheet, "opened", true)
            keyClick(Qt.Key_K, Qt.ControlModifier)
            verify(!rootController.isSearching)
            otherSheet.isPresented = false
            tryCompare(otherSheet, "visible", false)
        }

        function test_escapeClosesThePaletteAndClearsTheFlag() {
            rootController.openSearch()
            tryCompare(find(rootView, "searchSheet"), "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(rootController, "isSearching", false)
        }

        function test_deckOpenedFromThePaletteWhileTheSidebarIsHidden() {
            const deck = rootSupport.deck("Thermodynamics")
            verify(deck !== "")
            rootController.select("notes")
            rootController.isSidebarHidden = true
            const sidebar = find(rootView, "sidebar")
            tryCompare(sidebar, "visible", false)

            rootController.openSearch()
            const sheet = find(rootView, "searchSheet")
            tryCompare(sheet, "opened", true)
            const field = child(sheet.contentItem, "universal_search_field")
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_T); keyClick(Qt.Key_H); keyClick(Qt.Key_E); keyClick(Qt.Key_R)
            keyClick(Qt.Key_Return)
            tryVerify(() => find(sheet.contentItem, "paletteRow") !== null)
            mouseClick(find(sheet.contentItem, "paletteRow"))

            tryCompare(rootController, "isSearching", false)
            compare(rootController.selection, "folders")
            verify(!rootController.isSidebarHidden)
            tryCompare(sidebar, "x", 0)
            verify(sidebar.visible)
            verify(row("folders").isSelected)
            // The library took the deck: its page is on screen and nothing is pending any more.
            tryCompare(rootController, "pendingDeck", "")
            const state = screen().browserState
            tryCompare(state, "pageKind", "deck")
            compare(state.pageItemId.toLowerCase(), deck.toLowerCase())
        }

        // A card found from the keyboard opens on its deck's page with the card shown; found again
        // while that page is on screen, another card of it is shown.
        function test_cardOpenedFromThePaletteIsShownOnItsDeckPage() {
            const deck = rootSupport.deck("Cardiology")
            const shock = rootSupport.card(deck, "Cardiogenic shock")
            const tamponade = rootSupport.card(deck, "Cardiac tamponade")
            verify(shock !== "" && tamponade !== "")
            rootController.select("home")
            const found = (text, card) => {
                rootController.openSearch()
                const sheet = find(rootView, "searchSheet")
                tryCompare(sheet, "opened", true)
                const field = child(sheet.contentItem, "universal_search_field")
                tryVerify(() => field.activeFocus)
                field.selectAll()
                for (const character of text)
                    keyClick(character)
                // Selected, among the rows of the whole text (not those of a part typed before).
                const state = child(sheet.contentItem, "searchPaletteState")
                tryVerify(() => state.rowToOpen().id === card, 5000, "the card's row is selected")
                verify(find(sheet.contentItem, "paletteRow").isSelected)
                keyClick(Qt.Key_Return)
                tryCompare(rootController, "isSearching", false)
            }
            found("cardiogenic", shock)
            compare(rootController.selection, "folders")
            tryCompare(rootController, "pendingDeck", "")
            tryCompare(screen().browserState, "pageKind", "deck")
            const page = () => child(screen(), "pageLoader").item.item
            tryCompare(page().model, "selectedCardId", shock)
            tryVerify(() => page().model.hasSelectedCard)

            found("tamponade", tamponade)
            tryCompare(page().model, "selectedCardId", tamponade)
            compare(screen().browserState.pageItemId.toLowerCase(), deck.toLowerCase())
            rootController.universalSearch.clear() // the palette's text outlives it
        }

        function test_folderOpenedWhileFoldersIsOnScreen() {
            const folder = rootSupport.folder("Chemistry")
            rootController.select("folders")
            compare(screen().browserState.pageKind, "library")
            rootController.openFolder(folder)
            tryCompare(rootController, "pendingFolder", "")
            tryCompare(screen().browserState, "pageKind", "folder")
            compare(child(child(screen(), "pageLoader").item, "headerTitle").text, "Chemistry")
        }

        // From inside a folder, Folders in the sidebar goes back to the library's root, by a click and
        // from the keyboard alike.
        function test_foldersInTheSidebarReturnsToTheLibraryRoot() {
            const folder = rootSupport.folder("Botany")
            verify(folder !== "")
            mouseClick(row("folders"))
            for (const byKeyboard of [false, true]) {
                rootController.openFolder(folder)
                tryCompare(rootController, "pendingFolder", "")
                tryCompare(screen().browserState, "pageKind", "folder")
                compare(child(child(screen(), "pageLoader").item, "headerTitle").text, "Botany")
                if (byKeyboard) {
                    row("folders").forceActiveFocus(Qt.TabFocusReason)
                    keyClick(Qt.Key_Space)
                } else {
                    mouseClick(row("folders"))
                }
                compare(rootController.selection, "folders")
                tryCompare(screen().browserState, "pageKind", "library")
                compare(child(screen(), "pageLoader").item.objectName, "libraryRootPage")
                compare(child(child(screen(), "pageLoader").item, "headerTitle").text, "Library")
            }
        }

        // Ctrl+Shift+F three times: the list goes, then the sidebar too, then both come back; leaving
        // the section while immersive brings the sidebar back, and coming back starts afresh.
        function test_notesFocusStagesHideTheSidebarOnlyWhileImmersive() {
            rootController.select("notes")
            const notes = screen()
            compare(notes.objectName, "notesWorkspace")
            const sidebar = find(rootView, "sidebar")
            const stages = [["document", false], ["immersive", true], ["standard", false]]
            for (const [stage, hidden] of stages) {
                keyClick(Qt.Key_F, Qt.ControlModifier | Qt.ShiftModifier)
                compare(notes.workspace.focusStage, stage)
                compare(rootController.isSidebarHidden, hidden, stage)
            }
            keyClick(Qt.Key_F, Qt.ControlModifier | Qt.ShiftModifier)
            keyClick(Qt.Key_F, Qt.ControlModifier | Qt.ShiftModifier)
            verify(rootController.isSidebarHidden)
            tryCompare(sidebar, "visible", false)
            rootController.select("home")
            verify(!rootController.isSidebarHidden)
            tryCompare(sidebar, "x", 0)
            rootController.select("notes")
            compare(screen().workspace.focusStage, "standard")
        }
    }
}
