import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The calendar screen over the harness's view models (`calendarHarness`): each test opens a library
// of its own.
Item {
    id: root
    width: 1200
    height: 1100

    Component {
        id: screenComponent
        CalendarScreen {
            width: root.width
            height: root.height
        }
    }

    Component { id: lonelyChipComponent; CalendarChip {} }

    TestCase {
        name: "CalendarScreen"
        when: windowShown

        property var screen: null

        function show(scenario, width) {
            calendarHarness.open(scenario)
            screen = createTemporaryObject(screenComponent, root, {
                calendar: calendarHarness.calendar, progress: calendarHarness.progress })
            verify(screen !== null)
            if (width)
                screen.width = width
            waitForRendering(screen)
            return screen
        }
        function child(name, parent) {
            const found = findChild(parent || screen, name)
            verify(found !== null, "no " + name)
            return found
        }
        function cell(day) { return child("dayCell_" + day) }
        function cells() {
            const grid = child("dayGrid")
            let found = []
            for (let i = 0; i < grid.children.length; ++i)
                if (grid.children[i].objectName.indexOf("dayCell_") === 0)
                    found.push(grid.children[i])
            return found
        }
        function chipsIn(item) {
            let found = []
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const c = node.children[i]
                    if (c.objectName.indexOf("chip_") === 0)
                        found.push(c)
                    else
                        walk(c)
                }
            }
            walk(item)
            return found
        }

        function test_march2026ShowsSixMondayRowsWithFebruaryDimmed() {
            show("march2026")
            compare(child("weekdayTitle_0").text, Qt.locale().standaloneDayName(1, Locale.ShortFormat).toUpperCase())
            const all = cells()
            compare(all.length, 42)
            compare(child("dayGrid").rowCount, 6)
            compare(all[0].objectName, "dayCell_2026-02-23")
            for (let day = 23; day <= 28; ++day)
                compare(cell("2026-02-" + day).opacity, 0.45)
            compare(cell("2026-03-01").opacity, 1)
            compare(child("periodTitle").text, calendarHarness.calendar.periodTitle)
        }

        function test_heatTurnsTheDayNumberWhiteAtTwenty() {
            show("march2026")
            const levels = { "2026-03-02": "low", "2026-03-03": "medium", "2026-03-04": "medium", "2026-03-05": "high" }
            for (const day in levels)
                compare(child("dayPlate", cell(day)).color, Theme.calendarActivityFill[levels[day]], day)
            compare(child("dayNumber", cell("2026-03-05")).color, Qt.color("white"))
            verify(child("dayNumber", cell("2026-03-04")).color !== Qt.color("white"))
            compare(child("dayReviewCount", cell("2026-03-05")).text, "20")
            compare(child("dayReviewCount", cell("2026-03-01")).visible, false)
            compare(child("streakRing", cell("2026-03-09")).visible, true)
            compare(child("streakRing", cell("2026-03-08")).visible, false)
        }

        function test_fourEntriesShowThreeChipsAndOneMore() {
            show("march2026")
            const day = cell("2026-03-12")
            compare(chipsIn(day).length, 3)
            compare(child("dayOverflow", day).text, "+1 more")
            compare(child("dayOverflow", cell("2026-03-11")).visible, false)
        }

        // A chip shows as much of its title as fits: one too narrow for the start time beside a few
        // letters leaves the time out (the tooltip keeps it), and a wide one shows both whole.
        function test_aNarrowChipGivesItsRoomToTheTitle() {
            const rows = [
                { width: 50, title: "Physiology lecture", lead: "09:00", showsLead: false, whole: false },
                { width: 50, title: "Lab", lead: "09:00", showsLead: false, whole: true },
                { width: 60, title: "Lab", lead: "", showsLead: true, whole: true },
                { width: 90, title: "Physiology lecture", lead: "09:00", showsLead: true, whole: false },
                { width: 240, title: "Physiology lecture", lead: "09:00", showsLead: true, whole: true },
            ]
            for (const row of rows) {
                const chip = createTemporaryObject(lonelyChipComponent, root, {
                    width: row.width, isCompact: true,
                    chip: { id: "event:1", title: row.title, leadTime: row.lead, symbolName: "bookmark.fill",
                            helpText: row.title + " · " + row.lead, colorToken: "blue" } })
                waitForRendering(chip)
                const name = row.width + " " + row.title + " " + row.lead
                const title = child("chipTitle", chip)
                const lead = row.lead !== "" ? child("chipLeadTime", chip) : child("chipSymbol", chip)
                compare(lead.visible, row.showsLead, name)
                compare(title.truncated, !row.whole, name)
                verify(title.width >= Math.min(title.implicitWidth, 30), name + ": the title has room")
                verify(title.x + title.width <= chip.width - 4, name)
                if (row.showsLead)
                    verify(title.x >= lead.x + lead.width + 5, name)
                compare(chip.helpText, row.title + " · " + row.lead)
            }
        }

        // At the default window the month grid's timed chips read a word of their title, not a letter.
        function test_monthChipsAtTheDefaultWidthReadTheirTitles() {
            show("march2026", 1180 - 244)
            for (const chip of chipsIn(cell("2026-03-12"))) {
                const title = child("chipTitle", chip)
                verify(title.width >= Math.min(title.implicitWidth, 30), chip.title + ": " + title.width)
            }
        }

        function test_theLegendCountsActiveDays() {
            show("empty")
            compare(child("activeDaysText").text, "0 active days")
            calendarHarness.addReviews("2026-03-03", 2)
            calendarHarness.calendar.reload()
            compare(child("activeDaysText").text, "1 active day")
        }

        function test_februaryTwentySevenHasFourRows() {
            show("empty")
            for (let n = 0; n < 11; ++n)
                calendarHarness.calendar.showNext()
            compare(calendarHarness.calendar.anchor.substring(0, 7), "2027-02")
            compare(cells().length, 28)
            compare(child("dayGrid").rowCount, 4)
            for (const each of cells())
                compare(each.opacity, 1)
        }

        function test_pagingKeepsTheCellsAndTheirChips() {
            show("march2026")
            const grid = child("dayGrid")
            let before = []
            for (let i = 0; i < grid.children.length; ++i)
                before.push(grid.children[i])
            const chipsBefore = chipsIn(cell("2026-03-12"))
            // April has five weeks: its last row's cells hide, and the grid is five rows high.
            calendarHarness.calendar.showNext()
            compare(cells().length, 35)
            compare(grid.rowCount, 5)
            tryCompare(grid, "height", 5 * cells()[0].height + 4 * grid.spacing)
            calendarHarness.calendar.showPrevious()
            compare(cells().length, 42)
            compare(grid.children.length, before.length)
            for (let i = 0; i < before.length; ++i)
                verify(grid.children[i] === before[i], "cell " + i + " made again")
            const chipsAfter = chipsIn(cell("2026-03-12"))
            compare(chipsAfter.length, 3)
            for (let i = 0; i < 3; ++i) {
                verify(chipsAfter[i] === chipsBefore[i], "chip " + i + " made again")
                compare(chipsAfter[i].chip.id, chipsBefore[i].chip.id)
            }
            compare(child("dayOverflow", cell("2026-03-12")).text, "+1 more")
        }

        function test_aHoveredChipShowsItsTooltip() {
            show("march2026")
            const chip = chipsIn(cell("2026-03-12"))[0]
            verify(chip.chip.helpText !== "")
            mouseMove(chip, chip.width / 2, chip.height / 2)
            tryCompare(chip.ToolTip.toolTip, "visible", true)
            compare(chip.ToolTip.toolTip.text, chip.chip.helpText)
            mouseMove(root, root.width - 2, root.height - 2)
            tryCompare(chip.ToolTip.toolTip, "visible", false)
        }

        function test_aClickOnADimmedAprilDayTurnsTheGrid() {
            show("empty")
            mouseClick(cell("2026-04-02"), 50, 30)
            compare(calendarHarness.calendar.selectedDay, "2026-04-02")
            tryCompare(cells()[0], "objectName", "dayCell_2026-03-30")
            compare(cell("2026-04-02").opacity, 1)
            compare(child("dayPlate", cell("2026-04-02")).border.width, 2)
        }

        function test_aDoubleClickSelectsTheDayAndAsksForAMark() {
            show("empty")
            calendarHarness.doubleClick(cell("2026-03-18"), 50, 60)
            compare(calendarHarness.calendar.selectedDay, "2026-03-18")
            compare(screen.sheetRequest, "new-mark:2026-03-18")
            // The mark sheet opens for that day; closing it empties the request.
            verify(screen.presentedSheet !== null)
            compare(screen.presentedSheet.objectName, "calendarMarkSheet")
            tryCompare(screen.presentedSheet, "opened", true)
            screen.presentedSheet.close()
            tryCompare(screen, "sheetRequest", "")
            compare(screen.presentedSheet, null)
        }

        function test_aChipTakesItsOwnClickAndEscapeClosesItsPopover() {
            show("march2026")
            const chip = chipsIn(cell("2026-03-12"))[0]
            mouseClick(chip)
            compare(calendarHarness.calendar.selectedDay, "2026-03-10", "the day under the chip is not selected")
            verify(screen.openEntryPresentation !== null)
            compare(screen.openEntryPresentation.source, "board")
            const popover = child("entryPopover")
            tryCompare(popover, "isOpen", true)
            compare(popover.entryId, chip.chip.id)
            // The same entry's chip in the day panel takes the popover over.
            calendarHarness.calendar.select("2026-03-12")
            const panelChip = chipsIn(child("dayPanel"))[0]
            waitForRendering(screen)
            mouseClick(panelChip)
            compare(screen.openEntryPresentation.source, "panel")
            compare(screen.openEntryPresentation.entryID, chip.chip.id)
            tryCompare(popover, "isOpen", true)
            keyClick(Qt.Key_Escape)
            tryCompare(popover, "isOpen", false)
            compare(screen.openEntryPresentation, null)
        }

        // Keyboard only: Tab goes from the add button on to the first chip with a ring; Return opens
        // its popover, Escape closes it, and the menu key shows the chip's menu. A click shows no ring.
        function test_tabReachesTheChipsWhichOpenFromTheKeyboard() {
            show("march2026")
            const chip = chipsIn(cell("2026-03-12"))[0]
            const ring = child("focusRing", chip)
            mouseClick(chip)
            verify(!ring.visible, "a click shows no ring")
            keyClick(Qt.Key_Escape)
            tryCompare(child("entryPopover"), "isOpen", false)

            // The Month/Week/Day segments show the same ring on their way.
            const segment = child("segment_week")
            verify(!segment.background.visible)
            segment.forceActiveFocus(Qt.TabFocusReason)
            verify(segment.background.visible)
            compare(segment.background.border.width, 2)

            // The grid's one stop, the selected day, comes first, then its chips.
            child("addButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            compare(screen.Window.activeFocusItem.objectName, "dayCell_2026-03-10")
            keyClick(Qt.Key_Tab)
            const first = screen.Window.activeFocusItem
            verify(first.objectName.indexOf("chip_board_") === 0, "the first chip follows: " + first.objectName)
            verify(child("focusRing", first).visible)
            chip.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const popover = child("entryPopover")
            tryCompare(popover, "isOpen", true)
            compare(popover.entryId, chip.chip.id)
            compare(screen.openEntryPresentation.source, "board")
            keyClick(Qt.Key_Escape)
            tryCompare(popover, "isOpen", false)

            chip.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Menu)
            const menu = child("chipMenu")
            tryCompare(menu, "opened", true)
            compare(menu.entryID, chip.chip.id)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "opened", false)
        }

        // Waits for the item of that name (a board's rows follow the view model a moment later).
        function laterChild(name) {
            tryVerify(() => findChild(screen, name) !== null, 2000, "no " + name)
            return findChild(screen, name)
        }
        function focusedName() {
            const item = screen.Window.activeFocusItem
            return item ? item.objectName : ""
        }
        // Keyboard only on the boards: Tab reaches the selected day with a ring, the arrows move the
        // selection (a row is a week on the grid) and the focus with it, also into the neighbouring
        // month or week, the menu key and Shift+F10 show the day menu, Return opens the day on the day
        // board and there asks for a new mark.
        function test_theArrowsMoveTheSelectedDayInEveryBoardAndReturnOpensIt() {
            show("march2026")
            compare(calendarHarness.calendar.selectedDay, "2026-03-10")
            child("addButton").forceActiveFocus(Qt.TabFocusReason)
            for (let i = 0; i < 12 && focusedName() !== "dayCell_2026-03-10"; ++i)
                keyClick(Qt.Key_Tab)
            compare(focusedName(), "dayCell_2026-03-10", "Tab reaches the selected day")
            verify(child("dayFocusRing", cell("2026-03-10")).visible)

            const steps = [[Qt.Key_Right, "2026-03-11"], [Qt.Key_Down, "2026-03-18"], [Qt.Key_Up, "2026-03-11"],
                           [Qt.Key_Up, "2026-03-04"], [Qt.Key_Left, "2026-03-03"], [Qt.Key_Up, "2026-02-24"],
                           [Qt.Key_Down, "2026-03-03"]]
            for (const [key, day] of steps) {
                keyClick(key)
                compare(calendarHarness.calendar.selectedDay, day)
                tryCompare(screen.Window, "activeFocusItem", laterChild("dayCell_" + day))
                verify(child("dayFocusRing", cell(day)).visible)
                verify(!cell(day).isDimmed, day + " turned the grid to its month")
            }

            keyClick(Qt.Key_Menu)
            const menu = child("dayMenu")
            tryCompare(menu, "opened", true)
            compare(menu.day, "2026-03-03")
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "opened", false)
            cell("2026-03-03").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "opened", false)

            cell("2026-03-03").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(calendarHarness.calendar.mode, "day")
            tryCompare(screen.Window, "activeFocusItem", laterChild("agendaColumn_2026-03-03"))
            verify(child("dayFocusRing", laterChild("agendaColumn_2026-03-03")).visible)
            keyClick(Qt.Key_Right)
            compare(calendarHarness.calendar.selectedDay, "2026-03-04")
            tryCompare(screen.Window, "activeFocusItem", laterChild("agendaColumn_2026-03-04"))
            keyClick(Qt.Key_Return)
            compare(screen.sheetRequest, "new-mark:2026-03-04")
            tryCompare(screen.presentedSheet, "opened", true)
            screen.presentedSheet.close()
            tryCompare(screen, "sheetRequest", "")

            // The week board turns to the week the selection moves into.
            calendarHarness.calendar.setMode("week")
            calendarHarness.calendar.select("2026-03-02")
            screen.focusSelectedDay()
            tryCompare(screen.Window, "activeFocusItem", laterChild("agendaColumn_2026-03-02"))
            verify(child("dayFocusRing", laterChild("agendaColumn_2026-03-02")).visible)
            keyClick(Qt.Key_Left)
            compare(calendarHarness.calendar.selectedDay, "2026-03-01")
            verify(calendarHarness.calendar.isInVisiblePeriod("2026-03-01"))
            tryCompare(screen.Window, "activeFocusItem", laterChild("agendaColumn_2026-03-01"))
            keyClick(Qt.Key_Right)
            compare(calendarHarness.calendar.selectedDay, "2026-03-02")
            tryCompare(screen.Window, "activeFocusItem", laterChild("agendaColumn_2026-03-02"))
        }

        function test_todayIsEnabledOnlyAwayFromToday() {
            show("empty")
            const today = child("todayButton")
            compare(today.enabled, false)
            mouseClick(child("nextButton"))
            compare(today.enabled, true)
            calendarHarness.calendar.select("2026-04-15")
            mouseClick(today)
            compare(today.enabled, false)
            compare(calendarHarness.calendar.selectedDay, "2026-03-10")
            compare(calendarHarness.calendar.mode, "month")
        }

        function test_theStreakPillShowsFrom960PointsWide() {
            show("march2026", 1000)
            compare(child("streakPill").visible, true)
            compare(child("streakPill").text, "2-day streak")
            screen.width = 959
            compare(child("streakPill").visible, false)
            screen.width = 700
            tryCompare(child("modeSwitcher"), "width", 150)
        }

        function test_tabReachesTheHeaderControlsAndSpaceActivatesThem() {
            show("empty")
            mouseClick(child("nextButton"))
            const previous = child("previousButton")
            previous.forceActiveFocus(Qt.TabFocusReason)
            const order = ["previousButton", "nextButton", "todayButton", "segment_month", "segment_week", "segment_day", "addButton"]
            for (let i = 1; i < order.length; ++i) {
                keyClick(Qt.Key_Tab)
                compare(child(order[i]).activeFocus, true, order[i])
            }
            // Back to Next, then Space moves the period.
            for (let i = 0; i < 5; ++i)
                keyClick(Qt.Key_Backtab)
            compare(child("nextButton").activeFocus, true)
            const anchor = calendarHarness.calendar.anchor
            keyClick(Qt.Key_Space)
            verify(calendarHarness.calendar.anchor !== anchor)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            compare(calendarHarness.calendar.isTodayInVisiblePeriod, true)
            child("segment_week").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(calendarHarness.calendar.mode, "week")
            child("addButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(child("addMenu"), "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(child("addMenu"), "opened", false)
        }

        function test_aSittingMovedAndMovedBack() {
            show("sitting2025")
            const actions = screen.actions
            const id = calendarHarness.sittingID
            compare(actions.drop(id, "2025-03-06"), true)
            compare(chipsIn(cell("2025-03-06")).some(c => c.chip.id === id), true)
            compare(actions.menuItems(id).map(item => item.isDivider ? "--" : item.label),
                    ["Cancel This Class", "Move Back to 2025-03-04", "--", "Edit Schedule…", "Delete Class"])
            const reads = calendarHarness.calendarReads()
            compare(actions.drop(id, "2025-03-06"), true)
            compare(calendarHarness.calendarReads(), reads, "a drop on its own day reloads nothing")
            compare(actions.drop(id, "2025-03-04"), true)
            compare(actions.menuItems(id).map(item => item.label).indexOf("Move Back to 2025-03-04"), -1)
        }

        function test_textFromOutsideChangesNothing() {
            show("sitting2025")
            const reads = calendarHarness.calendarReads()
            compare(screen.actions.acceptsDrop("Buy milk"), false)
            compare(screen.actions.drop("Buy milk", "2025-03-10"), false)
            compare(calendarHarness.calendarReads(), reads)
            compare(screen.actions.acceptsDrop(calendarHarness.markID), true)
        }

        function test_cancellingStrikesTheTitleThrough() {
            show("sitting2025")
            screen.actions.perform(calendarHarness.sittingID, "cancelClass")
            const chip = chipsIn(cell("2025-03-04")).find(c => c.chip.id === calendarHarness.sittingID)
            verify(chip !== undefined)
            compare(chip.opacity, 0.6)
            compare(child("chipTitle", chip).font.strikeout, true)
        }

        function test_theAddMenuOpensItsSheetsForTheSelectedDay() {
            show("empty")
            calendarHarness.calendar.select("2026-03-20")
            const cases = [["addMarkItem", "new-mark:2026-03-20", "calendarMarkSheet"],
                           ["addClassItem", "new-class:2026-03-20", "calendarClassSheet"],
                           ["addExamItem", "new-exam:2026-03-20", "calendarExamSheet"]]
            for (const [item, request, sheet] of cases) {
                mouseClick(child("addButton"))
                tryCompare(child("addMenu"), "opened", true)
                mouseClick(child(item))
                compare(screen.sheetRequest, request)
                compare(screen.presentedSheet.objectName, sheet)
                tryCompare(screen.presentedSheet, "opened", true)
                keyClick(Qt.Key_Escape)
                tryCompare(screen, "sheetRequest", "")
            }
        }

        function test_editScheduleAsksForTheClassSheet() {
            show("sitting2025")
            screen.actions.perform(calendarHarness.sittingID, "editSchedule")
            compare(screen.sheetRequest, "class:" + calendarHarness.sittingID.split(":")[1])
            compare(screen.presentedSheet.objectName, "calendarClassSheet")
            tryCompare(screen.presentedSheet, "opened", true)
            screen.presentedSheet.close()
            tryCompare(screen, "sheetRequest", "")
        }

        function test_aFailingStoreShowsTheBannerAndKeepsTheEntry() {
            show("sitting2025")
            compare(child("calendarErrorBanner").visible, false)
            calendarHarness.failWrites(true)
            screen.actions.perform(calendarHarness.markID, "deleteMark")
            compare(child("calendarErrorBanner").visible, true)
            compare(child("calendarErrorText").text, "The calendar change could not be saved. Please try again.")
            compare(chipsIn(cell("2025-03-06")).length, 1)
            calendarHarness.failWrites(false)
            screen.actions.perform(calendarHarness.markID, "deleteMark")
            compare(child("calendarErrorBanner").visible, false)
            compare(chipsIn(cell("2025-03-06")).length, 0)
        }

        function test_weekAndDayBoards() {
            show("march2026")
            mouseClick(child("segment_week"))
            compare(calendarHarness.calendar.mode, "week")
            const monday = child("agendaColumn_2026-03-09")
            compare(child("agendaTitle", child("agendaColumn_2026-03-10")).color, Theme.accent)
            compare(child("agendaEmpty", monday).visible, true)
            compare(chipsIn(child("agendaColumn_2026-03-12")).length, 4)
            calendarHarness.doubleClick(monday, 40, 40)
            compare(calendarHarness.calendar.selectedDay, "2026-03-09")
            compare(screen.sheetRequest, "new-mark:2026-03-09")
            tryCompare(screen.presentedSheet, "opened", true)
            screen.presentedSheet.close()
            tryCompare(screen, "sheetRequest", "")
            mouseClick(child("segment_day"))
            compare(child("agendaColumn_2026-03-09").width, child("boardFrame").width)
        }

        function test_theStreakCardsNounTakesTheCountsNumber() {
            for (const [scenario, value, unit] of [["empty", "0", "days"], ["oneDayStreak", "1", "day"],
                                                   ["march2026", "2", "days"]]) {
                show(scenario)
                tryCompare(child("streakValue"), "text", value)
                compare(child("streakUnit").text, unit, scenario)
            }
        }

        function test_theSidePanelFollowsTheSelectedDay() {
            show("march2026")
            compare(child("dayPanelTitle").text.indexOf("Today · "), 0)
            compare(chipsIn(child("dayPanel")).map(c => c.chip.title), ["Revise chapter 3"])
            compare(child("dayPanelEmpty").visible, false)
            compare(child("dayPanelReviews").visible, true)
            calendarHarness.calendar.select("2026-03-11")
            compare(child("dayPanelEmpty").visible, true)
            compare(child("dayPanelReviews").visible, false)
            compare(child("streakValue").text, "2")
            compare(child("streakUnit").text, "days")
            compare(child("figureValue", child("figure_weekReviews")).text, "7")
        }
    }
}
