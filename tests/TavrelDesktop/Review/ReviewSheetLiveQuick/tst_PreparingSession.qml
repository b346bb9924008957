import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// A launch's sheet shows at once, busy, while its session is still being prepared, and takes the
// session's first card when it comes; closing it meanwhile leaves nothing behind.
Item {
    id: root
    width: 1180
    height: 760

    Component {
        id: sheetComponent
        ReviewSessionSheet {}
    }

    TestCase {
        name: "PreparingSession"
        when: windowShown

        property var sheet: null

        function cleanup() {
            if (sheet)
                sheet.destroy()
            sheet = null
            liveReviews.close()
            wait(0)
        }

        function test_theSheetShowsBusyUntilItsSessionComes() {
            const model = liveReviews.openPreparing(liveReviews.prepareCard("new"))
            verify(model, "the sheet's model exists before its session")
            verify(model.isPreparing)
            compare(model.viewModel, null)
            sheet = createTemporaryObject(sheetComponent, root, { model: model })
            tryCompare(sheet, "opened", true)
            const spinner = findChild(sheet.contentItem, "preparingSpinner")
            verify(spinner.visible, "busy while the session is prepared")
            for (const name of ["sessionColumn", "caughtUpState", "deckMissingState", "noMatchesState"])
                verify(!findChild(sheet.contentItem, name).visible, name + " waits for the session")
            keyClick(Qt.Key_Space)
            verify(model.isPreparing, "keys do nothing meanwhile")

            liveReviews.letSessionCome()
            tryVerify(() => !model.isPreparing)
            verify(!spinner.visible)
            tryVerify(() => findChild(sheet.contentItem, "sessionColumn").visible)
            compare(findChild(sheet.contentItem, "positionText").text, "1 / 1")
            compare(findChild(sheet.contentItem, "deckTitle").text, "new")
            verify(findChild(sheet.contentItem, "showAnswerButton").visible
                   || findChild(sheet.contentItem, "checkAnswerButton").visible)
        }

        function test_closingWhilePreparingDropsTheSession() {
            const model = liveReviews.openPreparing(liveReviews.prepareCard("new"))
            sheet = createTemporaryObject(sheetComponent, root, { model: model })
            tryCompare(sheet, "opened", true)
            sheet.destroy()
            sheet = null
            liveReviews.close()
            wait(0)
            liveReviews.letSessionCome()
            wait(0)
            // A new launch afterwards opens and fills its own sheet.
            const next = liveReviews.openPreparing(liveReviews.prepareCard("new"))
            verify(next.isPreparing)
            liveReviews.letSessionCome()
            tryVerify(() => !next.isPreparing && next.hasCard)
        }
    }
}
