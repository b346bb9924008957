import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: root
    width: 1180
    height: 760

    SettingsPanel {
        id: panel
        anchors.fill: parent
        profile: settingsProfile
        accountSession: settingsAccount
        syncStatus: settingsSync
        about: settingsAbout
    }

    SignalSpy {
        id: importSpy
        target: panel
        signalName: "importRequested"
    }

    TestCase {
        name: "SettingsPanel"
        when: windowShown

        function find(name) {
            return findChild(panel, name)
        }

        function test_dailyGoalRowOpensTheSheetAndShowsTheSavedGoal() {
            const row = find("dailyGoalRow")
            verify(row)
            compare(row.detail, settingsProfile.dailyGoal.target + "/day")
            row.clicked()
            verify(panel.isEditingGoal)
            const sheet = find("dailyGoalSheet")
            tryCompare(sheet, "opened", true)
            findChild(sheet.contentItem, "dailyGoalSpin").value = 35
            sheet.confirm()
            tryCompare(panel, "isEditingGoal", false)
            tryCompare(row, "detail", "35/day")
        }

        // Keyboard only: the rows and the appearance tiles show a ring when Tab reaches them, and
        // Space presses them; a click shows no ring.
        function test_rowsAndTilesShowTheirFocusAndSpacePressesThem() {
            const tile = find("appearanceTile_light")
            mouseClick(tile)
            verify(!findChild(tile, "focusRing").visible, "a click shows no ring")
            find("appearanceTile_dark").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(Theme.appearance, "dark")
            for (const name of ["appearanceTile_light", "dailyGoalRow", "editDisplayNameRow", "importRow"]) {
                const control = find(name)
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(findChild(control, "focusRing").visible, name)
            }
            find("appearanceTile_light").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(Theme.appearance, "light")
            importSpy.clear()
            find("importRow").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(importSpy.count, 1)
        }

        // A row that Tab reaches below the fold scrolls into view; focus the code gives scrolls nothing.
        function test_tabScrollsTheFocusedRowIntoView() {
            const view = find("settingsScroll").contentItem
            verify(view.contentHeight > view.height, "the panel scrolls")
            const inView = item => {
                const top = item.mapToItem(view.contentItem, 0, 0).y
                return top >= view.contentY && top + item.height <= view.contentY + view.height
            }
            view.contentY = 0
            const row = find("aboutRow_licenses")
            verify(!inView(row), "the last about row starts below the fold")
            row.forceActiveFocus()
            compare(view.contentY, 0, "focus from the code scrolls nothing")
            panel.forceActiveFocus()
            row.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => inView(row), 1000, "Tab brings the row into view")
            const top = find("editNameButton")
            top.forceActiveFocus(Qt.BacktabFocusReason)
            tryVerify(() => inView(top), 1000, "and back up")
        }

        function test_importRowAsksTheRootAndVersionRowTakesNoClicks() {
            importSpy.clear()
            find("importRow").clicked()
            compare(importSpy.count, 1)
            const version = find("aboutRow_version")
            verify(!version.hasAction)
            verify(!version.enabled)
        }

        function test_pressingTheSelectedTileKeepsTheChoice() {
            find("appearanceTile_light").clicked()
            compare(Theme.appearance, "light")
            find("appearanceTile_light").clicked()
            compare(Theme.appearance, "light")
            verify(find("appearanceTile_light").isSelected)
            verify(!find("appearanceTile_system").isSelected)
            find("appearanceTile_system").clicked()
            compare(Theme.appearance, "system")
        }

        function test_cloudSyncSectionShowsTheStatusOfSyncOff() {
            verify(!find("cloudSyncSection").visible, "only inside the signed-in block")
            settingsAccount.setPublished("signedIn", "", false, false, "")
            tryVerify(() => find("signedInBlock").visible)
            compare(find("accountEmail").text, "Signed in")
            compare(find("cloudSyncPill").text, "Off")
            compare(find("cloudSyncDetail").text,
                    "Sign in to sync your library across devices. Everything works on this device without an account.")
            compare(find("cloudSyncHeader").Accessible.name, "Cloud sync: Off. " + find("cloudSyncDetail").text)
            verify(!find("cloudSyncFigures").visible, "no last sync and nothing queued")
            verify(!find("syncConflictsButton").visible)
            compare(find("syncNowButton").text, "Sync Now")
            verify(find("syncNowButton").enabled)
            settingsAccount.setPublished("signedOut", "", false, false, "")
            tryVerify(() => !find("signedInBlock").visible)
        }

        function test_browserSignInButtonsAskTheSession() {
            const before = settingsAccount.isBusy
            verify(!before)
            find("signInWithGoogleButton").clicked()
            compare(settingsAccount.state, "signedOut")
            verify(find("signInConsentLine").text.indexOf("Terms of Use") >= 0)
        }
    }
}
