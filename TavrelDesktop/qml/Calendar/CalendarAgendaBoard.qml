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

    Repeater {
        model: board.days
        delegate: CalendarAgendaColumn {
            width: board.layout.width
            height: implicitHeight
            screen: board.screen
        }
    }
}
