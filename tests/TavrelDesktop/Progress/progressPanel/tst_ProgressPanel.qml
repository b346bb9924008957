import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1180
    height: 760

    ProgressPanelView {
        id: panel
        anchors.fill: parent
        progress: panelFixture.progress
    }

    SignalSpy { id: calendarSpy; target: panel; signalName: "openCalendar" }
    SignalSpy { id: deckSpy; target: panel; signalName: "openDeck" }

    TestCase {
        name: "ProgressPanel"
        when: windowShown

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
        // Repeated rows come with the next polish: waits for the item to exist.
        function child(item, name) {
            tryVerify(() => !!find(item, name), 1000, name)
            return find(item, name)
        }
        function tileValue(name) {
            return child(child(panel, name), "value").text
        }

        function init() {
            calendarSpy.clear()
            deckSpy.clear()
        }

        function test_1_beforeAnyFiguresEveryCardSaysSo() {
            panelFixture.showEmpty()
            tryCompare(child(panel, "todayHeadline"), "text", "Nothing due today")
            compare(child(panel, "todayLine").text, "0 of 0 done")
            compare(tileValue("streakTile"), "0")
            compare(tileValue("masteredTile"), "0%")
            compare(tileValue("recallTile"), "—")
            compare(tileValue("weakTile"), "0")
            compare(child(panel, "todayMeter").fillWidth, 0)
            verify(!child(panel, "examCardLoader").visible)
            verify(child(panel, "masteryEmpty").visible)
            compare(child(panel, "masteryEmpty").text, "Add some cards and this fills in.")
            verify(child(panel, "retentionEmpty").visible)
            compare(child(panel, "retentionEmpty").text,
                    "Shown after about 20 rated reviews — fewer and one bad session would swing it wildly.")
            verify(child(panel, "weakEmpty").visible)
            compare(child(panel, "forecastTotal").text, "0 cards, 7 days")
        }

        function test_2_todaysPlanCountsDueAndTheNewCardsThatFit() {
            panelFixture.showToday(12, 30, 20, 5, 30)
            tryCompare(child(panel, "todayHeadline"), "text", "15 cards left today")
            compare(child(panel, "todayLine").text, "5 of 20 done · about 6–10 min left")
            const meter = child(panel, "todayMeter")
            verify(meter.width > 100)
            fuzzyCompare(meter.fillWidth, meter.width / 4, 0.01)
            compare(child(child(panel, "todayCountDue"), "countValue").text, "12")
            compare(child(child(panel, "todayCountNew"), "countValue").text, "8")
            compare(child(child(panel, "todayCountDone"), "countValue").text, "5")

            panelFixture.showToday(12, 30, 20, 5, 0)
            tryCompare(child(panel, "todayLine"), "text", "5 of 20 done")
        }

        function test_3_retentionWellBelowTargetTintsTheMeter() {
            panelFixture.showRetention(0.84, 0.9)
            tryCompare(child(panel, "retentionPercent"), "text", "84%")
            compare(child(panel, "retentionTarget").text, "target 90%")
            verify(child(panel, "retentionMeter").tinted)
            compare(child(panel, "retentionMeter").tint, Theme.warning)
            compare(tileValue("recallTile"), "84%")
            panelFixture.showRetention(0.86, 0.9)
            tryCompare(child(panel, "retentionPercent"), "text", "86%")
            verify(!child(panel, "retentionMeter").tinted)
        }

        function test_4_everyCardFilled() {
            panelFixture.showFull()
            tryCompare(child(panel, "examTitle"), "text", "Biology final")
            verify(child(panel, "examCard").visible)
            compare(child(panel, "examDays").text, "· 12 days to the exam")
            compare(child(panel, "examPacing").text, "Behind")
            compare(child(panel, "examCoverage").text,
                    "72% ready by exam day if you follow the plan · about 34 cards a day")
            compare(child(panel, "masteryPercent").text, "65%")
            compare(child(panel, "masteryCaption").text, "mastered · 200 cards")
            tryVerify(() => child(panel, "statusBar").segments.length === 4)
            const segments = child(panel, "statusBar").segments
            compare(segments[0].status, "mastered")
            compare(child(panel, "weakLine").text, "9 cards you keep forgetting")
            compare(child(panel, "forecastTotal").text, "69 cards, 7 days")
            compare(child(panel, "forecastBars").labels[0], "Today")
        }

        function test_5_theStreakTileOpensTheCalendarAndAWeakDeckItsDeck() {
            panelFixture.showFull()
            const tile = child(panel, "streakTile")
            tryCompare(tile.contentItem, "value", "7")
            mouseClick(tile)
            compare(calendarSpy.count, 1)
            const row = child(panel, "weakDeck_00000001-0000-0000-0000-000000000000")
            const scroller = child(panel, "progressScroller")
            scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
            wait(50)
            mouseClick(row)
            compare(deckSpy.count, 1)
            compare(deckSpy.signalArguments[0][0], "00000001-0000-0000-0000-000000000000")
            panel.opensDecks = false
            verify(!row.enabled)
            panel.opensDecks = true
        }

        // Keyboard only: the streak tile and a weak deck show a ring when Tab reaches them (a click
        // shows none), and Space opens what a click opens.
        function test_6_theTileAndTheWeakDecksShowTheirFocusAndOpenFromTheKeyboard() {
            panelFixture.showFull()
            const tile = child(panel, "streakTile")
            const row = child(panel, "weakDeck_00000001-0000-0000-0000-000000000000")
            mouseClick(tile)
            verify(!tile.background.visible, "a click shows no ring")
            calendarSpy.clear()
            deckSpy.clear()
            for (const control of [tile, row]) {
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(control.background.visible, control.objectName)
                compare(control.background.border.width, 2)
                verify(Qt.colorEqual(control.background.border.color, Theme.accentStrong))
                keyClick(Qt.Key_Space)
            }
            compare(calendarSpy.count, 1)
            compare(deckSpy.count, 1)
        }
    }
}
