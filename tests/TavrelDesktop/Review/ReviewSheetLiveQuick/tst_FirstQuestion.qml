import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The first question of a session, whichever way the session comes (prepared while the sheet opens,
// or there at once) and whatever its preset: a multiple-choice question shows its answers and takes
// a digit, a typed or cloze question has the caret in its field, so it is answered and checked from
// the keyboard alone.
Item {
    id: root
    width: 1180
    height: 760

    Component {
        id: sheetComponent
        ReviewSessionSheet {}
    }

    TestCase {
        name: "FirstQuestion"
        when: windowShown

        property var sheet: null

        function cleanup() {
            if (sheet)
                sheet.destroy()
            sheet = null
            liveReviews.close()
            liveReviews.prepareKindUnderPreset("basic", "study")
            wait(0)
        }

        function questionRows() {
            const rows = []
            for (const preset of ["test", "practice", "study"])
                for (const kind of ["multipleChoice", "typedAnswer", "cloze"])
                    for (const late of [true, false])
                        rows.push({ tag: preset + " " + kind + (late ? " prepared" : " at once"),
                                    preset: preset, kind: kind, late: late })
            return rows
        }

        function openSheet(data) {
            const deck = liveReviews.prepareKindUnderPreset(data.kind, data.preset)
            verify(deck !== "")
            const model = data.late ? liveReviews.openPreparing(deck) : liveReviews.open(deck)
            sheet = createTemporaryObject(sheetComponent, root, { model: model })
            if (data.late) {
                tryCompare(sheet, "opened", true)
                liveReviews.letSessionCome()
            }
            tryVerify(() => model.viewModel !== null && model.hasCard)
            tryVerify(() => findChild(sheet.contentItem, "sessionColumn").visible)
            return model
        }

        // A right-to-left deck name in the header keeps to the layout's side, beside the close button.
        function test_aRightToLeftDeckNameStaysBesideTheCloseButton() {
            const name = "\u05e7\u05e8\u05d3\u05d9\u05d5\u05dc\u05d5\u05d2\u05d9\u05d4 \u05de\u05ea\u05e7\u05d3\u05de\u05ea"
            const model = liveReviews.open(liveReviews.prepareCard(name))
            sheet = createTemporaryObject(sheetComponent, root, { model: model })
            tryCompare(sheet, "opened", true)
            const title = findChild(sheet.contentItem, "deckTitle")
            compare(title.text, name)
            verify(title.contentWidth < title.width / 2, "the name is shorter than its room")
            compare(title.effectiveHorizontalAlignment, Text.AlignLeft)
            const close = findChild(sheet.contentItem, "closeButton")
            const nameStart = title.mapToItem(sheet.contentItem, title.leftPadding, 0).x
            verify(nameStart - (close.mapToItem(sheet.contentItem, 0, 0).x + close.width) < 20,
                   "the name starts beside the close button")
        }

        function test_theFirstQuestionIsAnsweredFromTheKeyboard_data() { return questionRows() }
        function test_theFirstQuestionIsAnsweredFromTheKeyboard(data) {
            const model = openSheet(data)
            const viewModel = model.viewModel
            const type = viewModel.currentQuestionType
            if (type === "multipleChoice") {
                const answers = findChild(sheet.contentItem, "answerOptions")
                tryCompare(answers, "visible", true)
                compare(model.options.length, 3, "the card's answers")
                const rows = findChild(answers, "answerOptionRows")
                tryVerify(() => rows.height > 0, 1000, "the answers are drawn")
                tryVerify(() => answers.activeFocus, 1000, "the answers have the keyboard")
                const correct = model.options.findIndex(option => option.isCorrect)
                keyClick(Qt.Key_1 + correct)
                verify(viewModel.isFinished || viewModel.selectedOptionID !== "", "the digit chose an answer")
            } else if (type === "typedAnswer" || type === "cloze") {
                const field = findChild(sheet.contentItem, "typedAnswerField")
                tryVerify(() => field.activeFocus, 1000, "the caret is in the answer field")
                for (const character of liveReviews.typedAnswerOf(data.kind))
                    keyClick(character)
                compare(viewModel.typedAnswer, liveReviews.typedAnswerOf(data.kind))
                keyClick(Qt.Key_Return)
                tryVerify(() => viewModel.isRevealed || viewModel.isFinished, 1000, "Return checked the answer")
            } else {
                // Study and practice sessions ask their first card to be shown: Space does, from
                // wherever the keyboard is.
                verify(data.preset !== "test", "a test asks every card by typing or choosing")
                keyClick(Qt.Key_Space)
                tryVerify(() => viewModel.isRevealed)
            }
        }
    }
}
