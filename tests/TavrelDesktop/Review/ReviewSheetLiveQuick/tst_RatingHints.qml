import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The rating bar's hints over the real session view models: what each card's bar shows is what its
// rating stores, and cards in different states show different hints.
Item {
    id: root
    width: 1180
    height: 760

    Component {
        id: sheetComponent
        ReviewSessionSheet {}
    }

    TestCase {
        id: testCase
        name: "RatingHints"
        when: windowShown

        property var sheet: null
        readonly property var ratings: ["again", "hard", "good", "easy"]

        function cleanup() {
            if (sheet)
                sheet.destroy()
            sheet = null
            liveReviews.close()
            wait(0)
        }

        // Opens the deck's sheet and shows the answer; the bar's four hints, again to easy.
        function revealedHints(deck) {
            const model = liveReviews.open(deck)
            verify(model, "the launch opens a sheet")
            sheet = createTemporaryObject(sheetComponent, root, { model: model })
            tryCompare(sheet, "opened", true)
            tryVerify(() => model.viewModel !== null && model.hasCard, 5000, "the session's card shows")
            model.viewModel.reveal()
            const bar = findChild(sheet.contentItem, "ratingBar")
            tryVerify(() => bar.visible)
            return ratings.map(rating => findChild(findChild(bar, "rating_" + rating), "ratingHint").text)
        }

        function test_eachRatingStoresTheIntervalItsHintShows_data() {
            const rows = []
            for (const kind of ["new", "learning", "mature"]) {
                for (let index = 0; index < 4; ++index)
                    rows.push({ tag: kind + " " + ratings[index], kind: kind, index: index })
            }
            return rows
        }
        function test_eachRatingStoresTheIntervalItsHintShows(data) {
            const deck = liveReviews.prepareCard(data.kind)
            verify(deck !== "", "the card reached its state")
            const hints = revealedHints(deck)
            keyClick(Qt.Key_1 + data.index)
            tryVerify(() => liveReviews.storedInterval(deck) !== "" && sheet.viewModel.isFinished)
            compare(liveReviews.storedInterval(deck), hints[data.index])
        }

        function test_newLearningAndMatureCardsShowTheirOwnHints() {
            const shown = {}
            for (const kind of ["new", "learning", "mature"]) {
                shown[kind] = revealedHints(liveReviews.prepareCard(kind)).join(" ")
                sheet.destroy()
                sheet = null
                liveReviews.close()
            }
            verify(shown["new"] !== shown["learning"], shown["new"] + " | " + shown["learning"])
            verify(shown["learning"] !== shown["mature"], shown["learning"] + " | " + shown["mature"])
            verify(shown["new"] !== shown["mature"], shown["new"] + " | " + shown["mature"])
            verify(shown["mature"].split(" ")[2] !== "1d", "a mature card's Good is more than a day: " + shown["mature"])
        }
    }
}
