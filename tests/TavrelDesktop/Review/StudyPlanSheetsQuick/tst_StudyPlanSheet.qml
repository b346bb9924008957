import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The study plan sheet over the container's plan view models (`studySheets`), and over the
// refusable plan store for the failure paths.
Item {
    id: root
    width: 1000
    height: 760

    Component {
        id: sheetComponent
        StudyPlanSheet {}
    }

    TestCase {
        name: "StudyPlanSheet"
        when: windowShown

        function openSheet(model) {
            const sheet = createTemporaryObject(sheetComponent, root, { model: model, isPresented: true })
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function find(item, name) {
            const found = findChild(item.contentItem ? item.contentItem : item, name)
            verify(found, name)
            return found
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
        function init() {
            studySheets.refusesPlanWrites = false
            studySheets.removeAllPlans()
        }

        function test_aDecksCreateFormNeverOffersAPastDayAndCreatesThePlan() {
            const sheet = openSheet(studySheets.deckSheet(studySheets.looseDeckId))
            compare(sheet.height, 240)
            verify(!find(sheet, "sheetSubtitle").visible)
            verify(find(sheet, "createSection").visible)
            compare(find(find(sheet, "createSection"), "formSectionFooter").text,
                    "Set an exam date and this deck will tell you what to study each day.")

            const field = find(sheet, "draftExamDateField")
            compare(field.isoDate, studySheets.dayFromToday(30))
            mouseClick(find(field, "dateFieldButton"))
            tryCompare(field, "isPickerOpen", true)
            const picker = findChild(field, "dateFieldPicker")
            mouseClick(findChild(picker.contentItem, "previousMonthButton"))
            const yesterday = findChild(picker.contentItem, "day-" + studySheets.dayFromToday(-1))
            verify(yesterday)
            verify(!yesterday.isPickable)
            mouseClick(yesterday)
            verify(field.isPickerOpen)
            compare(sheet.model.draftExamDay, studySheets.dayFromToday(30))
            const soon = findChild(picker.contentItem, "day-" + studySheets.dayFromToday(5))
            mouseClick(soon)
            tryCompare(field, "isPickerOpen", false)
            compare(sheet.model.draftExamDay, studySheets.dayFromToday(5))

            mouseClick(find(sheet, "createPlanButton"))
            verify(sheet.hasPlan)
            compare(sheet.height, 520)
            verify(find(sheet, "planSection").visible)
            verify(!find(sheet, "createSection").visible)
            verify(findChild(find(sheet, "planEnabledToggle"), "formSwitch").checked)
            compare(findChild(find(sheet, "newCardsStepper"), "stepperValue").text, "20")
            compare(findChild(find(sheet, "reviewsStepper"), "stepperValue").text, "200")
            compare(find(sheet, "examDateField").isoDate, studySheets.dayFromToday(5))
            verify(!find(sheet, "folderNoteSection").visible)
        }

        function test_aChangedExamDateIsStoredOnceThePickerSettles() {
            const sheet = openSheet(studySheets.refusableDeckSheet(studySheets.looseDeckId))
            sheet.model.createPlan()
            const field = find(sheet, "examDateField")
            const before = field.isoDate
            const writes = studySheets.planWrites
            mouseClick(find(field, "dateFieldButton"))
            tryCompare(field, "isPickerOpen", true)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Down)
            compare(studySheets.planWrites, writes)
            compare(field.isoDate, before)
            keyClick(Qt.Key_Return)
            tryCompare(field, "isPickerOpen", false)
            compare(studySheets.planWrites, writes + 1)
            compare(field.isoDate, studySheets.dayFromToday(30 + 9))
            // Escape closes the open calendar, not the sheet.
            mouseClick(find(field, "dateFieldButton"))
            tryCompare(field, "isPickerOpen", true)
            keyClick(Qt.Key_Escape)
            tryCompare(field, "isPickerOpen", false)
            verify(sheet.opened)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "opened", false)
        }

        function test_steppersStopAtTheirEndsAndTheSwitchHidesTodayAndLimits() {
            const sheet = openSheet(studySheets.deckSheet(studySheets.looseDeckId))
            sheet.model.createPlan()
            const newCards = find(sheet, "newCardsStepper")
            for (let step = 0; step < 4; ++step)
                mouseClick(reveal(sheet, findChild(newCards, "decreaseButton")))
            compare(findChild(newCards, "stepperValue").text, "0")
            verify(!findChild(newCards, "decreaseButton").enabled)
            const reviews = find(sheet, "reviewsStepper")
            mouseClick(reveal(sheet, findChild(reviews, "increaseButton")))
            compare(findChild(reviews, "stepperValue").text, "225")

            verify(find(sheet, "todaySection").visible)
            verify(find(sheet, "recommendation").visible)
            compare(find(sheet, "figure-New").caption, "New")
            mouseClick(findChild(find(sheet, "planEnabledToggle"), "formSwitch"))
            verify(!sheet.plan.isPlanEnabled)
            verify(!find(sheet, "todaySection").visible)
            verify(!find(sheet, "dailyLimitsSection").visible)
            verify(find(sheet, "removeSection").visible)
        }

        function test_aFolderSheetShowsItsNameAndTheFolderFooter() {
            const sheet = openSheet(studySheets.folderSheet(studySheets.biologyFolderId, "Biology"))
            compare(find(sheet, "sheetSubtitle").text, "Biology")
            verify(find(sheet, "sheetSubtitle").visible)
            compare(sheet.height, 290)
            verify(find(find(sheet, "createSection"), "formSectionFooter").text.indexOf("this folder will tell you") > 0)
            mouseClick(find(sheet, "createPlanButton"))
            verify(sheet.plan.isPlanFolderScoped)
            verify(!find(sheet, "folderNoteSection").visible)
            // The folder's own plan is removed at once.
            mouseClick(reveal(sheet, find(sheet, "removePlanButton")))
            verify(!sheet.hasPlan)
        }

        function test_removingAFoldersPlanFromADecksSheetAsksFirst() {
            studySheets.planBiologyFolder()
            const sheet = openSheet(studySheets.deckSheet(studySheets.cellsDeckId))
            verify(find(sheet, "folderNoteSection").visible)
            const alert = findChild(sheet.contentItem, "folderPlanRemovalAlert")
            verify(alert)
            mouseClick(reveal(sheet, find(sheet, "removePlanButton")))
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "opened", false)
            verify(sheet.hasPlan)
            verify(sheet.opened)

            mouseClick(reveal(sheet, find(sheet, "removePlanButton")))
            tryCompare(alert, "opened", true)
            mouseClick(findChild(alert.contentItem, "alertButton1"))
            tryCompare(alert, "opened", false)
            verify(!sheet.hasPlan)
            verify(find(sheet, "createSection").visible)
        }

        function test_failedCreateSaveAndRemoveShowTheSentenceAndKeepTheStoredValues() {
            const sheet = openSheet(studySheets.refusableDeckSheet(studySheets.looseDeckId))
            const error = find(sheet, "persistenceError")
            verify(!error.visible)
            studySheets.refusesPlanWrites = true
            mouseClick(find(sheet, "createPlanButton"))
            verify(!sheet.hasPlan)
            verify(error.visible)
            compare(error.text, "The study plan could not be saved. Please try again.")

            studySheets.refusesPlanWrites = false
            mouseClick(find(sheet, "createPlanButton"))
            verify(sheet.hasPlan)
            verify(!error.visible)

            studySheets.refusesPlanWrites = true
            const toggle = findChild(find(sheet, "planEnabledToggle"), "formSwitch")
            mouseClick(toggle)
            verify(toggle.checked)
            verify(error.visible)
            mouseClick(reveal(sheet, find(sheet, "removePlanButton")))
            verify(sheet.hasPlan)
            verify(find(sheet, "planSection").visible)
            keyClick(Qt.Key_Return)
            tryCompare(sheet, "opened", false)
        }
    }
}
