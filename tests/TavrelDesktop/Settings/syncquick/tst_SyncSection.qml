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

    TestCase {
        name: "SyncSection"
        when: windowShown

        function find(name) {
            return findChild(panel, name)
        }

        function init() {
            syncScenario.reset()
            tryVerify(() => !syncScenario.isSyncing())
            tryVerify(() => find("signedInBlock").visible)
        }

        function test_needsAttentionCountsConflictsAndRejections() {
            const entry = find("syncConflictsButton")
            syncScenario.setCounts(0, 2, 1)
            verify(entry.visible)
            compare(entry.text, "Needs attention: 3")
            compare(find("cloudSyncPill").text, "Needs attention")
            compare(find("cloudSyncDetail").text,
                    "2 item(s) changed in two places. Nothing was overwritten — choose which version to keep.")
            syncScenario.setCounts(0, 0, 1)
            compare(entry.text, "Needs attention: 1")
            syncScenario.setCounts(0, 0, 0)
            verify(!entry.visible)
        }

        function test_syncNowIsOffWhileACycleRunsAndARestoreShowsItsProgress() {
            const button = find("syncNowButton")
            const row = find("syncBootstrapRow")
            syncScenario.setCounts(2, 0, 0)
            compare(find("cloudSyncPill").text, "Waiting to sync")
            verify(find("sendingFigure").visible, "two items to send")
            button.clicked()
            tryVerify(() => syncScenario.heldRequests() === 1)
            compare(button.text, "Syncing…")
            verify(!button.enabled, "off while the cycle runs")
            verify(!row.visible, "no restore row while pushing")

            syncScenario.reportRestored(35, -1)
            verify(row.visible, "a restore without a total")
            verify(find("syncBootstrapProgressIndeterminate").visible)
            verify(!find("syncBootstrapProgress").visible)
            verify(!find("syncBootstrapPercent").visible)
            compare(find("cloudSyncDetail").text, "Restoring your library from the cloud…")
            compare(row.Accessible.name, find("cloudSyncDetail").text)

            syncScenario.reportRestored(120, 500)
            verify(!find("syncBootstrapProgressIndeterminate").visible)
            verify(find("syncBootstrapProgress").visible)
            compare(find("syncBootstrapProgress").fraction, 0.24)
            compare(find("syncBootstrapPercent").text, "24%")
            compare(find("cloudSyncDetail").text, "Restoring your library from the cloud — 120 of 500.")
            compare(find("cloudSyncHeader").Accessible.name,
                    "Cloud sync: Syncing…. Restoring your library from the cloud — 120 of 500.")
            verify(find("syncBootstrapProgress").width <= 220)
            // Pages come faster than a glide ends: the fill stands where the figure says at once.
            const bar = find("syncBootstrapProgress")
            const fill = findChild(bar, "fill")
            tryVerify(() => bar.width > 100, 2000, "the row is laid out")
            for (const completed of [900, 2100, 3800]) {
                syncScenario.reportRestored(completed, 4050)
                fuzzyCompare(fill.width, bar.width * completed / 4050, 0.5)
            }
            compare(find("syncBootstrapPercent").text, "94%")
            compare(find("cloudSyncDetail").text, "Restoring your library from the cloud — 3800 of 4050.")

            syncScenario.refuseHeld()
            tryVerify(() => !syncScenario.isSyncing())
            compare(button.text, "Sync Now")
            verify(button.enabled)
            verify(!row.visible)
        }

        // Pictures of the block in both appearances, for a person to look at; only when asked for.
        function test_zPicturesInLightAndDark() {
            const directory = syncScenario.shotDirectory()
            if (directory === "")
                skip("no picture folder given")
            const appearance = Theme.appearance
            syncScenario.setCounts(3, 2, 1)
            syncScenario.setLastSynced(5)
            for (const mode of ["light", "dark"]) {
                Theme.appearance = mode
                wait(150)
                grabImage(root).save(directory + "/sync-attention-" + mode + ".png")
            }
            syncScenario.setCounts(2, 0, 0)
            find("syncNowButton").clicked()
            tryVerify(() => syncScenario.heldRequests() === 1)
            syncScenario.reportRestored(120, 500)
            for (const mode of ["light", "dark"]) {
                Theme.appearance = mode
                wait(150)
                grabImage(root).save(directory + "/sync-restoring-" + mode + ".png")
            }
            syncScenario.reportRestored(35, -1)
            Theme.appearance = "light"
            wait(600) // the spinner fades in
            grabImage(root).save(directory + "/sync-restoring-without-total-light.png")
            syncScenario.refuseHeld()
            tryVerify(() => !syncScenario.isSyncing())
            Theme.appearance = appearance
        }

        function test_tabReachesSyncNowAndReturnStartsOneManualCycle() {
            const button = find("syncNowButton")
            const before = syncScenario.manualRequests()
            syncScenario.setCounts(1, 0, 0)
            panel.forceActiveFocus()
            let presses = 0
            while (!button.activeFocus && presses < 80) {
                keyClick(Qt.Key_Tab)
                ++presses
            }
            verify(button.activeFocus, "Tab reaches Sync Now")
            keyClick(Qt.Key_Return)
            tryVerify(() => syncScenario.isSyncing())
            compare(syncScenario.manualRequests(), before + 1)
            tryVerify(() => syncScenario.heldRequests() === 1, 5000, "the cycle's push waits")
            verify(!button.enabled)
            compare(button.text, "Syncing…")
            syncScenario.refuseHeld()
            tryVerify(() => !syncScenario.isSyncing())
        }
    }
}
