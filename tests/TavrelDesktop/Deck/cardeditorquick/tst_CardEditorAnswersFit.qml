import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// A multiple-choice card in the default window (1180 × 760): the sheet fits without scrolling, and
// every answer option, down to the eighth, is reached by the wheel and by Tab.
Item {
    id: root
    width: 1180
    height: 760

    CardEditorSheet {
        id: sheet
        cardEditors: cardEditorSupport.maker
        showsImageDialog: false
        preparesEditorPages: false
    }

    TestCase {
        name: "CardEditorAnswersFit"
        when: windowShown

        function cleanup() {
            if (sheet.opened)
                sheet.close()
            tryVerify(() => !sheet.opened && sheet.host === null)
            wait(0)
            cardEditorSupport.reset()
        }

        function row(index) {
            const found = findChild(sheet.contentItem, "answerRow" + index)
            verify(found !== null, "no answer row " + index)
            return found
        }
        // Wholly inside the answers' viewport, and that inside the sheet.
        function isShown(item) {
            const area = findChild(sheet.contentItem, "answersArea")
            const list = area.contentItem
            const top = item.mapToItem(list, 0, 0).y
            const areaTop = area.mapToItem(sheet.contentItem, 0, 0).y
            return top >= 0 && top + item.height <= list.height && areaTop >= 0
                && areaTop + area.height <= sheet.contentItem.height
        }

        function test_theLastOptionIsReachedByWheelAndTab() {
            verify(sheet.openEditor(cardEditorSupport.deckId, ""))
            tryVerify(() => sheet.opened && sheet.isReady)
            sheet.host.setCardType("multipleChoice")
            for (let added = 0; added < 6; ++added)
                sheet.host.addOption()
            compare(sheet.viewModel.options.length, 8)
            const last = 7
            compare(sheet.height, 760 - 32)
            waitForRendering(sheet.contentItem)

            // Nothing but the answers scrolls: the rows below the editor are all on screen.
            const scroller = findChild(sheet.contentItem, "sheetScroller")
            verify(!scroller.interactive, "the sheet itself scrolls")
            const message = findChild(sheet.contentItem, "messageRow")
            verify(message.mapToItem(sheet.contentItem, 0, 0).y + message.height <= sheet.contentItem.height)
            verify(isShown(row(0)))
            verify(!isShown(row(last)))

            const area = findChild(sheet.contentItem, "answersArea")
            for (let turns = 0; turns < 12 && !isShown(row(last)); ++turns)
                mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
            tryVerify(() => isShown(row(last)), 2000, "the wheel does not reach the last option")

            // Back at the top, Tab from the first option's field walks on into the last, every
            // control it reaches in view.
            area.contentItem.contentY = 0
            verify(!isShown(row(last)))
            const first = findChild(row(0), "optionField")
            const target = findChild(row(last), "optionField")
            first.forceActiveFocus()
            for (let presses = 0; presses < 30 && !target.activeFocus; ++presses) {
                keyClick(Qt.Key_Tab)
                const focused = root.Window.activeFocusItem
                verify(focused !== null)
                verify(isShown(focused), "Tab reached a control out of view: " + focused)
            }
            verify(target.activeFocus)
            verify(isShown(row(last)))
            keyClick(Qt.Key_C)
            compare(sheet.viewModel.options[last].text, "c")
        }
    }
}
