import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop
import Tavrel.ViewModels

// One sitting of a weekly class in the entry popover: its times in the class's zone (and the start
// on the viewer's clock when that differs), whether this week's sitting was moved or cancelled, and
// the changes of this sitting alone. Each change is one call on the calendar; the popover closes once
// it went through and stays open, with the calendar's message, when the store failed.
ColumnLayout {
    id: content
    objectName: "classOccurrencePopoverContent"
    property CalendarViewModel calendar: null
    property string entryId: ""
    readonly property alias form: form
    readonly property string errorMessage: calendar ? calendar.persistenceErrorMessage : ""

    signal closeRequested()
    // The class to edit, by its upper-case identifier: the popover closes, then asks for the class sheet.
    signal editScheduleRequested(string scheduleId)

    // Loads the entry afresh for an opening: every field starts from its stored values.
    function show(id) {
        if (entryId === id)
            form.load(id)
        else
            entryId = id
    }
    function focusFirst() {
        firstActionButton.forceActiveFocus()
    }
    function cancelSitting() {
        if (form.cancel())
            closeRequested()
    }
    function restoreSitting() {
        if (form.restore())
            closeRequested()
    }
    function editSchedule() {
        // A class deleted in the meantime: nothing happens and the popover stays.
        const scheduleId = form.scheduleToEdit()
        if (scheduleId !== "")
            editScheduleRequested(scheduleId)
    }

    spacing: 12

    // Loaded as it is made, so the fields start from the entry's values.
    ClassOccurrencePopoverForm {
        id: form
        calendar: content.calendar
        entryId: content.entryId
    }

    CalendarPopoverHeader {
        objectName: "popoverHeader"
        title: form.title
        subtitle: form.subtitle
        tint: Theme.calendarColor[form.colorToken]
    }

    RowLayout {
        objectName: "timeRow"
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignTop
            text: qsTr("Time")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
        Item { Layout.fillWidth: true }
        ColumnLayout {
            spacing: 1
            Text {
                objectName: "timeRange"
                Layout.alignment: Qt.AlignRight
                text: qsTr("%1\u2013%2").arg(form.startTime).arg(form.endTime)
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "timeZoneLine"
                Layout.alignment: Qt.AlignRight
                text: form.timeZoneIdentifier
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 10
                color: Theme.textSecondary
            }
            Text {
                objectName: "viewerTimeLine"
                Layout.alignment: Qt.AlignRight
                visible: form.viewerStartTime !== ""
                text: qsTr("%1 your time").arg(form.viewerStartTime)
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 10
                color: Theme.textSecondary
            }
        }
    }

    CalendarPopoverNote {
        objectName: "movedNote"
        visible: form.movedNote !== ""
        text: form.movedNote
    }

    Text {
        objectName: "popoverError"
        Layout.fillWidth: true
        visible: content.errorMessage !== ""
        text: content.errorMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.danger
    }

    CalendarPopoverDivider {}

    Text {
        objectName: "thisWeekCaption"
        text: qsTr("This week only")
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(10.5)
        font.weight: Font.ExtraBold
        font.letterSpacing: 0.5
        color: Theme.textSecondary
    }

    RowLayout {
        objectName: "actionRow"
        Layout.fillWidth: true
        CalendarPopoverButton {
            id: firstActionButton
            objectName: form.offersRestore ? "restoreButton" : "cancelSittingButton"
            text: form.offersRestore ? qsTr("Restore") : qsTr("Cancel this class")
            role: form.offersRestore ? "bordered" : "destructive"
            onClicked: form.offersRestore ? content.restoreSitting() : content.cancelSitting()
        }
        Item { Layout.fillWidth: true }
        CalendarPopoverButton {
            objectName: "resetButton"
            visible: form.offersReset
            text: qsTr("Reset")
            toolTip: qsTr("Put this sitting back where the series has it")
            onClicked: content.restoreSitting()
        }
    }

    CalendarPopoverNote {
        objectName: "dragHint"
        text: "Drag the chip to another day to move just this sitting."
    }

    CalendarPopoverDivider {}

    CalendarPopoverButton {
        objectName: "editScheduleButton"
        text: qsTr("Edit Schedule\u2026")
        toolTip: qsTr("Weekdays, term and time zone apply to every week")
        onClicked: content.editSchedule()
    }
}
