import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The entry popover over the harness's calendar (`popoverHarness`), opened below a stand-in chip:
// each test builds a library of its own.
Item {
    id: root
    width: 720
    height: 760

    Rectangle {
        id: chip
        objectName: "standInChip"
        x: 220
        y: 40
        width: 120
        height: 22
        color: "lightsteelblue"
    }

    Rectangle {
        id: lowChip
        objectName: "standInChipNearTheFoot"
        x: 220
        y: root.height - 60
        width: 120
        height: 22
        color: "lightsteelblue"
    }

    CalendarEntryPopover {
        id: popover
        calendar: popoverHarness.calendar
    }

    SignalSpy { id: editSpy; target: popover; signalName: "editScheduleRequested" }
    SignalSpy { id: closedSpy; target: popover; signalName: "closed" }

    TestCase {
        name: "CalendarPopovers"
        when: windowShown

        readonly property string failure: "The calendar change could not be saved. Please try again."
        readonly property string offSentence: " The plan is switched off, so nothing is being planned against the date."

        function init() {
            editSpy.clear()
            closedSpy.clear()
        }
        function cleanup() {
            popover.close()
            tryVerify(() => !popover.isOpen)
        }

        function show(scenario, name) {
            popoverHarness.build(scenario)
            return openEntry(name)
        }
        function openEntry(name) {
            verify(popover.open(popoverHarness.entryId(name), chip), "no entry " + name)
            tryVerify(() => popover.popup.opened)
            waitForRendering(popover.content)
            return popover.content
        }
        function child(name, parent) {
            const found = findChild(parent || popover.content, name)
            verify(found !== null, "no " + name)
            return found
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        // The content's rows that take space, top to bottom.
        function shownRows(content) {
            let rows = []
            for (let i = 0; i < content.children.length; ++i)
                if (content.children[i].visible)
                    rows.push(content.children[i])
            rows.sort((a, b) => a.y - b.y)
            return rows
        }

        function test_everyKindSharesTheFrameBelowItsChip_data() {
            return [
                { tag: "mark", scenario: "marks", name: "Essay", content: "personalEventPopoverContent", kind: "personal" },
                { tag: "exam", scenario: "exams", name: "Biology", content: "examPopoverContent", kind: "exam" },
                { tag: "sitting", scenario: "sittings", name: "Physics", content: "classOccurrencePopoverContent", kind: "classOccurrence" },
            ]
        }
        function test_everyKindSharesTheFrameBelowItsChip(data) {
            const content = show(data.scenario, data.name)
            compare(content.objectName, data.content)
            compare(popover.entryKind, data.kind)
            compare(popover.popup.width, 288)
            compare(popover.popup.padding, 16)
            compare(content.width, 256)
            const frame = popover.popup.contentItem.mapToItem(root, 0, 0)
            const anchor = chip.mapToItem(root, 0, 0)
            verify(frame.y > anchor.y + chip.height, "below the chip")
            // Twelve points between any two rows that are shown; a hidden row takes nothing.
            const rows = shownRows(content)
            verify(rows.length >= 6)
            for (let i = 1; i < rows.length; ++i)
                fuzzyCompare(rows[i].y - (rows[i - 1].y + rows[i - 1].height), 12, 0.5, "gap above row " + i)
            // Only a sitting can ask for its class.
            compare(findChild(content, "editScheduleButton") !== null, data.kind === "classOccurrence")
        }

        function test_aChipNearTheWindowsFootHasItsPopoverAboveIt() {
            popoverHarness.build("marks")
            verify(popover.open(popoverHarness.entryId("Essay"), lowChip))
            tryVerify(() => popover.popup.opened)
            waitForRendering(popover.content)
            const frame = popover.popup.background.mapToItem(root, 0, 0)
            const anchor = lowChip.mapToItem(root, 0, 0)
            verify(frame.y + popover.popup.height <= anchor.y, "above the chip, not over it")
            // Reopened for a chip with room below, it goes below again.
            popover.close()
            tryVerify(() => !popover.isOpen)
            openEntry("Essay")
            verify(popover.popup.background.mapToItem(root, 0, 0).y > chip.mapToItem(root, 0, 0).y + chip.height)
        }

        function test_anEntryTheCalendarHasNotLoadedOpensNothing() {
            popoverHarness.build("marks")
            verify(!popover.open("event:00000000-0000-0000-0000-000000000001", chip))
            verify(!popover.isOpen)
        }

        // Marks

        function test_aMarkOpensWithItsOwnValues() {
            const content = show("marks", "Viva")
            compare(child("popoverHeaderTitle").text, "Mark")
            compare(child("popoverHeaderSubtitle").text, "Deadline")
            compare(child("popoverHeaderDot").color, Theme.calendarColor["green"])
            compare(child("markTitleField").text, "Viva")
            compare(child("markDayField").isoDate, "2025-03-20")
            compare(child("formSwitch", child("setTimeToggle")).checked, true)
            compare(child("markTimeRow").visible, true)
            compare(child("kindPicker").currentText, "Deadline")
            compare(child("colorRow").selection, "green")
            compare(child("colorSwatch_green").isSelected, true)
        }

        function test_aMarkWithoutATimeOffersNineOClockAndSavesNoTime() {
            show("marks", "Essay")
            compare(child("popoverHeaderSubtitle").text, "Mark")
            compare(child("markTimeRow").visible, false)
            mouseClick(child("formSwitch", child("setTimeToggle")))
            compare(child("markTimeRow").visible, true)
            compare(popover.content.form.time, "09:00")
            mouseClick(child("formSwitch", child("setTimeToggle")))
            mouseClick(child("saveButton"))
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedMark("Essay").time, "")
            compare(popoverHarness.storedMark("Essay").isLinked, true, "the deck link is kept")
        }

        function test_aTimeTypedOnTheTwentyFourHourClockIsSaved() {
            show("marks", "Essay")
            mouseClick(child("formSwitch", child("setTimeToggle")))
            const input = child("timeFieldInput")
            compare(input.text, "09:00")
            input.forceActiveFocus()
            input.selectAll()
            for (const digit of "1745")
                keyClick(digit)
            compare(popover.content.form.time, "17:45")
            keyClick(Qt.Key_Return)
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedMark("Essay").time, "17:45")
        }

        function test_theKindAndColourShowInTheHeaderBeforeSaving() {
            const content = show("marks", "Essay")
            const picker = child("kindPicker")
            picker.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(picker.currentText, "Deadline")
            compare(child("popoverHeaderSubtitle").text, "Deadline")
            mouseClick(child("colorSwatch_red"))
            compare(child("popoverHeaderDot").color, Theme.calendarColor["red"])
            // Exactly one ringed swatch, and pressing it again keeps it.
            mouseClick(child("colorSwatch_red"))
            let ringed = []
            for (const token of child("colorRow").tokens)
                if (child("colorSwatch_" + token).isSelected)
                    ringed.push(token)
            compare(ringed, ["red"])
            compare(popoverHarness.storedMark("Essay").type, "general", "nothing saved yet")
        }

        function test_returnSavesATrimmedTitleAndCloses() {
            show("marks", "Essay")
            typeInto(child("markTitleField"), "  Lab report  ")
            keyClick(Qt.Key_Return)
            tryVerify(() => !popover.isOpen)
            compare(closedSpy.count, 1)
            compare(popoverHarness.storedMark("Essay").title, "Lab report")
        }

        function test_aBlankTitleCannotBeSaved() {
            show("marks", "Essay")
            typeInto(child("markTitleField"), "   ")
            compare(child("saveButton").enabled, false)
            const writes = popoverHarness.writes()
            keyClick(Qt.Key_Return)
            wait(50)
            verify(popover.isOpen)
            compare(popoverHarness.writes(), writes)
        }

        // The mark's Save closes only once the mark was stored: a title the calendar refuses keeps the
        // edit on screen (without a message, as nothing failed), and 80 characters go through.
        function test_aRefusedTitleStaysOnScreen() {
            show("marks", "Essay")
            const tooLong = "a".repeat(81)
            typeInto(child("markTitleField"), tooLong)
            mouseClick(child("saveButton"))
            wait(50)
            verify(popover.isOpen)
            compare(child("markTitleField").text, tooLong)
            compare(child("popoverError").visible, false)
            compare(popoverHarness.storedMark("Essay").title, "Essay")
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Return)
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedMark("Essay").title, "a".repeat(80))
        }

        // The contents are kept between openings: each opening starts again from the stored entry.
        function test_reopeningDropsAnUnsavedEdit() {
            show("marks", "Essay")
            typeInto(child("markTitleField"), "Changed")
            mouseClick(child("colorSwatch_red"))
            popover.close()
            tryVerify(() => !popover.isOpen)
            openEntry("Essay")
            compare(child("markTitleField").text, "Essay")
            compare(child("colorRow").selection, "blue")
            openEntry("Viva")
            compare(child("markTitleField").text, "Viva")
            compare(child("popoverHeaderSubtitle").text, "Deadline")
        }

        function test_deleteRemovesTheMarkAtOnce() {
            show("marks", "Viva")
            mouseClick(child("deleteButton"))
            tryVerify(() => !popover.isOpen)
            compare(Object.keys(popoverHarness.storedMark("Viva")).length, 0)
        }

        // A failing store keeps every popover open with the calendar's message above its buttons, and
        // nothing stored changes; the next success clears the message.
        function test_aFailingStoreKeepsThePopoverOpenWithTheMessage_data() {
            return [
                { tag: "mark save", scenario: "marks", name: "Essay", button: "saveButton" },
                { tag: "mark delete", scenario: "marks", name: "Essay", button: "deleteButton" },
                { tag: "exam save", scenario: "exams", name: "Latin", button: "saveButton" },
                { tag: "exam delete", scenario: "exams", name: "Latin", button: "deleteButton" },
                { tag: "sitting cancel", scenario: "sittings", name: "Physics", button: "cancelSittingButton" },
            ]
        }
        function test_aFailingStoreKeepsThePopoverOpenWithTheMessage(data) {
            show(data.scenario, data.name)
            const before = data.scenario === "marks" ? popoverHarness.storedMark(data.name)
                         : data.scenario === "exams" ? popoverHarness.storedPlan(data.name)
                         : popoverHarness.storedExceptionKinds()
            compare(child("popoverError").visible, false)
            popoverHarness.failWrites(true)
            mouseClick(child(data.button))
            wait(50)
            verify(popover.isOpen)
            const error = child("popoverError")
            compare(error.visible, true)
            compare(error.text, failure)
            verify(error.mapToItem(root, 0, 0).y < child("actionRow").mapToItem(root, 0, 0).y, "above the buttons")
            const after = data.scenario === "marks" ? popoverHarness.storedMark(data.name)
                        : data.scenario === "exams" ? popoverHarness.storedPlan(data.name)
                        : popoverHarness.storedExceptionKinds()
            compare(after, before)

            popoverHarness.failWrites(false)
            mouseClick(child(data.button))
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.calendar.persistenceErrorMessage, "")
        }

        // Exams

        function test_aFolderExamWithoutATitleGoesByTheFoldersName() {
            show("exams", "Biology")
            compare(child("popoverHeaderTitle").text, "Biology")
            compare(child("popoverHeaderSubtitle").text, "Exam \u00b7 Biology folder")
            compare(child("popoverHeaderDot").color, Theme.danger)
            const field = child("examNameField")
            compare(field.text, "")
            compare(field.placeholderText, "Biology")
            compare(field.ToolTip.text, "Leave empty to call the exam after its folder")
            compare(child("examNote").text, "This exam plans every deck in the folder together, including its subfolders.")
            compare(child("examDayField").isoDate, "2025-03-14")
        }

        function test_switchingThePlanOffHidesTheSteppersAndSavesTheLimitsOnce() {
            show("exams", "Latin")
            const note = "Moving the exam recalculates what to study each day. The time of day is kept."
            compare(child("examNote").text, note)
            compare(child("newCardsStepper").visible, true)
            mouseClick(child("formSwitch", child("planEnabledToggle")))
            compare(child("newCardsStepper").visible, false)
            compare(child("reviewsStepper").visible, false)
            compare(child("examNote").text, note + offSentence)
            const saves = popoverHarness.planSaves()
            keyClick(Qt.Key_Return)
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.planSaves(), saves + 1, "one save for the whole change")
            const plan = popoverHarness.storedPlan("Latin")
            compare(plan.isEnabled, false)
            compare(plan.newCardsPerDay, 12)
            compare(plan.reviewsPerDay, 150)
            compare(plan.title, "Orals")
        }

        function test_clearingTheNameAndMovingTheDaySaveTogether() {
            show("exams", "Latin")
            typeInto(child("examNameField"), "")
            popover.content.form.day = "2025-03-27"
            mouseClick(child("saveButton"))
            tryVerify(() => !popover.isOpen)
            const plan = popoverHarness.storedPlan("Latin")
            compare(plan.title, "")
            compare(plan.examDay, "2025-03-27")
        }

        // The day picker is a popup of its own above the popover: picking in it leaves the popover open.
        function test_aDayPickedInTheCalendarKeepsThePopoverOpen() {
            show("exams", "Latin")
            mouseClick(child("dateFieldButton", child("examDayField")))
            const day = findChild(popover.popup.Overlay.overlay, "day-2025-03-26")
            verify(day !== null)
            tryVerify(() => day.visible && day.width > 0)
            mouseClick(day)
            verify(popover.isOpen)
            compare(child("examDayField").isoDate, "2025-03-26")
            mouseClick(child("saveButton"))
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedPlan("Latin").examDay, "2025-03-26")
        }

        function test_theSteppersStopAtTheirEnds_data() {
            return [
                { tag: "new cards down", stepper: "newCardsStepper", button: "decreaseButton", presses: 5, value: "0" },
                { tag: "new cards up", stepper: "newCardsStepper", button: "increaseButton", presses: 40, value: "200" },
                { tag: "reviews down", stepper: "reviewsStepper", button: "decreaseButton", presses: 8, value: "1" },
                { tag: "reviews up", stepper: "reviewsStepper", button: "increaseButton", presses: 40, value: "999" },
            ]
        }
        function test_theSteppersStopAtTheirEnds(data) {
            show("exams", "Latin")
            const stepper = child(data.stepper)
            const button = child(data.button, stepper)
            for (let i = 0; i < data.presses && button.enabled; ++i)
                mouseClick(button)
            compare(button.enabled, false)
            compare(child("labeledValueValue", stepper).text, data.value)
            compare(popoverHarness.storedPlan("Latin").newCardsPerDay, 12, "nothing saved before Save")
        }

        function test_deletingAnExamActsWithoutConfirmation() {
            show("exams", "Biology")
            mouseClick(child("deleteButton"))
            tryVerify(() => !popover.isOpen)
            compare(Object.keys(popoverHarness.storedPlan("Biology")).length, 0)
        }

        // Class sittings

        function test_aBerlinClassShowsTheStartOnTheViewersClock() {
            show("sittings", "Physics")
            compare(child("popoverHeaderTitle").text, "Physics")
            compare(child("popoverHeaderSubtitle").text, "Class")
            compare(child("timeRange").text, "09:15\u201310:45")
            compare(child("timeZoneLine").text, "Europe/Berlin")
            compare(child("viewerTimeLine").visible, true)
            compare(child("viewerTimeLine").text, "03:15 your time")
            compare(child("movedNote").visible, false)
            compare(child("resetButton").visible, false)
            compare(child("cancelSittingButton").text, "Cancel this class")
            compare(child("thisWeekCaption").text, "This week only")
        }

        function test_aMovedSittingSaysSoAndCanBeReset() {
            popoverHarness.build("sittings")
            popoverHarness.calendar.select("2025-03-04")
            openEntry("moved")
            compare(child("popoverHeaderSubtitle").text, "Class \u00b7 moved")
            compare(child("movedNote").visible, true)
            compare(child("movedNote").text, "Moved from 2025-03-04. The rest of the series is unchanged.")
            compare(child("cancelSittingButton").text, "Cancel this class")
            const reset = child("resetButton")
            compare(reset.visible, true)
            compare(reset.text, "Reset")
            compare(reset.toolTip, "Put this sitting back where the series has it")
            mouseClick(reset)
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedExceptionKinds(), ["cancelled"], "only the cancellation is left")
        }

        function test_aCancelledSittingOffersOnlyRestore() {
            popoverHarness.build("sittings")
            popoverHarness.calendar.select("2025-03-11")
            openEntry("cancelled")
            compare(child("popoverHeaderSubtitle").text, "Cancelled this week")
            compare(child("restoreButton").text, "Restore")
            compare(findChild(popover.content, "cancelSittingButton"), null)
            compare(child("resetButton").visible, false)
            compare(child("dragHint").visible, true)
            compare(child("dragHint").text, "Drag the chip to another day to move just this sitting.")
            mouseClick(child("restoreButton"))
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedExceptionKinds(), ["rescheduled"])
        }

        function test_cancellingAMovedSittingLeavesOneCancellation() {
            popoverHarness.build("sittings")
            popoverHarness.calendar.select("2025-03-04")
            openEntry("moved")
            mouseClick(child("cancelSittingButton"))
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedExceptionKinds(), ["cancelled", "cancelled"])
        }

        function test_editScheduleClosesFirstAndNamesTheClass() {
            show("sittings", "Physics")
            const button = child("editScheduleButton")
            compare(button.text, "Edit Schedule\u2026")
            compare(button.toolTip, "Weekdays, term and time zone apply to every week")
            mouseClick(button)
            tryVerify(() => !popover.isOpen)
            compare(editSpy.count, 1)
            compare(editSpy.signalArguments[0][0], popoverHarness.physicsScheduleId())
            compare(editSpy.signalArguments[0][1], popoverHarness.entryId("Physics"))
        }

        function test_editScheduleOfADeletedClassStaysOpen() {
            show("sittings", "Physics")
            popoverHarness.deletePhysics()
            mouseClick(child("editScheduleButton"))
            wait(50)
            verify(popover.isOpen)
            compare(editSpy.count, 0)
        }

        // Keyboard and dismissal

        function test_tabWalksTheMarkAndEscapeCloses() {
            show("marks", "Essay")
            verify(child("markTitleField").activeFocus, "the title has the focus first")
            const order = ["dateFieldButton", "formSwitch", "kindPicker", "colorRow", "deleteButton", "saveButton"]
            for (const name of order) {
                keyClick(Qt.Key_Tab)
                const focused = popover.popup.contentItem.Window.activeFocusItem
                verify(focused !== null)
                compare(focused.objectName, name)
            }
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedMark("Essay").title, "Essay", "closing saves nothing")
        }

        function test_tabWalksTheExamSteppers() {
            show("exams", "Latin")
            verify(child("examNameField").activeFocus)
            const order = ["dateFieldButton", "formSwitch", "decreaseButton", "increaseButton", "decreaseButton",
                           "increaseButton", "deleteButton", "saveButton"]
            for (const name of order) {
                keyClick(Qt.Key_Tab)
                compare(popover.popup.contentItem.Window.activeFocusItem.objectName, name)
            }
        }

        function test_theColourRowFollowsTheArrowKeys() {
            show("marks", "Essay")
            const row = child("colorRow")
            row.forceActiveFocus()
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(row.selection, "orange")
            keyClick(Qt.Key_Left)
            compare(row.selection, "green")
        }

        function test_aPressOutsideClosesWithoutSaving() {
            show("marks", "Essay")
            typeInto(child("markTitleField"), "Changed")
            mouseClick(root, root.width - 10, root.height - 10)
            tryVerify(() => !popover.isOpen)
            compare(popoverHarness.storedMark("Essay").title, "Essay")
        }
    }
}
