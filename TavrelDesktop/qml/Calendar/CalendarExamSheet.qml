import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The new-exam sheet, 440 by 360, over the calendar's view model, for one request
// ("new-exam:<day>"). It starts a study plan for the chosen deck or folder, or moves the exam of the
// plan it has, as the explanation under the form says before saving; "Exam day" offers today and
// later. An empty library shows only why nothing can be chosen. A store failure keeps the sheet
// open with the view model's message above the buttons. Every closing emits `closed`.
StateSheet {
    id: sheet
    objectName: "calendarExamSheet"
    property var calendar: null
    property string request: ""
    readonly property CalendarExamSheetForm form: CalendarExamSheetForm {
        calendar: sheet.calendar
        request: sheet.request
    }

    isPresented: true
    showsHeaderBar: false
    width: 440
    height: 360
    confirmEnabled: form.canSave
    onConfirmed: if (form.save()) close()
    onOpened: if (sheet.form.hasChoices) coversRow.picker.forceActiveFocus()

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
                    objectName: "examEmptyLibrarySection"
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    visible: !sheet.form.hasChoices
                    Text {
                        objectName: "examEmptyLibraryText"
                        Layout.fillWidth: true
                        text: qsTr("Create a deck first — an exam belongs to what it is about.")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }

                GroupedFormSection {
                    objectName: "examFormSection"
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    visible: sheet.form.hasChoices
                    footer: sheet.form.explanation
                    CalendarSheetPickerRow {
                        id: coversRow
                        objectName: "examCoversPicker"
                        onReturnPressed: sheet.confirm()
                        title: qsTr("Covers")
                        choices: sheet.form.coverChoices
                        value: sheet.form.scope
                        onPicked: (value) => sheet.form.scope = value
                    }
                    CalendarSheetTextRow {
                        objectName: "examNameRow"
                        title: qsTr("Name")
                        text: sheet.form.name
                        placeholder: sheet.form.namePlaceholder
                        onEdited: (text) => sheet.form.name = text
                    }
                    DateField {
                        objectName: "examDayField"
                        title: qsTr("Exam day")
                        isoDate: sheet.form.day
                        earliestIsoDate: sheet.form.earliestDay
                        onPicked: (isoDay) => sheet.form.day = isoDay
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
