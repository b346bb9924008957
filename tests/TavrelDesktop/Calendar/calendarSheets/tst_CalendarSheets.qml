import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The mark, exam and class sheets over the harness's calendar view model (`calendarSheets`), found
// by their items' object names and driven from the keyboard and the mouse.
Item {
    id: root
    width: 1180
    height: 760

    Component { id: markSheetComponent; CalendarMarkSheet {} }
    Component { id: examSheetComponent; CalendarExamSheet {} }
    Component { id: classSheetComponent; CalendarClassSheet {} }

    SignalSpy { id: closedSpy; signalName: "closed" }

    TestCase {
        name: "CalendarSheets"
        when: windowShown

        // `request` is the id, or a function giving it once the library is open.
        function show(component, scenario, request) {
            calendarSheets.open(scenario)
            const id = typeof request === "function" ? request() : request
            const sheet = createTemporaryObject(component, root, { calendar: calendarSheets.calendar, request: id })
            verify(sheet !== null)
            tryCompare(sheet, "opened", true)
            closedSpy.target = sheet
            closedSpy.clear()
            waitForRendering(sheet.contentItem)
            return sheet
        }
        function find(sheet, name) {
            const found = findChild(sheet.contentItem, name)
            verify(found, name)
            return found
        }
        function picker(sheet, rowName) {
            return find(sheet, rowName).picker
        }
        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i] === " " ? Qt.Key_Space : text[i])
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            typeText(text)
        }
        // The object names of the focused item and of the nearest named row holding it.
        function focusName(sheet) {
            let item = sheet.contentItem.Window.activeFocusItem
            let names = []
            while (item && item !== sheet.contentItem && names.length < 2) {
                if (item.objectName !== "" && item.objectName !== "sheetScroller" && item.objectName !== "sheetBody")
                    names.push(item.objectName)
                item = item.parent
            }
            return names.join("/")
        }
        function reveal(sheet, item) {
            wait(20)
            const flick = find(sheet, "sheetScroller").contentItem
            const top = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(top - 20, flick.contentHeight - flick.height))
            wait(20)
            return item
        }
        function cleanup() {
            Theme.appearance = "light"
        }

        // Mark sheet

        function test_markSheetForFourteenthMarchStartsAllDayBlueAndUnlinked() {
            const sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            compare(sheet.width, 440)
            compare(sheet.height, 480)
            compare(find(sheet, "sheetHeaderTitle").text, "New Mark")
            compare(find(sheet, "markDayField").isoDate, "2025-03-14")
            compare(findChild(find(sheet, "markDayField"), "dateFieldButton").text, "14 Mar 2025")
            compare(findChild(find(sheet, "markHasTimeToggle"), "formSwitch").checked, false)
            compare(find(sheet, "markTimeField").visible, false)
            compare(picker(sheet, "markKindPicker").displayText, "Mark")
            verify(find(sheet, "colorSwatch_blue").isSelected)
            compare(picker(sheet, "deckLinkPicker").displayText, "None")
            compare(picker(sheet, "folderLinkPicker").displayText, "None")
            compare(picker(sheet, "deckLinkPicker").count, 3, "None, Biology, Chemistry")
            const confirm = find(sheet, "sheetConfirmButton")
            compare(confirm.text, "Add Mark")
            compare(confirm.enabled, false)
            // The title field has the focus as the sheet opens.
            typeText("   ")
            compare(confirm.enabled, false)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            typeText("E")
            compare(confirm.enabled, true)
        }

        function test_markSheetSavesTheTrimmedDeadlineAllDayOnReturnAndCloses() {
            const sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            typeText("  Essay  ")
            const kind = picker(sheet, "markKindPicker")
            kind.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(kind.displayText, "Deadline")
            mouseClick(find(sheet, "colorSwatch_green"))
            verify(find(sheet, "colorSwatch_green").isSelected)
            // A time switched on and off again leaves the mark all day.
            const toggle = findChild(find(sheet, "markHasTimeToggle"), "formSwitch")
            mouseClick(toggle)
            verify(find(sheet, "markTimeField").visible)
            mouseClick(toggle)
            verify(!find(sheet, "markTimeField").visible)
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            const marks = calendarSheets.storedMarks()
            compare(marks.length, 1)
            compare(marks[0].title, "Essay")
            compare(marks[0].date, "2025-03-14")
            compare(marks[0].time, "")
            compare(marks[0].type, "deadline")
            compare(marks[0].colorToken, "green")
        }

        function test_markSheetTwelveThirtyIsTheLocalTimeOnThePickedDay() {
            const sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            typeText("Lab report")
            mouseClick(findChild(find(sheet, "markHasTimeToggle"), "formSwitch"))
            const time = findChild(find(sheet, "markTimeField"), "timeFieldInput")
            time.forceActiveFocus()
            time.selectAll()
            typeText("1230")
            compare(sheet.form.time, "12:30")
            mouseClick(find(sheet, "sheetConfirmButton"))
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedMarks()[0].date, "2025-03-14")
            compare(calendarSheets.storedMarks()[0].time, "12:30")
        }

        function test_markSheetEightyOneCharactersStayOpenWithoutAMessageAndEightySave() {
            const sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            const title = find(sheet, "markTitleRow").field
            typeInto(title, "a".repeat(81))
            compare(find(sheet, "sheetConfirmButton").enabled, true)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            compare(closedSpy.count, 0)
            compare(find(sheet, "sheetErrorMessage").visible, false)
            compare(calendarSheets.storedMarks().length, 0)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedMarks()[0].title.length, 80)
        }

        function test_markSheetEscapeAndCancelCloseWithoutSaving() {
            let sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            typeText("Essay")
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
            sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            typeText("Essay")
            mouseClick(find(sheet, "sheetCancelButton"))
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedMarks().length, 0)
        }

        function test_markSheetTabWalksTheFormInOrder() {
            const sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            typeText("Essay")
            let seen = [focusName(sheet)]
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focusName(sheet))
            }
            compare(seen, ["sheetTextField/markTitleRow", "dateFieldButton/markDayField",
                           "formSwitch/markHasTimeToggle", "sheetPicker/markKindPicker",
                           "colorSwatches/markColorRow", "sheetPicker/deckLinkPicker",
                           "sheetPicker/folderLinkPicker", "sheetCancelButton",
                           "sheetConfirmButton"])
            // Return on the form confirms, wherever the focus is.
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedMarks().length, 1)
        }

        function test_markSheetStoreFailureStaysOpenWithTheMessage() {
            const sheet = show(markSheetComponent, "library", "new-mark:2025-03-14")
            calendarSheets.failsWrites = true
            typeText("Essay")
            const error = find(sheet, "sheetErrorMessage")
            compare(error.visible, false)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            compare(error.visible, true)
            compare(find(sheet, "sheetErrorText").text, "The calendar change could not be saved. Please try again.")
            compare(find(sheet, "markTitleRow").field.text, "Essay")
            compare(calendarSheets.storedMarks().length, 0)
            calendarSheets.failsWrites = false
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedMarks().length, 1)
        }

        // Exam sheet

        function test_examSheetInAnEmptyLibraryShowsOnlyWhy() {
            const sheet = show(examSheetComponent, "empty", "new-exam:2026-03-20")
            compare(sheet.width, 440)
            compare(sheet.height, 360)
            compare(find(sheet, "examEmptyLibraryText").text, "Create a deck first — an exam belongs to what it is about.")
            verify(find(sheet, "examEmptyLibrarySection").visible)
            verify(!find(sheet, "examFormSection").visible)
            compare(find(sheet, "sheetConfirmButton").text, "Add Exam")
            compare(find(sheet, "sheetConfirmButton").enabled, false)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            mouseClick(find(sheet, "sheetCancelButton"))
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.planSaves(), 0)
        }

        function test_examSheetWarnsThatSavingMovesTheDecksExam() {
            const sheet = show(examSheetComponent, "library", "new-exam:2026-04-20")
            const covers = picker(sheet, "examCoversPicker")
            compare(covers.displayText, "Choose a deck or folder")
            compare(covers.count, 4, "the choice, Science (folder), Biology, Chemistry")
            compare(find(sheet, "examNameRow").field.placeholderText, "Optional")
            compare(find(sheet, "sheetConfirmButton").enabled, false)
            covers.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(covers.displayText, "Science (folder)")
            keyClick(Qt.Key_Down)
            compare(covers.displayText, "Biology")
            compare(find(sheet, "examNameRow").field.placeholderText, "Biology")
            compare(findChild(find(sheet, "examFormSection"), "formSectionFooter").text,
                    "This deck already has an exam on 14 March. Saving moves it — a deck has one exam, and its Study Plan keeps its current limits.")
            compare(find(sheet, "sheetConfirmButton").enabled, true)
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.calendar.examDateOf(calendarSheets.deckScope), "2026-04-20")
        }

        function test_examDayOffersTodayButNotYesterday() {
            const sheet = show(examSheetComponent, "library", "new-exam:2026-03-12")
            const field = find(sheet, "examDayField")
            compare(field.earliestIsoDate, calendarSheets.calendar.today)
            mouseClick(findChild(field, "dateFieldButton"))
            const grid = findChild(field, "dateFieldMonthGrid")
            tryVerify(() => findChild(grid, "day-2026-03-10") !== null)
            mouseClick(findChild(grid, "day-2026-03-09"))
            compare(sheet.form.day, "2026-03-12")
            mouseClick(findChild(grid, "day-2026-03-10"))
            compare(sheet.form.day, "2026-03-10")
        }

        function test_examSheetStoreFailureStaysOpenWithTheMessage() {
            const sheet = show(examSheetComponent, "library", "new-exam:2026-04-20")
            calendarSheets.failsWrites = true
            picker(sheet, "examCoversPicker").forceActiveFocus()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            verify(find(sheet, "sheetErrorMessage").visible)
            compare(find(sheet, "sheetErrorText").text, "The calendar change could not be saved. Please try again.")
            compare(calendarSheets.calendar.examDateOf(calendarSheets.deckScope), "2026-03-14")
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
        }

        function test_examSheetTabWalksTheForm() {
            const sheet = show(examSheetComponent, "library", "new-exam:2026-04-20")
            let seen = [focusName(sheet)]
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focusName(sheet))
            }
            compare(seen, ["sheetPicker/examCoversPicker", "sheetTextField/examNameRow", "dateFieldButton/examDayField",
                           "sheetCancelButton"])
        }

        // Class sheet

        function test_classSheetOnWednesdayThirdSeptember() {
            const sheet = show(classSheetComponent, "library", "new-class:2025-09-03")
            compare(sheet.width, 460)
            compare(sheet.height, 600)
            compare(find(sheet, "sheetHeaderTitle").text, "New Class")
            const days = find(sheet, "classWeekdays")
            let selected = []
            let labels = []
            for (let day = 1; day <= 7; ++day) {
                const button = findChild(days, "weekdayButton_" + day)
                labels.push(findChild(button, "weekdayLabel").text)
                if (button.isSelected)
                    selected.push(labels[labels.length - 1] + day)
            }
            compare(labels, ["M", "T", "W", "T", "F", "S", "S"])
            compare(selected, ["W3"])
            compare(findChild(find(sheet, "classStartField"), "timeFieldInput").text, "10:00")
            compare(findChild(find(sheet, "classEndField"), "timeFieldInput").text, "11:30")
            compare(find(sheet, "classFirstDayField").isoDate, "2025-09-03")
            compare(find(sheet, "classLastDayField").isoDate, "2026-01-03")
            const zones = find(sheet, "classTimeZonePicker")
            compare(zones.field.text, calendarSheets.deviceZone())
            compare(zones.choices[0], calendarSheets.deviceZone(), "the device zone first")
            verify(!find(sheet, "classDeleteSection").visible)
            const confirm = find(sheet, "sheetConfirmButton")
            compare(confirm.text, "Add Class")
            compare(confirm.enabled, false)
            typeText("Algebra")
            compare(confirm.enabled, true)
            const start = findChild(find(sheet, "classStartField"), "timeFieldInput")
            start.forceActiveFocus()
            start.selectAll()
            typeText("1130")
            compare(confirm.enabled, false)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            start.selectAll()
            typeText("1129")
            compare(confirm.enabled, true)
            // Another day, and Return stores the class.
            mouseClick(reveal(sheet, findChild(days, "weekdayButton_5")))
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            const stored = calendarSheets.storedClasses()
            compare(stored.length, 1)
            compare(stored[0].title, "Algebra")
            compare(stored[0].weekdays, [3, 5])
            compare(stored[0].startTime, "11:29")
            compare(stored[0].endTime, "11:30")
            compare(stored[0].endDate, "2026-01-03")
            compare(stored[0].timeZone, calendarSheets.deviceZone())
        }

        function test_classSheetFromThirtyFirstOctoberEndsOnTheLastOfFebruary() {
            const sheet = show(classSheetComponent, "library", "new-class:2025-10-31")
            compare(find(sheet, "classLastDayField").isoDate, "2026-02-28")
            compare(find(sheet, "classLastDayField").earliestIsoDate, "2025-10-31")
        }

        function test_classSheetEditingShowsSaveAndDeletesAtOnce() {
            const sheet = show(classSheetComponent, "class", () => "class:" + calendarSheets.classID)
            compare(find(sheet, "sheetHeaderTitle").text, "Class")
            compare(find(sheet, "sheetConfirmButton").text, "Save")
            compare(findChild(find(sheet, "classStartField"), "timeFieldInput").text, "09:00")
            compare(find(sheet, "classTimeZonePicker").field.text, "America/New_York")
            const remove = reveal(sheet, find(sheet, "classDeleteButton"))
            verify(find(sheet, "classDeleteSection").visible)
            mouseClick(remove)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedClasses().length, 0)
        }

        function test_classSheetTabWalksTheForm() {
            const sheet = show(classSheetComponent, "library", "new-class:2025-09-03")
            let seen = [focusName(sheet)]
            for (let i = 0; i < 14; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focusName(sheet))
            }
            compare(seen, ["sheetTextField/classTitleRow",
                           "weekdayButton_1/classWeekdays", "weekdayButton_2/classWeekdays",
                           "weekdayButton_3/classWeekdays", "weekdayButton_4/classWeekdays",
                           "weekdayButton_5/classWeekdays", "weekdayButton_6/classWeekdays",
                           "weekdayButton_7/classWeekdays",
                           "timeFieldInput/classStartField", "timeFieldInput/classEndField",
                           "zoneFieldInput/classTimeZonePicker", "dateFieldButton/classFirstDayField",
                           "dateFieldButton/classLastDayField", "colorSwatches/classColorRow",
                           "sheetPicker/deckLinkPicker"])
            // Space on a weekday toggles it.
            for (let i = 0; i < 12; ++i)
                keyClick(Qt.Key_Backtab)
            compare(focusName(sheet), "weekdayButton_2/classWeekdays")
            keyClick(Qt.Key_Space)
            compare(sheet.form.weekdays, [2, 3])
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedClasses().length, 0)
        }

        function test_aSelectedWeekdayKeepsReadableInkInBothAppearances() {
            const sheet = show(classSheetComponent, "library", "new-class:2025-09-03")
            const label = findChild(findChild(find(sheet, "classWeekdays"), "weekdayButton_3"), "weekdayLabel")
            const unselected = findChild(findChild(find(sheet, "classWeekdays"), "weekdayButton_4"), "weekdayLabel")
            Theme.appearance = "light"
            compare(label.color, Qt.color("#FFFFFF"))
            Theme.appearance = "dark"
            compare(label.color, Qt.color("#10262E"))
            compare(unselected.color, Qt.color("#F0EEE9"))
        }

        // Several hundred zones: typing filters them in the field itself (never in the title behind),
        // the arrows walk the list, the wheel scrolls it, Return takes a zone and Escape closes the
        // list before it closes the sheet.
        function test_classSheetZoneFieldFiltersAsTypedAndTakesTheHighlightedZone() {
            const sheet = show(classSheetComponent, "library", "new-class:2025-09-03")
            typeText("Algebra")
            const zones = find(sheet, "classTimeZonePicker")
            verify(zones.choices.length > 300)
            mouseClick(reveal(sheet, zones.field))
            tryCompare(zones, "isListOpen", true)
            compare(zones.matches.length, zones.choices.length)
            compare(zones.list.currentItem.modelData, calendarSheets.deviceZone())
            const list = zones.list
            waitForRendering(list)
            mouseWheel(list, list.width / 2, list.height / 2, 0, -480)
            tryVerify(() => list.contentY > 100, 2000, "the wheel scrolls the list")

            typeText("new york")
            compare(zones.field.text, "new york")
            compare(find(sheet, "classTitleRow").field.text, "Algebra")
            compare(zones.matches[0], "America/New_York")
            keyClick(Qt.Key_Return)
            compare(sheet.form.timeZoneIdentifier, "America/New_York")
            verify(!zones.isListOpen)
            verify(sheet.opened, "Return in the open list takes the zone, not the sheet")
            compare(zones.field.text, "America/New_York")

            // Arrows from the field's start, then Escape: the list closes, the zone stays.
            typeText("tokyo")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
            compare(zones.list.currentItem.modelData, "Asia/Tokyo")
            keyClick(Qt.Key_Escape)
            verify(!zones.isListOpen)
            verify(sheet.opened)
            compare(sheet.form.timeZoneIdentifier, "America/New_York")
            compare(zones.field.text, "America/New_York")
            // A text that finds nothing takes nothing.
            typeText("zzz")
            compare(zones.matches.length, 0)
            keyClick(Qt.Key_Return)
            compare(sheet.form.timeZoneIdentifier, "America/New_York")
            // Down on the closed field opens the whole list at the zone shown; Return takes the next.
            keyClick(Qt.Key_Down)
            verify(zones.isListOpen)
            compare(zones.list.currentItem.modelData, "America/New_York")
            keyClick(Qt.Key_Down)
            const next = zones.list.currentItem.modelData
            keyClick(Qt.Key_Return)
            compare(sheet.form.timeZoneIdentifier, next)
            // With the list closed Return confirms the sheet, which stores the zone taken.
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            compare(calendarSheets.storedClasses()[0].timeZone, next)
        }

        function test_classSheetStoreFailureStaysOpenWithTheMessage() {
            const sheet = show(classSheetComponent, "library", "new-class:2025-09-03")
            calendarSheets.failsWrites = true
            typeText("Algebra")
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            compare(find(sheet, "sheetErrorText").text, "The calendar change could not be saved. Please try again.")
            compare(calendarSheets.storedClasses().length, 0)
        }
    }
}
