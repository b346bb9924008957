import QtQuick
import QtQuick.Controls
import QtTest
import QtQuick.Window
import Tavrel.Desktop

// The shared widgets and the theme's bindings, offscreen: what each draws for its inputs, which
// clicks reach their actions, and that colours follow the appearance.
Item {
    id: top
    width: 800
    height: 600

    Rectangle {
        id: sidebarFill
        width: 10
        height: 10
        color: Theme.neutral.sidebar
    }
    WeekBars {
        id: bars
        x: 0
        y: 20
        width: 300
        height: 140
    }
    MasteryRing {
        id: ring
        x: 320
        y: 20
        width: 90
        height: 90
        caption: "correct"
    }
    GradientButton {
        id: gradientButton
        x: 420
        y: 20
        width: 240
        title: "Start"
        systemImage: "play.fill"
    }
    DesktopIconButton {
        id: iconButton
        x: 420
        y: 100
        size: 40
        systemImage: "plus"
        helpText: "Add"
    }
    SignalSpy {
        id: iconClicks
        target: iconButton
        signalName: "clicked"
    }
    StudyProgressBar {
        id: progress
        x: 0
        y: 180
        width: 200
        height: 10
        fraction: 0.6
    }
    CalendarModeSwitcher {
        id: switcher
        x: 0
        y: 200
        width: 300
    }
    SignalSpy {
        id: switcherChanges
        target: switcher
        signalName: "selectionChanged"
    }
    Rectangle {
        id: watchedField
        x: 400
        y: 300
        width: 200
        height: 40
        OutsideClickDismiss {
            id: outside
            anchors.fill: parent
        }
    }
    SignalSpy {
        id: outsideClicks
        target: outside
        signalName: "outsideClicked"
    }
    MouseArea {
        id: elsewhere
        x: 0
        y: 400
        width: 100
        height: 100
    }
    SignalSpy {
        id: elsewhereClicks
        target: elsewhere
        signalName: "clicked"
    }
    FormToggleRow {
        id: toggleRow
        x: 700
        y: 200
        width: 200
        text: "Typed Answer"
        checked: true
    }
    Rectangle {
        id: hoverControl
        x: 700
        y: 300
        width: 60
        height: 30
        HoverHighlight {
            id: controlHighlight
            style: "control"
        }
    }
    Rectangle {
        id: hoverSurface
        x: 700
        y: 400
        width: 60
        height: 60
        HoverHighlight {
            id: surfaceHighlight
            style: "surface"
            cornerRadius: 12
        }
    }
    Window {
        id: otherWindow
        width: 120
        height: 80
        visible: true
        Rectangle {
            id: otherWindowContent
            anchors.fill: parent
        }
    }
    StateAlert {
        id: alert
        title: "Delete “Biology”?"
        message: "It moves to the archive."
        buttons: [{ title: "Cancel", role: "cancel" }, { title: "Delete", role: "destructive" }, { title: "Keep", role: "default" }]
        onDismissed: isPresented = false
    }
    SignalSpy { id: alertButtons; target: alert; signalName: "buttonClicked" }
    StateSheet {
        id: sheet
        title: "New Folder"
        confirmTitle: "Create"
        width: 300
        height: 200
        onDismissed: isPresented = false
        CheckBox {
            id: sheetCheck
            objectName: "sheetCheck"
            focusPolicy: Qt.TabFocus
        }
    }
    SignalSpy { id: sheetCancels; target: sheet; signalName: "cancelled" }
    SignalSpy { id: sheetConfirms; target: sheet; signalName: "confirmed" }

    TestCase {
        name: "Widgets"
        when: windowShown

        function cleanup() {
            Theme.appearance = "light"
        }

        function test_colours_follow_the_appearance() {
            Theme.appearance = "light"
            compare(sidebarFill.color, Theme.hexColor("#F3F1EB"))
            Theme.appearance = "dark"
            verify(Theme.isDark)
            compare(sidebarFill.color, Theme.hexColor("#1C252C"))
            compare(Theme.deckAccentColor["warm"], Theme.hexColor("#FFA032"))
            Theme.appearance = "light"
            compare(Theme.deckAccentColor["warm"], Theme.hexColor("#F8C92E"))
            compare(Theme.accentGradient.start, Theme.hexColor("#0389F6"))
        }

        function barsOf(chart) {
            const heights = []
            for (let i = 0; i < chart.values.length; ++i) {
                const column = findChild(chart, "column" + i)
                const highlighted = findChild(column, "bar")
                heights.push(highlighted.visible ? highlighted.height : findChild(column, "gradientBar").height)
            }
            return heights
        }

        function test_week_bars_scale_to_the_largest_value() {
            bars.values = [3, 6]
            bars.labels = ["Mo", "Tu"]
            waitForRendering(bars)
            const area = findChild(findChild(bars, "column1"), "gradientBar").parent
            const heights = barsOf(bars)
            fuzzyCompare(heights[1], area.height, 0.01)
            fuzzyCompare(heights[0], area.height / 2, 0.01)

            bars.values = [0, 0, 0]
            compare(barsOf(bars), [6, 6, 6])
            // Missing labels are empty; the highlighted bar takes the warning colour.
            compare(findChild(findChild(bars, "column2"), "label").text, "")
            bars.highlightedIndex = 1
            const column = findChild(bars, "column1")
            verify(findChild(column, "bar").visible)
            compare(findChild(column, "bar").color, Theme.warning)
            compare(findChild(column, "label").color, Theme.textPrimary)
            bars.highlightedIndex = 7
            for (let i = 0; i < 3; ++i)
                verify(!findChild(findChild(bars, "column" + i), "bar").visible)
            bars.highlightedIndex = -1
            // A value of 0 is written as 0 when values show.
            bars.showsValues = true
            compare(findChild(findChild(bars, "column0"), "value").text, "0")
            bars.values = []
            compare(findChild(bars, "column0"), null)
        }

        function test_mastery_ring_data() {
            return [
                { tag: "empty", fraction: 0, text: "0%", arc: 0.02 },
                { tag: "an eighth", fraction: 0.125, text: "13%", arc: 0.125 },
                { tag: "negative", fraction: -0.125, text: "-13%", arc: 0.02 },
                { tag: "over", fraction: 1.2, text: "120%", arc: 1 },
            ]
        }
        function test_mastery_ring(data) {
            ring.fraction = data.fraction
            compare(findChild(ring, "percentage").text, data.text)
            fuzzyCompare(ring.arcFraction, data.arc, 1e-9)
        }

        function test_gradient_button_count() {
            gradientButton.count = undefined
            verify(!findChild(gradientButton, "count").visible)
            gradientButton.count = 0
            verify(findChild(gradientButton, "count").visible)
            compare(findChild(gradientButton, "count").text, "· 0")
        }

        // The keyboard's ring stands outside the track, so it shows on a checked (filled) switch too.
        function test_switch_shows_the_keyboard_ring_checked_or_not_data() {
            return [{ tag: "checked", checked: true }, { tag: "unchecked", checked: false }]
        }
        function test_switch_shows_the_keyboard_ring_checked_or_not(data) {
            toggleRow.checked = data.checked
            const control = findChild(toggleRow, "formSwitch")
            const ring = findChild(control, "focusRing")
            elsewhere.forceActiveFocus()
            verify(!ring.visible, "no ring without the keyboard")
            control.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible, "a ring with the keyboard")
            verify(ring.width > control.indicator.width, "outside the track")
            elsewhere.forceActiveFocus()
            verify(!ring.visible, "gone with the keyboard")
        }

        function test_icon_button_takes_clicks_in_its_circle_only() {
            iconClicks.clear()
            mouseClick(iconButton, 2, 2)
            compare(iconClicks.count, 0)
            mouseClick(iconButton, 20, 20)
            compare(iconClicks.count, 1)
        }

        function test_progress_bar_percent_data() {
            return [
                { tag: "below", fraction: -0.2, percent: 0, width: 0 },
                { tag: "above", fraction: 1.3, percent: 100, width: 200 },
                { tag: "an eighth", fraction: 0.125, percent: 13, width: 25 },
                { tag: "tiny", fraction: 0.004, percent: 0, width: 0.8 },
            ]
        }
        function test_progress_bar_percent(data) {
            progress.fraction = data.fraction
            compare(progress.percent, data.percent)
            tryCompare(findChild(progress, "fill"), "width", data.width)
        }

        function test_progress_bar_counts_only_advances() {
            progress.fraction = 0.4
            const before = progress.advances
            progress.fraction = 0.5
            compare(progress.advances, before + 1)
            progress.fraction = 0.4
            compare(progress.advances, before + 1)
            progress.reduceMotion = true
            progress.fraction = 0.9
            compare(progress.advances, before + 2)
            progress.reduceMotion = false
        }

        function test_calendar_switcher_writes_only_a_new_choice() {
            switcher.selection = "month"
            switcherChanges.clear()
            mouseClick(findChild(switcher, "segment_week"))
            compare(switcher.selection, "week")
            compare(switcherChanges.count, 1)
            mouseClick(findChild(switcher, "segment_week"))
            compare(switcherChanges.count, 1)
        }

        function test_outside_clicks_reach_their_target_too() {
            outside.isActive = true
            outsideClicks.clear()
            elsewhereClicks.clear()
            mouseClick(watchedField, 10, 10)
            compare(outsideClicks.count, 0)
            mouseClick(elsewhere, 10, 10)
            compare(outsideClicks.count, 1)
            compare(elsewhereClicks.count, 1)
            mouseClick(elsewhere, 10, 10, Qt.MiddleButton)
            compare(outsideClicks.count, 1)
            // A click in another window of the application counts as outside.
            mouseClick(otherWindowContent, 10, 10)
            compare(outsideClicks.count, 2)
            outside.isActive = false
            mouseClick(elsewhere, 10, 10)
            compare(outsideClicks.count, 2)
        }

        function test_hover_enlarges_controls_and_lifts_surfaces() {
            mouseMove(hoverControl, 30, 15)
            tryCompare(controlHighlight, "isHovering", true)
            tryCompare(hoverControl, "scale", 1.035)
            compare(findChild(controlHighlight, "hoverPlate").color.a, 0)
            mouseMove(hoverSurface, 30, 30)
            tryCompare(hoverControl, "scale", 1)
            tryCompare(surfaceHighlight, "surfaceLift", 0.9)
            compare(hoverSurface.scale, 1)
            fuzzyCompare(findChild(surfaceHighlight, "hoverPlate").color.a, 0.05, 0.004)
            mouseMove(top, 5, 590)
            tryCompare(surfaceHighlight, "surfaceLift", 0)
        }

        function test_state_alert_keys_press_their_buttons() {
            alertButtons.clear()
            alert.isPresented = true
            tryCompare(alert, "opened", true)
            compare(findChild(alert.contentItem, "alertTitle").text, "Delete “Biology”?")
            keyClick(Qt.Key_Escape)
            compare(alertButtons.count, 1)
            compare(alertButtons.signalArguments[0][0], 0)
            tryCompare(alert, "visible", false)
            compare(alert.isPresented, false)

            alert.isPresented = true
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Return)
            compare(alertButtons.signalArguments[1][0], 2)
            tryCompare(alert, "visible", false)

            alert.isPresented = true
            tryCompare(alert, "opened", true)
            mouseClick(findChild(alert.contentItem, "alertButton1"))
            compare(alertButtons.signalArguments[2][0], 1)
            tryCompare(alert, "isPresented", false)
        }

        // Return on a button the keyboard focused presses that one, never the destructive default.
        function test_state_alert_return_presses_the_focused_button_data() {
            return [
                { tag: "Return on Cancel", focused: "alertButton0", key: Qt.Key_Return, pressed: 0 },
                { tag: "Enter on Cancel", focused: "alertButton0", key: Qt.Key_Enter, pressed: 0 },
                { tag: "Return on Delete", focused: "alertButton1", key: Qt.Key_Return, pressed: 1 },
                { tag: "Return after a click-focus on Cancel", focused: "alertButton0", reason: Qt.MouseFocusReason, key: Qt.Key_Return, pressed: 2 }
            ]
        }
        function test_state_alert_return_presses_the_focused_button(data) {
            alertButtons.clear()
            alert.isPresented = true
            tryCompare(alert, "opened", true)
            const focused = findChild(alert.contentItem, data.focused)
            findChild(alert.contentItem, "alertButton2").forceActiveFocus()
            focused.forceActiveFocus(data.reason === undefined ? Qt.TabFocusReason : data.reason)
            verify(focused.activeFocus)
            keyClick(data.key)
            compare(alertButtons.count, 1)
            compare(alertButtons.signalArguments[0][0], data.pressed)
            tryCompare(alert, "isPresented", false)
        }

        function test_state_sheet_keys() {
            sheetCancels.clear()
            sheetConfirms.clear()
            sheet.confirmEnabled = false
            sheet.isPresented = true
            tryCompare(sheet, "opened", true)
            compare(findChild(sheet.contentItem, "sheetTitle").text, "New Folder")
            keyClick(Qt.Key_Return)
            compare(sheetConfirms.count, 0)
            sheet.confirmEnabled = true
            keyClick(Qt.Key_Return)
            compare(sheetConfirms.count, 1)
            keyClick(Qt.Key_Escape)
            compare(sheetCancels.count, 1)
            tryCompare(sheet, "visible", false)
            compare(sheet.isPresented, false)
        }

        // A focused button answers Return and Enter as it does Space; only elsewhere do they confirm.
        function test_state_sheet_return_presses_the_focused_button_data() {
            return [
                { tag: "Return on Cancel", focused: "cancelButton", key: Qt.Key_Return, cancels: 1, confirms: 0, checked: false },
                { tag: "Enter on Cancel", focused: "cancelButton", key: Qt.Key_Enter, cancels: 1, confirms: 0, checked: false },
                { tag: "Return on the confirming button", focused: "confirmButton", key: Qt.Key_Return, cancels: 0, confirms: 1, checked: false },
                { tag: "Return on a check box", focused: "sheetCheck", key: Qt.Key_Return, cancels: 0, confirms: 0, checked: true },
                // A button the mouse focused shows no ring: Return confirms.
                { tag: "Return after a click on Cancel", focused: "cancelButton", reason: Qt.MouseFocusReason, key: Qt.Key_Return, cancels: 0, confirms: 1, checked: false }
            ]
        }
        function test_state_sheet_return_presses_the_focused_button(data) {
            sheetCancels.clear()
            sheetConfirms.clear()
            sheetCheck.checked = false
            sheet.confirmEnabled = true
            sheet.isPresented = true
            tryCompare(sheet, "opened", true)
            const focused = findChild(sheet.contentItem, data.focused)
            // From another control, so that the reason is this one, not the focus the sheet restored.
            const other = focused === sheetCheck ? findChild(sheet.contentItem, "confirmButton") : sheetCheck
            other.forceActiveFocus()
            focused.forceActiveFocus(data.reason === undefined ? Qt.TabFocusReason : data.reason)
            verify(focused.activeFocus)
            keyClick(data.key)
            compare(sheetCancels.count, data.cancels)
            compare(sheetConfirms.count, data.confirms)
            compare(sheetCheck.checked, data.checked)
            sheet.isPresented = false
            tryCompare(sheet, "visible", false)
        }
    }
}
