import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A titled date row: the date on a button that opens a month calendar. Days come and go as
// "yyyy-MM-dd" texts, read and stepped by CalendarDays; days before `earliestIsoDate` are
// shown but cannot be picked. Browsing months or moving the highlight with the arrow keys changes
// nothing: `picked` is emitted once, when a day is clicked or Return is pressed on it, and the
// calendar then closes. The month calendar is made only while it is open, so a form of several
// date rows opens quickly.
RowLayout {
    id: field
    property string title: ""
    property string isoDate: ""
    property string earliestIsoDate: ""
    readonly property alias isPickerOpen: picker.opened

    signal picked(string isoDate)

    readonly property int selectedYear: CalendarDays.yearOf(isoDate)
    // Zero-based, as the calendar counts months.
    readonly property int selectedMonth: CalendarDays.monthOf(isoDate)
    readonly property int selectedDay: CalendarDays.dayOf(isoDate)

    function isoText(year, month, day) {
        return CalendarDays.isoDate(year, month, day)
    }
    function isPickable(iso) {
        return earliestIsoDate === "" || iso >= earliestIsoDate
    }
    function commit(iso) {
        if (!isPickable(iso))
            return
        picker.close()
        if (iso !== isoDate)
            picked(iso)
    }
    function openPicker() {
        picker.shownYear = selectedYear
        picker.shownMonth = selectedMonth
        picker.highlightedIso = isoDate
        picker.open()
    }
    function showMonth(offset) {
        const first = CalendarDays.addingMonths(isoText(picker.shownYear, picker.shownMonth, 1), offset)
        picker.shownYear = CalendarDays.yearOf(first)
        picker.shownMonth = CalendarDays.monthOf(first)
    }

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: field.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    Button {
        id: opener
        objectName: "dateFieldButton"
        focusPolicy: Qt.TabFocus
        implicitHeight: 28
        leftPadding: 10
        rightPadding: 10
        text: field.isoDate === "" ? ""
            : Qt.formatDate(new Date(field.selectedYear, field.selectedMonth, field.selectedDay), "d MMM yyyy")
        Accessible.name: field.title + ", " + text
        onClicked: field.openPicker()
        contentItem: RowLayout {
            spacing: 6
            SymbolText {
                name: "calendar"
                size: 13
                color: Theme.textSecondary
            }
            Text {
                text: opener.text
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
        background: Rectangle {
            radius: 7
            color: opener.down ? Theme.surfaceMuted : Theme.backgroundElevated
            border.width: opener.visualFocus ? 2 : 1
            border.color: opener.visualFocus ? Theme.accentStrong : Theme.separator
        }
    }

    Popup {
        id: picker
        objectName: "dateFieldPicker"
        // The day the arrow keys have moved to; Return picks it.
        property string highlightedIso: ""
        // The month the calendar shows (from 0), and made only while the calendar is open.
        property int shownYear: 0
        property int shownMonth: 0

        parent: opener
        x: opener.width - width
        y: opener.height + 4
        padding: 10
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            radius: 12
            color: Theme.backgroundElevated
            border.width: 1
            border.color: Theme.separator
            BoxShadow {
                cornerRadius: 12
                blur: 16
                offsetY: 6
                color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.4 : 0.14)
            }
        }

        contentItem: Loader {
            focus: true
            active: picker.visible
            sourceComponent: FocusScope {
                focus: true
                implicitWidth: pickerColumn.implicitWidth
                implicitHeight: pickerColumn.implicitHeight
                Keys.onPressed: (event) => {
                    const step = { [Qt.Key_Left]: -1, [Qt.Key_Right]: 1, [Qt.Key_Up]: -7, [Qt.Key_Down]: 7 }[event.key]
                    if (step !== undefined) {
                        moveHighlight(step)
                        event.accepted = true
                    } else if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                        field.showMonth(event.key === Qt.Key_PageUp ? -1 : 1)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (picker.highlightedIso !== "")
                            field.commit(picker.highlightedIso)
                        event.accepted = true
                    }
                }

                ColumnLayout {
                    id: pickerColumn
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        MonthStepButton {
                            objectName: "previousMonthButton"
                            symbol: "chevron.left"
                            Accessible.name: qsTr("Previous month")
                            onClicked: field.showMonth(-1)
                        }
                        Text {
                            objectName: "monthTitle"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: Qt.locale().standaloneMonthName(picker.shownMonth) + " " + picker.shownYear
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: Theme.textPrimary
                        }
                        MonthStepButton {
                            objectName: "nextMonthButton"
                            symbol: "chevron.right"
                            Accessible.name: qsTr("Next month")
                            onClicked: field.showMonth(1)
                        }
                    }
                    DayOfWeekRow {
                        Layout.fillWidth: true
                        locale: grid.locale
                        delegate: Text {
                            required property string shortName
                            text: shortName
                            horizontalAlignment: Text.AlignHCenter
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: Theme.textSecondary
                        }
                    }
                    MonthGrid {
                        id: grid
                        objectName: "dateFieldMonthGrid"
                        year: picker.shownYear
                        month: picker.shownMonth
                        Layout.fillWidth: true
                        implicitWidth: 7 * 34
                        spacing: 2
                        delegate: Rectangle {
                            id: cell
                            required property int day
                            required property int month
                            required property int year
                            required property bool today
                            readonly property string iso: field.isoText(year, month, day)
                            readonly property bool isPickable: field.isPickable(iso)
                            readonly property bool isSelected: iso === field.isoDate
                            readonly property bool isHighlighted: iso === picker.highlightedIso
                            objectName: "day-" + iso
                            implicitWidth: 32
                            implicitHeight: 28
                            radius: 7
                            color: isSelected ? Theme.accent
                                 : tap.hovered && isPickable ? Theme.withOpacity(Theme.textPrimary, 0.06) : "transparent"
                            border.width: isHighlighted && !isSelected ? 2 : 0
                            border.color: Theme.accentStrong
                            Accessible.role: Accessible.Button
                            Accessible.name: iso
                            Text {
                                anchors.centerIn: parent
                                text: cell.day
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 12
                                font.weight: cell.today || cell.isSelected ? Font.Bold : Font.Medium
                                color: cell.isSelected ? Theme.onAccent
                                     : !cell.isPickable ? Theme.textTertiary
                                     : cell.today ? Theme.accent
                                     : cell.month === grid.month ? Theme.textPrimary : Theme.textSecondary
                                opacity: cell.isPickable ? 1 : 0.55
                            }
                            HoverHandler { id: tap }
                            TapHandler {
                                enabled: cell.isPickable
                                onTapped: field.commit(cell.iso)
                            }
                        }
                    }
                }

                // Moves the highlight by a number of days; off the shown grid it starts on the shown month's
                // first day.
                function moveHighlight(step) {
                    let first = ""
                    let last = ""
                    for (let i = 0; i < grid.contentItem.children.length; ++i) {
                        const iso = grid.contentItem.children[i].iso
                        if (iso === undefined)
                            continue
                        if (first === "" || iso < first)
                            first = iso
                        if (last === "" || iso > last)
                            last = iso
                    }
                    const highlighted = picker.highlightedIso
                    const shown = highlighted !== "" && highlighted >= first && highlighted <= last
                    const next = CalendarDays.addingDays(shown ? highlighted : field.isoText(grid.year, grid.month, 1), step)
                    if (next < first || next > last) {
                        // Past the grid's edge: show the neighbouring month and keep the highlight.
                        field.showMonth(step < 0 ? -1 : 1)
                        return
                    }
                    picker.highlightedIso = next
                }
            }
        }
    }

    component MonthStepButton: AbstractButton {
        id: stepButton
        property string symbol: ""
        implicitWidth: 26
        implicitHeight: 26
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        contentItem: SymbolText {
            name: stepButton.symbol
            size: 13
            color: Theme.textPrimary
        }
        background: Rectangle {
            radius: 6
            color: stepButton.hovered ? Theme.withOpacity(Theme.textPrimary, 0.06) : "transparent"
        }
    }
}
