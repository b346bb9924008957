import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The new-mark sheet, 440 by 480, over the calendar's view model: made for one request
// ("new-mark:<day>") and open from the start. "Add Mark" (or Return) stores a new mark and closes
// the sheet once the save went through; a refused title keeps it open without a word, a store
// failure with the view model's message above the buttons. Cancel or Escape closes it unsaved.
// Every closing emits `closed`.
StateSheet {
    id: sheet
    objectName: "calendarMarkSheet"
    property var calendar: null
    property string request: ""
    readonly property CalendarMarkSheetForm form: CalendarMarkSheetForm {
        calendar: sheet.calendar
        request: sheet.request
    }

    isPresented: true
    showsHeaderBar: false
    width: 440
    height: 480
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
                        objectName: "markTitleRow"
                        title: qsTr("Title")
                        text: sheet.form.title
                        onEdited: (text) => sheet.form.title = text
                    }
                    DateField {
                        objectName: "markDayField"
                        title: qsTr("Day")
                        isoDate: sheet.form.day
                        onPicked: (isoDay) => sheet.form.day = isoDay
                    }
                    FormToggleRow {
                        objectName: "markHasTimeToggle"
                        text: qsTr("Set a time")
                        checked: sheet.form.hasTime
                        onToggled: (isOn) => sheet.form.hasTime = isOn
                    }
                    TimeField {
                        objectName: "markTimeField"
                        visible: sheet.form.hasTime
                        title: qsTr("Time")
                        isoTime: sheet.form.time
                        onPicked: (isoTime) => sheet.form.time = isoTime
                    }
                }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    header: qsTr("Appearance")
                    CalendarSheetPickerRow {
                        objectName: "markKindPicker"
                        onReturnPressed: sheet.confirm()
                        title: qsTr("Kind")
                        choices: sheet.form.kindChoices
                        value: sheet.form.kind
                        onPicked: (value) => sheet.form.kind = value
                    }
                    CalendarSheetColorRow {
                        objectName: "markColorRow"
                        colorToken: sheet.form.colorToken
                        onPicked: (token) => sheet.form.colorToken = token
                    }
                }

                GroupedFormSection {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    header: qsTr("Linked to")
                    footer: qsTr("A link is a shortcut only — it never changes how that deck is scheduled.")
                    CalendarLinkPicker {
                        objectName: "markLinkPickers"
                        onReturnPressed: sheet.confirm()
                        deckChoices: sheet.form.deckChoices
                        folderChoices: sheet.form.folderChoices
                        deckID: sheet.form.deckID
                        folderID: sheet.form.folderID
                        onDeckPicked: (id) => sheet.form.deckID = id
                        onFolderPicked: (id) => sheet.form.folderID = id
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
