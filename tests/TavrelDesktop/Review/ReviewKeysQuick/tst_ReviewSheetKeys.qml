import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The review sheet over real sessions, in the default window's size, driven by keys alone.
Item {
    id: root
    width: 1180
    height: 760

    Component {
        id: sheetComponent
        ReviewSessionSheet { reduceMotion: true }
    }

    TestCase {
        id: testCase
        name: "ReviewSheetKeys"
        when: windowShown

        property var sheet: null
        property QtObject model: null
        readonly property QtObject session: model ? model.viewModel : null
        // The store's reviews before this test's session (the decks share one library).
        property int reviewsBefore: 0

        function open(deck) {
            reviewsBefore = keysHarness.reviewCount()
            model = keysHarness.open(deck)
            verify(model, deck)
            sheet = createTemporaryObject(sheetComponent, root, { model: model })
            tryCompare(sheet, "opened", true)
            // The keyboard is the sheet's once it shows, before any click.
            tryVerify(() => sheet.contentItem.Window.activeFocusItem !== null)
        }
        function cleanup() {
            if (sheet)
                sheet.destroy()
            sheet = null
            wait(0)
            keysHarness.close()
            model = null
        }

        function item(name) {
            const found = findChild(sheet.contentItem, name)
            verify(found, name)
            return found
        }
        function waitForPosition(text) { tryCompare(item("positionText"), "text", text) }
        function typeText(text) {
            for (const character of text)
                keyClick(character)
        }
        // The rows of the answers as shown, top to bottom.
        function optionRows() {
            const rows = []
            const answers = item("answerOptions")
            for (const option of sheet.model.options)
                rows.push(findChild(answers, "option_" + option.text))
            return rows
        }
        function ringedTexts() {
            return optionRows().filter(row => findChild(row.contentItem, "focusRing").visible)
                               .map(row => row.contentItem.option.text)
        }

        // A typed or cloze question gives its field the keyboard; once it went read-only the next
        // card still answers Space, and the digits still rate.
        function test_theKeyboardComesBackAfterEveryTypedAnswer() {
            open("typedThenShown")
            waitForPosition("1 / 4")
            compare(session.currentQuestionType, "revealAndRate")
            keyClick(Qt.Key_Space)
            tryVerify(() => item("ratingBar").visible)
            keyClick(Qt.Key_3)

            waitForPosition("2 / 4")
            compare(session.currentQuestionType, "typedAnswer")
            const field = item("typedAnswerField")
            tryVerify(() => field.activeFocus, 1000, "a typed question gives the keyboard to its field")
            typeText("A2")
            keyClick(Qt.Key_Return)
            tryVerify(() => item("ratingBar").visible)
            compare(item("typedAnswerResultText").text, "Your answer matches")
            keyClick(Qt.Key_3)

            waitForPosition("3 / 4")
            compare(session.currentQuestionType, "revealAndRate")
            verify(item("showAnswerButton").visible)
            keyClick(Qt.Key_Space)
            tryVerify(() => session.isRevealed, 1000, "Space shows the answer after a typed card")
            keyClick(Qt.Key_4)

            waitForPosition("4 / 4")
            compare(session.currentQuestionType, "cloze")
            const clozeField = item("typedAnswerField")
            tryVerify(() => clozeField.activeFocus, 1000, "so does a cloze question")
            typeText("Paris")
            keyClick(Qt.Key_Return)
            tryVerify(() => item("ratingBar").visible)
            keyClick(Qt.Key_3)
            tryVerify(() => session.isFinished)
            compare(keysHarness.reviewCount() - reviewsBefore, 4)
        }

        function test_multipleChoiceFromDigitsArrowsTabAndReturn() {
            open("choices")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_3)
            waitForPosition("2 / 3")
            compare(session.currentQuestionType, "multipleChoice")
            verify(item("selectAnswerHint").visible)
            compare(ringedTexts(), [], "no ring before a key moves it")
            keyClick(Qt.Key_5)
            compare(session.selectedOptionID, "", "no fifth answer")
            keyClick(Qt.Key_2)
            compare(session.selectedOptionID, sheet.model.options[1].id, "2 picks the second answer shown")
            verify(session.isRevealed)
            tryVerify(() => item("ratingBar").visible)
            compare(ringedTexts(), [], "a revealed question shows no ring")
            keyClick(Qt.Key_3)

            waitForPosition("3 / 3")
            compare(session.currentQuestionType, "multipleChoice")
            const shown = sheet.model.options.map(option => option.text)
            keyClick(Qt.Key_Down)
            compare(ringedTexts(), [shown[0]])
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(ringedTexts(), [shown[2]])
            keyClick(Qt.Key_Up)
            compare(ringedTexts(), [shown[1]])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(ringedTexts(), [shown[0]], "Tab goes round the answers")
            keyClick(Qt.Key_Backtab)
            compare(ringedTexts(), [shown[3]])
            verify(!session.isRevealed, "moving the ring chooses nothing")
            keyClick(Qt.Key_Return)
            compare(session.selectedOptionID, sheet.model.options[3].id)
            tryVerify(() => item("ratingBar").visible)
            keyClick(Qt.Key_1)
            tryVerify(() => session.isFinished)
            compare(keysHarness.reviewCount() - reviewsBefore, 3)
        }

        // Space confirms like Return; the ring follows the shuffled rows, whose order is not the stored one.
        function test_spaceConfirmsTheRingedAnswerOfTheShuffledRows() {
            open("choices")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_3)
            waitForPosition("2 / 3")
            compare(optionRows().length, 4)
            // The column lays the new card's rows out at its next polish, which a loaded machine delays.
            tryVerify(() => {
                const rows = optionRows()
                for (let at = 1; at < rows.length; ++at) {
                    if (!rows[at] || !rows[at - 1] || !(rows[at].y > rows[at - 1].y))
                        return false
                }
                return true
            }, 5000, "rows top to bottom in the order shown")
            compare(sheet.model.options.map(option => option.text).sort(), keysHarness.storedOptionTexts().sort())
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Space)
            compare(session.selectedOptionID, sheet.model.options[0].id)
        }

        // The default window is 760 high: a tall card scrolls, the rating bar stays whole inside it.
        function test_theControlsStayInViewOverATallCard() {
            open("tallChoice")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_3)
            waitForPosition("2 / 2")
            mouseClick(optionRows()[0])
            const bar = item("ratingBar")
            tryVerify(() => bar.visible)
            wait(100)
            const scroller = item("cardScroller")
            verify(scroller.contentHeight > scroller.height, "the card is taller than its area")
            const top = bar.mapToItem(root, 0, 0).y
            verify(top >= 0 && top + bar.height <= root.height,
                   "the bar lies inside the window: " + top + " + " + bar.height)
            const sheetTop = sheet.contentItem.mapToItem(root, 0, 0).y
            verify(top + bar.height <= sheetTop + sheet.height, "and inside the sheet")
            keyClick(Qt.Key_3)
            tryVerify(() => session.isFinished)
        }
    }
}
