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
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                const found = find(children[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                const inContent = find(item.contentItem, name)
                if (inContent)
                    return inContent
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
        function sectionTitle() {
            return child(find(rootView, "sectionLoader").item, "sectionTitle").text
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
            compare(sectionTitle(), "Home")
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
            compare(sectionTitle(), "Notes")
            mouseClick(row("calendar"))
            compare(child(row("calendar"), "symbol").name, "calendar")
            compare(sectionTitle(), "Calendar")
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
        }

        function test_commandKOpensThePaletteUnlessASheetIsOpen() {
            keyClick(Qt.Key_K, Qt.ControlModifier)
            verify(rootController.isSearching)
            tryCompare(find(rootView, "searchPalette"), "opened", true)
            rootController.closeSearch()
            tryCompare(find(rootView, "searchPalette"), "visible", false)

            otherSheet.isPresented = true
            tryCompare(otherSheet, "opened", true)
            keyClick(Qt.Key_K, Qt.ControlModifier)
            verify(!rootController.isSearching)
            otherSheet.isPresented = false
            tryCompare(otherSheet, "visible", false)
        }

        function test_escapeClosesThePaletteAndClearsTheFlag() {
            rootController.openSearch()
            tryCompare(find(rootView, "searchPalette"), "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(rootController, "isSearching", false)
        }

        function test_deckOpenedFromThePaletteWhileTheSidebarIsHidden() {
            rootController.select("notes")
            rootController.isSidebarHidden = true
            const sidebar = find(rootView, "sidebar")
            tryCompare(sidebar, "visible", false)
            rootController.openSearch()
            const deck = "3f2504e0-4f89-11d3-9a0c-0305e82c3301"
            rootController.openDeck(deck)
            rootController.closeSearch()

            compare(rootController.selection, "folders")
            verify(!rootController.isSidebarHidden)
            tryCompare(sidebar, "x", 0)
            verify(sidebar.visible)
            verify(row("folders").isSelected)
            compare(rootController.pendingDeck, deck)
            compare(rootController.takePendingDeck(), deck)
            compare(rootController.pendingDeck, "")
        }
    }
}
