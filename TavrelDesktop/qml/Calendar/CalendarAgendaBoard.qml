import QtQuick
import Tavrel.Desktop

// The week and day boards: one card per visible day, in week mode as many side by side as fit at 260
// points or more (each at most 420), in day mode one card across the whole width.
Grid {
    id: board
    objectName: "agendaBoard"
    property Item screen: null
    property var days: null
    property bool isDayMode: false
    // {count, width}
    readonly property var layout: screen ? screen.actions.weekColumns(width, isDayMode) : ({ count: 1, width: width })

    columns: layout.count
    columnSpacing: 16
    rowSpacing: 16

    function focusDay(day) {
        for (let i = 0; i < columnRepeater.count; ++i) {
            const item = columnRepeater.itemAt(i)
            if (item && item.date === day) {
                item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    Repeater {
        id: columnRepeater
        model: board.days
        delegate: CalendarAgendaColumn {
            width: board.layout.width
            height: implicitHeight
            screen: board.screen
            // Up and Down go a row of cards; the day board's one card goes a week.
            rowStep: board.isDayMode ? 7 : board.layout.count
        }
    }
}
