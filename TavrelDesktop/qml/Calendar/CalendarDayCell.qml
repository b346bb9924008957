import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One day of the month grid: its number and review count on the day's heat, a border for today, the
// selected day and a hovering drag, a ring for the current streak, up to three chips and "+N more".
// A click selects the day, a double click asks for a new mark, a secondary click offers the day menu,
// and an entry's id dropped here moves it to the day.
Item {
    id: cell
    required property int index
    required property string date
    required property int dayNumber
    required property var reviewCount
    required property string heat
    required property bool isHeatHigh
    required property bool isToday
    required property bool isSelected
    required property bool isDimmed
    required property bool isInStreak
    required property var chips
    required property string overflowText
    required property string reviewHelpText
    // Past the period's last day: hidden, kept for the next month that reaches this far.
    required property bool isBlank
    property Item screen: null
    readonly property bool isDropTarget: dropArea.containsDrag
    // The chips as one script array, read by every chip without converting the list again.
    readonly property var chipList: chips
    // What a chip without an entry holds: the same object each time, so nothing about it changes.
    readonly property var noChip: ({})

    objectName: isBlank ? "" : "dayCell_" + date
    visible: !isBlank
    // The selected day is the grid's one Tab stop; the arrows move it (see the screen's handleDayKey).
    activeFocusOnTab: isSelected && !isBlank
    Keys.onPressed: event => {
        if (cell.screen && cell.screen.handleDayKey(event, cell.date, cell, 7))
            event.accepted = true
    }
    Accessible.role: Accessible.Cell
    Accessible.name: date
    implicitHeight: 104 + 6
    opacity: isDimmed ? 0.45 : 1

    Rectangle {
        id: plate
        objectName: "dayPlate"
        anchors.fill: parent
        anchors.margins: 3
        radius: 11
        color: Theme.calendarActivityFill[cell.heat]
        border.width: cell.isDropTarget || cell.isSelected ? 2 : 1
        border.color: cell.isDropTarget ? Theme.accent
                    : cell.isSelected ? Theme.withOpacity(Theme.accent, 0.9)
                    : cell.isToday ? Theme.withOpacity(Theme.accent, 0.45)
                    : Theme.withOpacity(Theme.separator, 0.5)

        Column {
            x: 7
            y: 7
            width: parent.width - 14
            spacing: 3
            Item {
                width: parent.width
                height: dayNumberText.implicitHeight
                Text {
                    id: dayNumberText
                    objectName: "dayNumber"
                    x: 2
                    text: cell.dayNumber
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(12.5)
                    font.weight: cell.isToday ? Font.ExtraBold : Font.DemiBold
                    color: cell.isHeatHigh ? "white" : cell.isToday ? Theme.accent : Theme.textPrimary
                }
                Text {
                    id: reviewText
                    objectName: "dayReviewCount"
                    // In a cell too narrow for both, the day's number keeps its place.
                    visible: cell.reviewCount > 0 && parent.width >= dayNumberText.implicitWidth + implicitWidth + 10
                    anchors.right: parent.right
                    anchors.rightMargin: 2
                    anchors.baseline: dayNumberText.baseline
                    text: cell.reviewCount
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    color: cell.isHeatHigh ? Qt.rgba(1, 1, 1, 0.9) : Theme.accent
                    HoverHandler { id: reviewHover }
                    ToolTip.visible: reviewHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: cell.reviewHelpText
                }
            }
            // Three chips at all times, hidden while the day has fewer entries, so that paging keeps
            // the chips and only gives them new entries.
            Repeater {
                model: 3
                delegate: CalendarEntryButton {
                    required property int index
                    width: parent.width
                    visible: index < cell.chipList.length
                    chip: cell.chipList[index] || cell.noChip
                    isCompact: true
                    source: "board"
                    screen: cell.screen
                }
            }
            Text {
                objectName: "dayOverflow"
                visible: cell.overflowText !== ""
                leftPadding: 5
                text: cell.overflowText
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 10
                font.weight: Font.Bold
                color: Theme.textSecondary
            }
        }
    }
    Rectangle {
        objectName: "streakRing"
        visible: cell.isInStreak
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 2
        border.color: Theme.streakHighlight
    }

    // Over the streak ring, which it stands in for while the day has the keyboard.
    Rectangle {
        objectName: "dayFocusRing"
        visible: cell.activeFocus
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 2
        border.color: Theme.accentStrong
    }

    HoverHandler { id: cellHover }
    ToolTip.visible: cell.isInStreak && cellHover.hovered && !reviewHover.hovered
    ToolTip.delay: 800
    ToolTip.text: qsTr("Part of your current streak")

    TapHandler {
        objectName: "dayTap"
        // The first tap selects at once; the second of a double click also asks for a new mark.
        onTapped: {
            if (!cell.screen)
                return
            cell.screen.calendar.select(cell.date)
            if (tapCount === 2)
                cell.screen.requestSheet(cell.screen.actions.newSheetID("mark", cell.date))
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (cell.screen) cell.screen.openDayMenu(cell.date)
    }
    CalendarEntryDropArea {
        id: dropArea
        anchors.fill: parent
        screen: cell.screen
        day: cell.date
    }
}
