import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The class sheet, 460 by 600, over the calendar's view model: adds a weekly class
// ("new-class:<day>") or edits one ("class:<UUID>"), whose times are its own wall-clock times in its
// own zone. Editing offers "Delete Class", which deletes at once. A save or delete closes the sheet
// once it went through; a refused class keeps it open without a word, a store failure with the view
// model's message above the buttons. Every closing emits `closed`.
StateSheet {
    id: sheet
    objectName: "calendarClassSheet"
    property var calendar: null
    property string request: ""
    readonly property CalendarClassSheetForm form: CalendarClassSheetForm {
        calendar: sheet.calendar
        request: sheet.request
    }

    isPresented: true
    showsHeaderBar: false
    width: 460
    height: 600
    confirmEnabled: form.canSave
    onConfirmed: if (form.save()) close()
    onOpened: titleRow.field.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CalendarSheetHeader { title: sheet.form.sheetTitle }

        ScrollView {
            id: scroller
            objectName: "sheetScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 14

                Item { Layout.preferredHeight: 2 }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    CalendarSheetTextRow {
                        id: titleRow
                        objectName: "classTitleRow"
                        title: qsTr("Title")
                        text: sheet.form.title
                        onEdited: (text) => sheet.form.title = text
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            Layout.preferredWidth: 84
                            text: qsTr("Repeats on")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.textPrimary
                        }
                        WeekdaySelector {
                            objectName: "classWeekdays"
                            selection: sheet.form.weekdays
                            onToggled: (day) => sheet.form.toggleWeekday(day)
                        }
                        Item { Layout.fillWidth: true }
                    }
                }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    header: qsTr("Time")
                    footer: qsTr("Times are kept in the class's own zone. On a device elsewhere the local reading is shown alongside them, never instead of them.")
                    TimeField {
                        objectName: "classStartField"
                        title: qsTr("Starts")
                        isoTime: sheet.form.startTime
                        onPicked: (isoTime) => sheet.form.startTime = isoTime
                    }
                    TimeField {
                        objectName: "classEndField"
                        title: qsTr("Ends")
                        isoTime: sheet.form.endTime
                        onPicked: (isoTime) => sheet.form.endTime = isoTime
                    }
                    CalendarTimeZoneField {
                        objectName: "classTimeZonePicker"
                        onReturnPressed: sheet.confirm()
                        title: qsTr("Time zone")
                        choices: sheet.form.timeZoneChoices
                        value: sheet.form.timeZoneIdentifier
                        onPicked: (value) => sheet.form.timeZoneIdentifier = value
                    }
                }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    header: qsTr("Term")
                    DateField {
                        objectName: "classFirstDayField"
                        title: qsTr("First day")
                        isoDate: sheet.form.firstDay
                        onPicked: (isoDay) => sheet.form.firstDay = isoDay
                    }
                    DateField {
                        objectName: "classLastDayField"
                        title: qsTr("Last day")
                        isoDate: sheet.form.lastDay
                        earliestIsoDate: sheet.form.firstDay
                        onPicked: (isoDay) => sheet.form.lastDay = isoDay
                    }
                }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    header: qsTr("Appearance")
                    CalendarSheetColorRow {
                        objectName: "classColorRow"
                        colorToken: sheet.form.colorToken
                        onPicked: (token) => sheet.form.colorToken = token
                    }
                }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    header: qsTr("Linked to")
                    CalendarLinkPicker {
                        objectName: "classLinkPickers"
                        onReturnPressed: sheet.confirm()
                        deckChoices: sheet.form.deckChoices
                        folderChoices: sheet.form.folderChoices
                        deckID: sheet.form.deckID
                        folderID: sheet.form.folderID
                        onDeckPicked: (id) => sheet.form.deckID = id
                        onFolderPicked: (id) => sheet.form.folderID = id
                    }
                }

                GroupedFormSection {
                    objectName: "classDeleteSection"
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    visible: sheet.form.isEditing
                    footer: qsTr("Removes the class from every week of the term.")
                    SheetButton {
                        objectName: "classDeleteButton"
                        Layout.alignment: Qt.AlignLeft
                        role: "destructive"
                        text: qsTr("Delete Class")
                        onClicked: if (sheet.form.deleteSchedule()) sheet.close()
                    }
                }

                Item { Layout.preferredHeight: 4 }
            }
        }

        CalendarSheetFooter {
            confirmTitle: sheet.form.confirmTitle
            isConfirmEnabled: sheet.form.canSave
            errorMessage: sheet.form.errorMessage
            onCancelRequested: sheet.cancel()
            onConfirmRequested: sheet.confirm()
        }
    }
}
