import QtQuick
import QtTest
import Tavrel.Desktop

// The review card over the real session and sheet models, drawn natively: each card kind in each
// question type its kind may be asked as shows its question (blanks masked, the answers, the field)
// and, revealed, its answer, never a cloze marker.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: cardComponent
        ReviewCardView { width: 640; reduceMotion: true }
    }

    TestCase {
        name: "ReviewCard"
        when: windowShown

        function blockTexts(card, columnName) {
            const column = findChild(card, columnName)
            verify(column, columnName)
            const texts = []
            for (let i = 0; i < column.children.length; ++i) {
                const text = findChild(column.children[i], "blockText")
                if (text && text.visible)
                    texts.push(text.text)
            }
            return texts.join("\n")
        }
        function shown(card, name) {
            const item = findChild(card, name)
            return item !== null && item.visible
        }

        function test_everyKindInEveryQuestionType_data() {
            const rows = []
            for (const kind of reviewCards.kinds()) {
                for (const type of kind.questionTypes)
                    rows.push({ tag: kind.name + " as " + type, kind: kind, type: type })
            }
            return rows
        }
        function test_everyKindInEveryQuestionType(data) {
            const sheet = reviewCards.open(data.kind.name, data.type)
            verify(sheet, "the session asks the kind as " + data.type)
            const session = sheet.viewModel
            const card = createTemporaryObject(cardComponent, root, { cardModel: sheet, viewModel: session })
            const typed = data.type === "typedAnswer" || data.type === "cloze"
            const choice = data.type === "multipleChoice"

            const question = blockTexts(card, "frontBlocks")
            for (const text of data.kind.questionShows)
                verify(question.indexOf(text) >= 0, question)
            for (const text of data.kind.questionHides)
                verify(question.indexOf(text) < 0, question)
            compare(shown(card, "typedAnswerField"), typed)
            compare(shown(card, "answerOptions"), choice)
            compare(findChild(card, "answerOptionRows").children.length - 1, choice ? data.kind.options : 0,
                    "one row per answer, beside the repeater")
            compare(shown(card, "typedAnswerPrompt"), typed && data.kind.isCloze, "both cloze cards have two blanks")
            compare(findChild(card, "backClip").height, 0)

            if (typed) {
                session.typedAnswer = data.kind.typedAnswer
                session.checkTypedAnswer()
            } else if (choice) {
                mouseClick(findChild(card, "option_Carbon dioxide"))
            } else {
                session.reveal()
            }
            verify(session.isRevealed)
            // Revealed, a card with answers shows them with the correct one marked, however it was
            // asked but typed: a reveal-and-rate question has no other answer when the back is empty.
            const answersShown = choice || (data.type === "revealAndRate" && data.kind.options > 0)
            compare(shown(card, "answerOptions"), answersShown)
            if (answersShown) {
                const column = findChild(card, "answerOptionRows")
                const rows = []
                for (let i = 0; i < column.children.length; ++i) {
                    if (column.children[i].contentItem)
                        rows.push(column.children[i])
                }
                compare(rows.length, data.kind.options)
                compare(rows.filter(row => row.contentItem.look === "correct").length, 1)
            }
            const revealedFront = blockTexts(card, "frontBlocks")
            verify(revealedFront.indexOf(data.kind.revealedFront) >= 0, revealedFront)
            const answer = blockTexts(card, "frontBlocks") + "\n" + blockTexts(card, "backBlocks")
            for (const text of data.kind.answerShows)
                verify(answer.indexOf(text) >= 0, answer)
            verify(answer.indexOf("{{") < 0, answer)
            tryVerify(() => findChild(card, "backClip").height > 1)
            if (typed)
                compare(findChild(card, "typedAnswerResultText").text, "Your answer matches")
        }

        function test_severalBlanksSayWhatToType() {
            const sheet = reviewCards.open("cloze", "typedAnswer")
            const card = createTemporaryObject(cardComponent, root, { cardModel: sheet, viewModel: sheet.viewModel })
            const prompt = findChild(card, "typedAnswerPrompt")
            verify(prompt.visible)
            compare(prompt.text, "Fill in the 2 blanks in order, separated by commas")
            verify(prompt.y < findChild(card, "typedAnswerBox").y, "with the question, above the field")
        }
    }
}
