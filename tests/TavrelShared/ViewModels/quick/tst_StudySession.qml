import QtQuick
import QtTest
import Tavrel.ViewModels

// A review session driven the way its screen drives it: properties read and written, actions called.
TestCase {
    name: "StudySession"

    // Typed, so the module's registration of the type is checked too.
    property StudySessionViewModel session: null

    SignalSpy {
        id: typedAnswerSpy
        target: session
        signalName: "typedAnswerChanged"
    }

    function init() {
        fixture.ratingsFail = false
    }

    function cleanup() {
        session = null
    }

    function test_loads_reveals_rates_and_finishes() {
        session = fixture.startSession("basic")
        verify(session !== null)
        compare(session.deckTitle, "Physiology")
        compare(session.cardCount, 2)
        compare(session.index, 0)
        compare(session.activePreset, "study")
        verify(!session.isRevealed)
        verify(!session.isFinished)
        const first = session.frontBlocks[0].text
        verify(first === "Q0" || first === "Q1", first)
        compare(session.backBlocks[0].text, "A" + first.slice(1))

        // A rating before the answer shows, or one the session does not know, changes nothing.
        session.rate("good")
        session.reveal()
        verify(session.isRevealed)
        session.rate("great")
        compare(session.index, 0)

        session.rate("good")
        compare(session.index, 1)
        verify(!session.isRevealed)
        compare(session.progressFraction, 0.5)
        verify(session.frontBlocks[0].text !== first)
        compare(fixture.pausedCompletedCount(), 1)

        session.reveal()
        session.rate("again")
        verify(session.isFinished)
        verify(session.hasIncorrectCards)
        compare(session.frontBlocks.length, 0)
        compare(session.summary.deckTitle, "Physiology")
        compare(session.summary.reviewedCount, 2)
        compare(session.summary.incorrectCount, 1)
        compare(fixture.pausedCompletedCount(), -1)
    }

    function test_a_failed_rating_keeps_its_card() {
        session = fixture.startSession("basic")
        const first = session.frontBlocks[0].text
        session.reveal()

        fixture.ratingsFail = true
        session.rate("good")
        compare(session.index, 0)
        compare(session.frontBlocks[0].text, first)
        verify(session.isRevealed)
        compare(session.failureMessage,
                "This rating couldn't be saved. The card stays here so your review history stays complete.")
        compare(fixture.pausedCompletedCount(), -1)

        fixture.ratingsFail = false
        session.rate("good")
        compare(session.index, 1)
        compare(session.failureMessage, "")
        verify(session.frontBlocks[0].text !== first)
        compare(fixture.pausedCompletedCount(), 1)
    }

    function test_a_typed_answer_data() {
        return [
            { tag: "right", deck: "typed", answer: "  paris ", correct: true },
            { tag: "accents and case", deck: "typed", answer: "PÀRIS", correct: true },
            { tag: "wrong", deck: "typed", answer: "Lyon", correct: false },
            { tag: "cloze deletions in order", deck: "cloze", answer: "Heart, blood", correct: true },
            { tag: "cloze back", deck: "cloze", answer: "Circulation", correct: false },
        ]
    }

    // The test preset asks these cards as typed questions and moves on once an answer is recorded.
    function test_a_typed_answer(data) {
        session = fixture.startSession(data.deck, "test")
        compare(session.activePreset, "test")
        verify(session.isTypedAnswerQuestion)

        // Nothing typed yet: checking does nothing.
        session.checkTypedAnswer()
        compare(session.index, 0)

        typedAnswerSpy.clear()
        session.typedAnswer = data.answer
        session.typedAnswer = data.answer
        compare(typedAnswerSpy.count, 1)
        compare(session.typedAnswer, data.answer)
        session.checkTypedAnswer()

        verify(session.isFinished)
        compare(session.summary.answeredCount, 1)
        compare(session.summary.correctCount, data.correct ? 1 : 0)
        compare(session.summary.incorrectCount, data.correct ? 0 : 1)
        compare(session.summary.reviewedCount, 0)
        compare(session.hasIncorrectCards, !data.correct)
    }
}
