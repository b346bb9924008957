import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One day card of the week and day boards: its title (accent on today), review count and heat bar,
// then its entries as chips, or "Nothing on this day.". A click selects the day, a double click asks
// for a new mark, a secondary click offers the day menu, and an entry's id dropped here moves it.
Item {
    id: column
    required property int index
    required property string date
    required property string title
    required property var reviewCount
    required property string heat
    required property bool isToday
    required property var entries
    required property string reviewHelpText
    property Item screen: null
    property int rowStep: 7
    readonly property bool isDropTarget: dropArea.containsDrag
    // The entries as one script array, read by every row without converting the list again.
    readonly property var entryList: entries

    objectName: "agendaColumn_" + date
    implicitHeight: content.implicitHeight + 32
    // The selected day is the board's one Tab stop; the arrows move it (see the screen's handleDayKey).
    readonly property bool isSelected: !!screen && !!screen.calendar && screen.calendar.selectedDay === date
    activeFocusOnTab: isSelected
    Keys.onPressed: event => {
        if (column.screen && column.screen.handleDayKey(event, column.date, column, column.rowStep))
            event.accepted = true
    }
    Accessible.role: Accessible.Cell
    Accessible.name: title

    CardSurfaceBackground {
        anchors.fill: parent
    }
    Rectangle {
        objectName: "dropOutline"
        anchors.fill: parent
        radius: 22
        color: "transparent"
        border.width: 2
        border.color: column.isDropTarget ? Theme.accent : "transparent"
    }
    Rectangle {
        objectName: "dayFocusRing"
        visible: column.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: 25
        color: "transparent"
        border.width: 2
        border.color: Theme.accentStrong
    }
    ColumnLayout {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10
        Item {
            Layout.fillWidth: true
            implicitHeight: titleText.implicitHeight + 4
            RowLayout {
                width: parent.width
                spacing: 6
                Text {
                    id: titleText
                    objectName: "agendaTitle"
                    Layout.fillWidth: true
                    text: column.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(13.5)
                    font.weight: Font.ExtraBold
                    color: column.isToday ? Theme.accent : Theme.textPrimary
                }
                Text {
                    objectName: "agendaReviewCount"
                    visible: column.reviewCount > 0
                    text: column.reviewCount
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: Theme.accent
                    HoverHandler { id: countHover }
                    ToolTip.visible: countHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: column.reviewHelpText
                }
            }
            Rectangle {
                objectName: "heatBar"
                width: parent.width
                height: 3
                radius: 1.5
                y: titleText.implicitHeight + 6 - 3
                color: Theme.calendarActivityFill[column.heat]
            }
        }
        // By count, so that paging keeps the rows and only gives them new entries.
        Repeater {
            model: column.entryList.length
            delegate: CalendarEntryButton {
                required property int index
                Layout.fillWidth: true
                chip: column.entryList[index] || ({})
                source: "board"
                screen: column.screen
            }
        }
        Text {
            objectName: "agendaEmpty"
            visible: column.entryList.length === 0
            Layout.fillWidth: true
            text: qsTr("Nothing on this day.")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
    }

    TapHandler {
        objectName: "dayTap"
        // The first tap selects at once; the second of a double click also asks for a new mark.
        onTapped: {
            if (!column.screen)
                return
            column.screen.calendar.select(column.date)
            if (tapCount === 2)
                column.screen.requestSheet(column.screen.actions.newSheetID("mark", column.date))
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (column.screen) column.screen.openDayMenu(column.date)
    }
    CalendarEntryDropArea {
        id: dropArea
        anchors.fill: parent
        screen: column.screen
        day: column.date
    }
}
