import QtQuick
import Tavrel.Desktop

// The month grid: the weekday titles from Monday, one cell per day of the visible weeks (four to six
// rows, the neighbouring months' days dimmed), and the heat legend.
Column {
    id: board
    objectName: "monthBoard"
    property Item screen: null
    property var days: null
    readonly property real cellWidth: Math.max(10, (width - 6 * 6) / 7)

    spacing: 8

    // Gives the keyboard to the day's cell, with its ring.
    function focusDay(day) {
        for (let i = 0; i < dayRepeater.count; ++i) {
            const item = dayRepeater.itemAt(i)
            if (item && item.date === day && !item.isBlank) {
                item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    Row {
        objectName: "weekdayHeader"
        spacing: 6
        Repeater {
            model: board.screen ? board.screen.actions.weekdaySymbols : []
            delegate: Text {
                required property string modelData
                required property int index
                objectName: "weekdayTitle_" + index
                width: board.cellWidth
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(10.5)
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.6
                color: Theme.textSecondary
            }
        }
    }
    Grid {
        id: grid
        objectName: "dayGrid"
        columns: 7
        spacing: 6
        // Rows of seven; the view model's range always starts on a Monday. The blank cells past the
        // last day are hidden, so the grid never places them.
        readonly property int rowCount: board.days ? Math.ceil(board.days.count / 7) : 0
        Repeater {
            id: dayRepeater
            model: board.days
            delegate: CalendarDayCell {
                width: board.cellWidth
                height: implicitHeight
                screen: board.screen
            }
        }
    }
    CalendarHeatLegend {
        objectName: "heatLegend"
        width: board.width
        activeDays: board.screen ? board.screen.calendar.activeDaysInPeriod : 0
    }
}
