import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The calendar section: the header band, the failure banner while a change could not be saved, then
// the month grid or the week or day cards beside the side column. The screen holds the two pieces of
// state every board, chip and popover goes through: which chip's popover is open (one for the whole
// screen) and which editor sheet is asked for.
Item {
    id: screenRoot
    objectName: "calendarScreen"
    property var calendar: null
    property var progress: null
    // {entryID, source ("board" or "panel")}, or null: the chip whose popover is open.
    property var openEntryPresentation: null
    // The open sheet's identity ("new-mark:<day>", "new-class:<day>", "new-exam:<day>",
    // "class:<UPPER-CASE-ID>"), or empty.
    property string sheetRequest: ""
    // When set, what every sheet request presents instead of the mark, class and exam sheets.
    property Component sheetContent: null
    readonly property alias actions: screenActions
    readonly property alias days: dayRows

    signal sheetRequested(string sheetID)

    function requestSheet(sheetID) {
        sheetRequest = sheetID
        sheetRequested(sheetID)
    }
    function closeSheet() {
        sheetRequest = ""
    }
    // `entry`: the chip record; `anchorItem`: the clicked chip. Another chip's popover closes first;
    // a click on the chip whose popover is open changes nothing.
    function openEntry(entry, source, anchorItem) {
        if (openEntryPresentation && openEntryPresentation.entryID === entry.id && openEntryPresentation.source === source)
            return
        if (entryPopover.open(entry.id, anchorItem))
            openEntryPresentation = { entryID: entry.id, source: source }
    }
    function closeEntry() {
        entryPopover.close()
    }
    // One chip menu and one day menu for the whole screen, built when they open.
    function openChipMenu(entryID, anchorItem) {
        chipMenu.popupFor(entryID, anchorItem)
    }
    // At the pointer, or below `anchorItem` when the keyboard asked.
    function openDayMenu(day, anchorItem) {
        dayMenu.day = day
        if (anchorItem)
            dayMenu.popup(anchorItem, 0, Math.min(anchorItem.height, 40))
        else
            dayMenu.popup()
    }
    // The keys of a day on either board, the focused one being the selected day: the arrows move the
    // selection (Up and Down by `rowStep` days, the board's row) and the focus goes with it, Return
    // opens the day on the day board (there it asks for a new mark, as a double click does), the menu
    // key or Shift+F10 shows the day menu. Answers whether the key was taken.
    function handleDayKey(event, day, dayItem, rowStep) {
        if (!calendar)
            return false
        let step = 0
        if (event.key === Qt.Key_Left)
            step = -1
        else if (event.key === Qt.Key_Right)
            step = 1
        else if (event.key === Qt.Key_Up)
            step = -rowStep
        else if (event.key === Qt.Key_Down)
            step = rowStep
        if (step !== 0 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
            if (calendar.selectedDay !== day)
                calendar.select(day)
            screenActions.moveSelection(step)
            Qt.callLater(focusSelectedDay)
            return true
        }
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            calendar.select(day)
            if (calendar.mode === "day") {
                requestSheet(screenActions.newSheetID("mark", day))
            } else {
                calendar.setMode("day")
                Qt.callLater(focusSelectedDay)
            }
            return true
        }
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            openDayMenu(day, dayItem)
            return true
        }
        return false
    }
    function focusSelectedDay() {
        if (board.item && calendar)
            board.item.focusDay(calendar.selectedDay)
    }

    CalendarChipMenu {
        id: chipMenu
        actions: screenActions
    }
    CalendarDayMenu {
        id: dayMenu
        onCreateMark: day => screenRoot.requestSheet(screenActions.newSheetID("mark", day))
        onCreateClass: day => screenRoot.requestSheet(screenActions.newSheetID("class", day))
        onCreateExam: day => screenRoot.requestSheet(screenActions.newSheetID("exam", day))
    }

    CalendarScreenActions {
        id: screenActions
        calendar: screenRoot.calendar
        onSheetRequested: sheetID => screenRoot.requestSheet(sheetID)
    }
    CalendarDayListModel {
        id: dayRows
        calendar: screenRoot.calendar
        // Six weeks of month cells at all times: paging to a month of another length makes none.
        monthRowCount: 6 * 7
    }

    CalendarHeader {
        id: header
        width: parent.width
        height: 74
        screen: screenRoot
    }
    CalendarErrorBanner {
        id: banner
        anchors.top: header.bottom
        width: parent.width
        message: screenRoot.calendar ? screenRoot.calendar.persistenceErrorMessage : ""
    }
    FocusFollower { flickable: scroll.contentItem }
    ScrollView {
        id: scroll
        objectName: "calendarScroll"
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: availableWidth
        contentHeight: body.height + 56
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Item {
            id: body
            x: 28
            y: 28
            width: scroll.availableWidth - 56
            height: Math.max(boardFrame.height, sideColumn.implicitHeight)

            Item {
                id: boardFrame
                objectName: "boardFrame"
                width: body.width - 22 - sideColumn.width
                height: board.item ? board.item.height + (screenRoot.isMonth ? 40 : 0) : 0

                CardSurfaceBackground {
                    visible: screenRoot.isMonth
                    anchors.fill: parent
                }
                Loader {
                    id: board
                    x: screenRoot.isMonth ? 20 : 0
                    y: screenRoot.isMonth ? 20 : 0
                    width: boardFrame.width - (screenRoot.isMonth ? 40 : 0)
                    sourceComponent: screenRoot.isMonth ? monthBoard : agendaBoard
                }
            }
            CalendarSideColumn {
                id: sideColumn
                anchors.right: parent.right
                screen: screenRoot
            }
        }
    }
    readonly property bool isMonth: !calendar || calendar.mode === "month"

    Component {
        id: monthBoard
        CalendarMonthBoard {
            screen: screenRoot
            days: dayRows
        }
    }
    Component {
        id: agendaBoard
        CalendarAgendaBoard {
            screen: screenRoot
            days: dayRows
            isDayMode: !!screenRoot.calendar && screenRoot.calendar.mode === "day"
        }
    }

    // The entry popover: at most one on the screen, below the chip that opened it. Escape or a click
    // outside closes it and clears the open entry; "Edit Schedule…" in a sitting's popover asks for
    // the class sheet once the popover has gone.
    CalendarEntryPopover {
        id: entryPopover
        objectName: "entryPopover"
        calendar: screenRoot.calendar
        // A popover closed to open another chip's is open again by the time this arrives.
        onClosed: {
            if (!isOpen)
                screenRoot.openEntryPresentation = null
        }
        onEditScheduleRequested: (scheduleId, entryId) => screenRoot.requestSheet("class:" + scheduleId)
    }

    // The editor sheet of the request: the mark, class or exam sheet, made for it and gone once it
    // closes, which empties the request.
    property var presentedSheet: null
    onSheetRequestChanged: presentSheet()
    function sheetComponentFor(request) {
        if (request.startsWith("new-mark:"))
            return markSheetComponent
        if (request.startsWith("new-class:") || request.startsWith("class:"))
            return classSheetComponent
        if (request.startsWith("new-exam:"))
            return examSheetComponent
        return null
    }
    function presentSheet() {
        if (presentedSheet && presentedSheet.request === sheetRequest)
            return
        const component = sheetRequest === "" ? null : (sheetContent || sheetComponentFor(sheetRequest))
        if (!component)
            return
        const sheet = component.createObject(screenRoot, { calendar: screenRoot.calendar, request: sheetRequest })
        if (!sheet)
            return
        presentedSheet = sheet
        sheet.closed.connect(() => {
            if (screenRoot.presentedSheet === sheet)
                screenRoot.presentedSheet = null
            if (screenRoot.sheetRequest === sheet.request)
                screenRoot.sheetRequest = ""
            sheet.destroy()
        })
    }
    Component { id: markSheetComponent; CalendarMarkSheet {} }
    Component { id: classSheetComponent; CalendarClassSheet {} }
    Component { id: examSheetComponent; CalendarExamSheet {} }
}
