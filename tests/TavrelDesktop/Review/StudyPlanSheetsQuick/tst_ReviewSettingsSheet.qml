import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The session settings sheet over a form on the refusable settings store (`studySheets`).
Item {
    id: root
    width: 1000
    height: 760

    Component {
        id: sheetComponent
        ReviewSettingsSheet {}
    }

    TestCase {
        name: "ReviewSettingsSheet"
        when: windowShown

        function openSheet() {
            const sheet = createTemporaryObject(sheetComponent, root, { form: studySheets.settingsForm(), isPresented: true })
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function find(sheet, name) {
            const found = findChild(sheet.contentItem, name)
            verify(found, name)
            return found
        }
        function init() {
            studySheets.refusesSettingsWrites = false
            studySheets.resetSettings()
        }
        // Scrolls the sheet's form so that the item shows, as a user would before clicking it.
        function reveal(sheet, item) {
            wait(20) // the form's layout settles after a change of content or height
            const flick = find(sheet, "sheetScroller").contentItem
            const top = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(top - 20, flick.contentHeight - flick.height))
            wait(20)
            return item
        }

        function test_escapeClosesWithoutSaving() {
            const sheet = openSheet()
            mouseClick(reveal(sheet, find(sheet, "order-random")))
            compare(sheet.form.cardOrder, "random")
            const saves = studySheets.settingsSaves
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "opened", false)
            compare(studySheets.settingsSaves, saves)
            compare(studySheets.storedCardOrder, "smart")
        }

        function test_failedSavesKeepTheSheetOpenWithOneSentenceAndEscapeStillLeaves() {
            const sheet = openSheet()
            studySheets.refusesSettingsWrites = true
            const error = find(sheet, "persistenceError")
            verify(!error.visible)
            mouseClick(reveal(sheet, find(sheet, "size-fifty")))
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            verify(error.visible)
            compare(error.text, "The session settings could not be saved. Please try again.")
            compare(sheet.form.sessionSize, "fifty")
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "opened", false)
        }

        function test_aLaterSuccessfulSaveClosesTheSheet() {
            const sheet = openSheet()
            studySheets.refusesSettingsWrites = true
            mouseClick(find(sheet, "preset-practice"))
            sheet.confirm()
            verify(sheet.opened)
            studySheets.refusesSettingsWrites = false
            mouseClick(find(sheet, "confirmButton"))
            tryCompare(sheet, "opened", false)
            compare(studySheets.storedPreset, "practice")
        }

        function test_modeSummaryAndRepeatToggleFollowThePickedMode() {
            const sheet = openSheet()
            const summary = find(sheet, "presetSummary")
            const repeat = find(sheet, "repeatSection")
            compare(summary.text, "Updates card progress and FSRS schedule.")
            verify(!repeat.visible)
            verify(!find(sheet, "cancelButton").visible)
            mouseClick(find(sheet, "preset-practice"))
            compare(summary.text, "Immediate feedback. Does not affect progress or schedule.")
            verify(repeat.visible)
            mouseClick(find(sheet, "preset-test"))
            compare(summary.text, "Feedback at the end. Does not affect progress or schedule.")
            verify(!repeat.visible)
        }

        function test_cardTypeTogglesWriteTheSelection() {
            const sheet = openSheet()
            const cloze = findChild(find(sheet, "cardType-cloze"), "formSwitch")
            verify(!cloze.checked)
            mouseClick(cloze)
            compare(sheet.form.selectedCardTypes, ["cloze"])
            verify(cloze.checked)
            mouseClick(cloze)
            compare(sheet.form.selectedCardTypes.length, 0)
        }
    }
}
