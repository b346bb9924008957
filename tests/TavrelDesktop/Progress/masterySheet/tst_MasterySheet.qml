import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1180
    height: 760

    Component {
        id: sheetComponent
        MasteryCardListSheet {}
    }

    TestCase {
        name: "MasterySheet"
        when: windowShown

        property var sheet: null

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                const found = find(children[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                const inContent = find(item.contentItem, name)
                if (inContent)
                    return inContent
            }
            return null
        }
        // Delegates come with the next polish: waits for the item to exist.
        function child(item, name) {
            tryVerify(() => !!find(item, name), 1000, name)
            return find(item, name)
        }
        function present(count, readers) {
            sheet = sheetComponent.createObject(host, {
                model: masteryFixture.sheets.makeMasteryList("mastered", count), level: "mastered",
                readers: readers || null, isPresented: true })
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function cleanup() {
            masteryFixture.failReads(false)
            if (sheet && sheet.visible) {
                sheet.isPresented = false
                tryVerify(() => !sheet || !sheet.visible)
            }
            sheet = null
        }

        function test_1_aLevelWithoutCardsShowsItsEmptyState() {
            present(0)
            const empty = child(sheet.contentItem, "masteryEmptyState")
            tryCompare(empty, "visible", true)
            compare(child(sheet.contentItem, "masteryEmptyText").text, "No cards mastered yet.")
            compare(child(sheet.contentItem, "sheetTitle").text, "Cards mastered")
            compare(child(sheet.contentItem, "sheetSubtitle").text, "0 cards")
            verify(!sheet.model.hasMore)
        }

        // An unreadable page is not an empty level.
        function test_2_anUnreadablePageSaysSoInsteadOfTheEmptyText() {
            masteryFixture.failReads(true)
            present(3)
            tryCompare(child(sheet.contentItem, "masteryEmptyText"), "text", "The cards couldn’t be loaded. Please try again.")
            verify(sheet.model.hasMore)
        }

        function test_3_sixtyOneCardsGiveSixtyOneRowsAndNoSpinner() {
            masteryFixture.seedMastered(61)
            present(61)
            const list = child(sheet.contentItem, "masteryList")
            tryCompare(list, "count", 60)
            verify(sheet.model.hasMore)
            // Scrolling brings the last ten rows on screen, which reads the second page.
            for (let i = 0; i < 20 && list.count < 61; ++i) {
                list.positionViewAtEnd()
                wait(20)
            }
            compare(list.count, 61)
            tryCompare(sheet.model, "hasMore", false)
            verify(!child(sheet.contentItem, "masteryPageSpinner").visible)
            list.positionViewAtBeginning()
            wait(20)
            const first = child(list, "masteryRow0")
            compare(child(first, "rowQuestion").text, "Untitled card")
            compare(child(first, "rowDue").text, "Due now")
            compare(child(first, "rowDeck").text, "Cell Biology")
            compare(child(child(list, "masteryRow1"), "rowDue").text, "in 1 wk.")
            compare(child(sheet.contentItem, "sheetSubtitle").text, "61 cards")
        }

        function test_4_aRowOpensThePreviewAndEscapeClosesOnlyThePreview() {
            present(61)
            const list = child(sheet.contentItem, "masteryList")
            tryCompare(list, "count", 60)
            const row = child(list, "masteryRow1")
            mouseClick(row)
            const loader = child(sheet.contentItem, "masteryPreviewLoader")
            tryCompare(loader, "status", Loader.Ready)
            compare(loader.item.card.front, "Question 1")
            // Without reader hosts the sides are drawn as their plain text.
            verify(child(loader.item, "plainSide").visible)
            keyClick(Qt.Key_Escape)
            tryCompare(loader, "active", false)
            verify(sheet.visible)
            compare(list.count, 60)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet || !sheet.visible)
        }

        // Given the deck page's services, the preview draws the card through their reader hosts.
        function test_5_thePreviewReadsTheCardThroughTheGivenReaders() {
            present(61, masteryFixture.readers)
            const list = child(sheet.contentItem, "masteryList")
            tryCompare(list, "count", 60)
            mouseClick(child(list, "masteryRow1"))
            const loader = child(sheet.contentItem, "masteryPreviewLoader")
            tryCompare(loader, "status", Loader.Ready)
            const question = child(loader.item, "previewQuestion")
            compare(question.host, masteryFixture.readers.reader("previewQuestion"))
            verify(question.host !== null)
            compare(child(loader.item, "previewAnswer").host, masteryFixture.readers.reader("previewAnswer"))
            verify(!child(question, "plainSide").visible)
            keyClick(Qt.Key_Escape)
            tryCompare(loader, "active", false)
        }
    }
}
