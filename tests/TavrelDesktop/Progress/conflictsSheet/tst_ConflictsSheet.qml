import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1180
    height: 760

    Component {
        id: sheetComponent
        SyncConflictsSheet {}
    }

    TestCase {
        name: "ConflictsSheet"
        when: windowShown

        property var sheet: null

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
        // Delegates come with the next polish: waits for the item to exist.
        function child(item, name) {
            tryVerify(() => !!find(item, name), 1000, name)
            return find(item, name)
        }
        function present(scenario) {
            conflictsFixture.prepare(scenario)
            sheet = sheetComponent.createObject(host, { model: conflictsFixture.sheets.makeConflictsSheet(), isPresented: true })
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function body() { return sheet.contentItem }
        function alert() { return sheet.confirmation }
        function cleanup() {
            Theme.appearance = "light"
            if (sheet && sheet.visible) {
                sheet.isPresented = false
                tryVerify(() => !sheet || !sheet.visible)
            }
            sheet = null
        }

        function test_1_anEmptyStoreHasNothingToResolve() {
            present("empty")
            verify(child(body(), "sync_conflict_empty_state").visible)
            verify(!child(body(), "rejectedItemsSection").visible)
            verify(!child(body(), "conflictSplit").visible)
            compare(child(body(), "sheetTitle").text, "Sync attention")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet || !sheet.visible)
        }

        function test_2_rejectedItemsAloneShowNoSplitView() {
            present("issues")
            verify(!child(body(), "sync_conflict_empty_state").visible)
            verify(child(body(), "rejectedItemsSection").visible)
            verify(!child(body(), "conflictSplit").visible)
            const rows = child(body(), "rejectedItemsList")
            compare(rows.count, 2)
            const first = rows.itemAtIndex(0)
            compare(first.objectName, "sync_rejected_item_row")
            compare(first.children[0].text, "Card · payload too large")
        }

        function test_3_aLocalDeletionIsConfirmedBeforeItIsKept() {
            present("deletion")
            const list = child(body(), "sync_conflict_list")
            compare(list.count, 3)
            compare(sheet.model.selectedIndex(), 0)
            verify(!!sheet.model.detail)
            const pane = child(body(), "sync_conflict_detail")
            verify(child(child(pane, "sync_conflict_local_side"), "deletedLabel").visible)
            compare(child(pane, "detailTitle").text, "Biology")
            const keep = child(pane, "sync_conflict_keep_local_button")
            compare(keep.text, "Keep Deletion")
            compare(child(pane, "sync_conflict_save_copy_button").text, "Keep Both")
            verify(!child(body(), "selectAConflict").visible)

            // Escape answers the alert with Cancel: nothing happens.
            // The split view places its panes once it is polished.
            tryVerify(() => child(body(), "conflictDetailArea").x >= 240)
            mouseClick(keep)
            compare(sheet.model.pendingConfirmation, "keepLocal")
            const confirmation = alert()
            tryCompare(confirmation, "opened", true)
            compare(child(confirmation.contentItem, "alertTitle").text, "Are you sure?")
            compare(child(confirmation.contentItem, "alertButton0").text, "Keep Deletion")
            compare(child(confirmation.contentItem, "alertButton0").role, "destructive")
            keyClick(Qt.Key_Escape)
            tryCompare(confirmation, "visible", false)
            verify(sheet.visible)
            compare(sheet.model.pendingConfirmation, "")
            compare(conflictsFixture.remainingConflicts(), 3)

            // Return confirms: the row goes and the detail area asks for a selection.
            mouseClick(keep)
            tryCompare(confirmation, "opened", true)
            keyClick(Qt.Key_Return)
            tryCompare(list, "count", 2)
            compare(conflictsFixture.remainingConflicts(), 2)
            compare(conflictsFixture.refreshes, 1)
            tryCompare(child(body(), "selectAConflict"), "visible", true)
            compare(sheet.model.selectedIndex(), -1)
        }

        // Tab reaches the choices; Return presses the focused one and then confirms it.
        function test_3b_theKeyboardAloneResolvesAConflict() {
            present("deletion")
            const list = child(body(), "sync_conflict_list")
            tryVerify(() => child(body(), "conflictDetailArea").x >= 240)
            const keep = child(child(body(), "sync_conflict_detail"), "sync_conflict_keep_local_button")
            for (let i = 0; i < 6 && !keep.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(keep.activeFocus)
            keyClick(Qt.Key_Return)
            compare(sheet.model.pendingConfirmation, "keepLocal")
            tryCompare(alert(), "opened", true)
            keyClick(Qt.Key_Return)
            tryCompare(list, "count", 2)
            compare(conflictsFixture.remainingConflicts(), 2)
            verify(sheet.visible)
        }

        // The sheet confirms nothing: a focused Done answers Return and Enter as it does Space.
        function test_3c_returnOnAFocusedDoneClosesTheSheet_data() {
            return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }]
        }
        function test_3c_returnOnAFocusedDoneClosesTheSheet(data) {
            present("deletion")
            const done = child(body(), "cancelButton")
            compare(done.text, "Done")
            for (let i = 0; i < 6 && !done.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(done.activeFocus)
            keyClick(data.key)
            tryVerify(() => !sheet || !sheet.visible)
            compare(conflictsFixture.remainingConflicts(), 3)
        }

        // Tab goes from Done to the list, whose selected row shows the focus, and on to the choices.
        function test_3d_tabReachesTheListAndItsSelectedRowShowsIt() {
            present("deletion")
            tryVerify(() => child(body(), "conflictDetailArea").x >= 240)
            const list = child(body(), "sync_conflict_list")
            const marked = () => {
                const rows = []
                for (let i = 0; i < list.count; ++i) {
                    const row = list.itemAtIndex(i)
                    if (row && row.background.border.width > 0)
                        rows.push(i)
                }
                return rows
            }
            const done = child(body(), "cancelButton")
            for (let i = 0; i < 6 && !done.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(done.activeFocus)
            compare(marked(), [])
            keyClick(Qt.Key_Tab)
            verify(list.activeFocus)
            compare(marked(), [0])
            keyClick(Qt.Key_Down)
            compare(sheet.model.selectedIndex(), 1)
            tryCompare(child(body(), "detailTitle"), "text", "Chemistry")
            verify(list.activeFocus)
            compare(marked(), [1])
            keyClick(Qt.Key_Up)
            compare(sheet.model.selectedIndex(), 0)
            compare(marked(), [0])
            keyClick(Qt.Key_Tab)
            const keep = child(child(body(), "sync_conflict_detail"), "sync_conflict_keep_local_button")
            verify(keep.activeFocus)
            compare(marked(), [])
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(list.activeFocus)
            compare(marked(), [0])
        }

        // In dark, what lies between the list and the detail is drawn dark too, not the style's
        // light bar.
        function test_3e_theSplitHandleIsDarkInTheDarkAppearance() {
            Theme.appearance = "dark"
            present("deletion")
            const list = child(body(), "sync_conflict_list")
            const detail = child(body(), "conflictDetailArea")
            tryVerify(() => detail.x >= 240)
            waitForRendering(sheet.contentItem)
            const split = child(body(), "conflictSplit")
            verify(detail.x - (list.x + list.width) >= 1)
            const x = Math.floor((list.x + list.width + detail.x) / 2)
            // The sheet lies in the window's overlay: the window's grab, read where the gap lies.
            const image = grabImage(host)
            for (const y of [20, Math.floor(split.height / 2), split.height - 20]) {
                const at = split.mapToItem(host, x, y)
                const pixel = image.pixel(Math.floor(at.x), Math.floor(at.y))
                verify(pixel.hslLightness < 0.35, "the handle at " + y + " is " + pixel)
            }
        }

        function test_4_upAndDownMoveTheSelection() {
            present("deletion")
            compare(sheet.model.selectedIndex(), 0)
            keyClick(Qt.Key_Down)
            compare(sheet.model.selectedIndex(), 1)
            tryCompare(child(body(), "detailTitle"), "text", "Chemistry")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(sheet.model.selectedIndex(), 2)
            keyClick(Qt.Key_Up)
            compare(sheet.model.selectedIndex(), 1)
        }

        function test_5_aFailedResolutionKeepsTheConflictAndSaysSo() {
            present("deletion")
            mouseClick(child(body(), "conflictRow1"))
            compare(sheet.model.selectedIndex(), 1)
            conflictsFixture.failResolutions()
            const pane = child(body(), "sync_conflict_detail")
            const take = child(pane, "sync_conflict_take_server_button")
            compare(take.text, "Use the Cloud’s")
            mouseClick(take)
            const error = child(pane, "sync_conflict_error_message")
            tryCompare(error, "visible", true)
            compare(error.text, "This change couldn’t be resolved. Please try again.")
            compare(child(body(), "sync_conflict_list").count, 3)
            verify(take.enabled)
        }

        function test_6_unreadablePayloadsShowTheirJSON() {
            present("deletion")
            mouseClick(child(body(), "conflictRow2"))
            const pane = child(body(), "sync_conflict_detail")
            const local = child(child(pane, "sync_conflict_local_side"), "rawJSON")
            const remote = child(child(pane, "sync_conflict_remote_side"), "rawJSON")
            verify(local.visible)
            verify(local.text.indexOf("1") >= 0)
            verify(remote.visible)
            verify(remote.text.indexOf("\"front\": 7") >= 0)
        }
    }
}
