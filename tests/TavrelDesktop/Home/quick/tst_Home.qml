import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1000
    height: 820

    HomeDashboardView {
        id: dashboard
        anchors.fill: parent
        focus: true
        home: homeModel
        progress: progressModel
        folders: foldersModel
    }

    HomeDailyGoalSheet {
        id: looseSheet
        home: homeModel
        figures: HomeDashboard { home: homeModel; progress: progressModel }
        onDismissed: isPresented = false
    }

    PomodoroSidebarItem {
        id: pomodoroItem
        x: 20
        y: host.height - 66
        pomodoro: pomodoroController
    }

    Component {
        id: highlightCardComponent
        HomeHighlightCard { width: 220; title: "Daily goal" }
    }

    SignalSpy { id: reviewSpy; target: dashboard; signalName: "reviewRequested" }
    SignalSpy { id: folderSpy; target: dashboard; signalName: "openFolder" }
    SignalSpy { id: deckSpy; target: dashboard; signalName: "openDeck" }
    SignalSpy { id: masterySpy; target: dashboard; signalName: "masteryListRequested" }

    // Test functions run in name order: the empty library first, then the seeded one.
    TestCase {
        name: "Home"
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
        function child(item, name) {
            const found = find(item, name)
            verify(found, name)
            return found
        }
        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function goalSheet() {
            return dashboard.goalEditor
        }

        function init() {
            reviewSpy.clear()
            folderSpy.clear()
            deckSpy.clear()
            masterySpy.clear()
        }

        function test_a_emptyLibraryShowsEveryFallback() {
            const noDecks = child(dashboard, "noDecksText")
            verify(noDecks.visible)
            compare(noDecks.text, "Your decks will appear here for one-click access.")
            verify(child(dashboard, "caughtUp").visible)
            compare(child(dashboard, "caughtUpText").text, "You're all caught up")
            verify(!child(dashboard, "studyButton").visible)
            compare(child(dashboard, "heroSubtitle").text, "Keep building your knowledge, one card at a time.")
            compare(child(dashboard, "heroTitle").text, "Ready to study?")
            compare(child(dashboard, "streakPillLabel").text, "0-day streak")
            const goal = child(dashboard, "goalCard")
            compare(child(goal, "caption").text, "0 / 40 cards")
            compare(child(goal, "progressBar").fraction, 0)
            compare(child(child(dashboard, "masteredCard"), "value").text, "0")
            compare(child(child(dashboard, "streakCard"), "title").text, "0-day streak")
            // An empty library finds nothing.
            const input = child(dashboard, "searchInput")
            input.forceActiveFocus()
            typeText("bio")
            compare(child(dashboard, "noMatches").text, "Nothing matches \u201Cbio\u201D.")
            keyClick(Qt.Key_Escape)
            verify(!input.activeFocus)
            child(dashboard, "homeSearch").search.query = ""
        }

        function test_b_seededLibraryStartsStudying() {
            homeFixture.seedLibrary()
            // The rows are laid out when the next frame is prepared.
            waitForRendering(dashboard)
            const first = child(dashboard, "deckRow_0")
            compare(child(first, "title").text, "Cell biology")
            // Its three cards are new, not due; being new, they are still what Home offers to study.
            compare(child(first, "summary").text, "Mastered 0% \u00B7 0 cards due")
            compare(child(child(dashboard, "deckRow_1"), "summary").text, "Mastered 0% \u00B7 0 cards due")
            verify(!child(dashboard, "noDecksText").visible)
            const study = child(dashboard, "studyButton")
            verify(study.visible)
            compare(child(study, "studyButtonTitle").text, "Start studying")
            compare(study.ToolTip.text, "Review the deck with the most cards due")
            verify(!child(dashboard, "caughtUp").visible)
            mouseClick(study)
            compare(reviewSpy.count, 1)
            const launch = reviewSpy.signalArguments[0][0]
            verify(launch.isValid)
            compare(launch.deckId.toLowerCase(), homeFixture.cellBiologyId.toLowerCase())
            verify(!launch.resume)
            // A deck row opens its deck and never starts a review.
            mouseClick(first)
            compare(deckSpy.count, 1)
            compare(deckSpy.signalArguments[0][0].toLowerCase(), homeFixture.cellBiologyId.toLowerCase())
            compare(reviewSpy.count, 1)
        }

        function test_c_goalCardCaptionAndTooltip() {
            homeFixture.setGoalTarget(20)
            homeFixture.recordReviews(19)
            const goal = child(dashboard, "goalCard")
            compare(child(goal, "caption").text, "19 / 20 cards")
            compare(goal.help, "1 card to go \u2014 change the daily target")
            fuzzyCompare(child(goal, "progressBar").fraction, 0.95, 1e-9)
            homeFixture.recordReviews(6)
            compare(child(goal, "caption").text, "25 / 20 cards")
            compare(goal.help, "Goal reached \u2014 change the daily target")
            compare(child(goal, "progressBar").clampedFraction, 1)
            // The other two cards hand on their clicks.
            mouseClick(child(dashboard, "masteredCard"))
            compare(masterySpy.count, 1)
            compare(masterySpy.signalArguments[0][0], "mastered")
        }

        function test_c2_highlightCardProgressIsClampedAndShownOnlyWhenAsked_data() {
            return [
                { tag: "no bar", shows: false, progress: 0, fill: -1 },
                { tag: "below zero", shows: true, progress: -0.2, fill: 0 },
                { tag: "half", shows: true, progress: 0.5, fill: 0.5 },
                { tag: "beyond one", shows: true, progress: 1.4, fill: 1 }
            ]
        }
        function test_c2_highlightCardProgressIsClampedAndShownOnlyWhenAsked(data) {
            const card = createTemporaryObject(highlightCardComponent, host,
                                               { showsProgress: data.shows, progress: data.progress })
            const bar = child(card, "progressBar")
            compare(bar.visible, data.shows)
            if (!data.shows)
                return
            verify(child(bar, "track").visible, "the track is always drawn")
            compare(child(bar, "fill").width, data.fill * bar.width)
        }

        function test_d_goalSheetStepsAndSavesClamped() {
            mouseClick(child(dashboard, "goalCard"))
            const sheet = goalSheet()
            tryVerify(() => sheet.opened)
            compare(child(sheet, "targetValue").text, "20")
            compare(child(sheet, "reviewedToday").text,
                    "25 reviewed today. Changing the target keeps that count unchanged.")
            compare(child(sheet, "allowedRange").text, "Allowed range: 1\u2013500 cards.")
            mouseClick(child(sheet, "incrementButton"))
            compare(child(sheet, "targetValue").text, "21")
            keyClick(Qt.Key_Return)
            tryVerify(() => !sheet.visible)
            compare(homeFixture.storedGoalTarget(), 21)
            compare(child(child(dashboard, "goalCard"), "caption").text, "25 / 21 cards")

            // Cancel after stepping stores nothing; reopening starts from the goal again.
            dashboard.openGoalEditor()
            tryVerify(() => sheet.opened)
            mouseClick(child(sheet, "decrementButton"))
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
            compare(homeFixture.storedGoalTarget(), 21)
            dashboard.openGoalEditor()
            tryVerify(() => sheet.opened)
            compare(child(sheet, "targetValue").text, "21")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
        }

        function test_da_theStepperIsReachedWithTabAndSteppedWithTheKeys() {
            const stored = homeFixture.storedGoalTarget()
            dashboard.openGoalEditor()
            const sheet = goalSheet()
            tryVerify(() => sheet.opened)
            const minus = child(sheet, "decrementButton")
            const plus = child(sheet, "incrementButton")
            for (let tabs = 0; tabs < 8 && !minus.activeFocus; ++tabs)
                keyClick(Qt.Key_Tab)
            verify(minus.activeFocus, "Tab reaches the stepper")
            const start = sheet.target
            keyClick(Qt.Key_Up)
            compare(sheet.target, start + 1)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(sheet.target, start - 1)
            keyClick(Qt.Key_Space)
            compare(sheet.target, start - 2, "Space presses the focused minus")
            keyClick(Qt.Key_Tab)
            verify(plus.activeFocus)
            keyClick(Qt.Key_Space)
            compare(sheet.target, start - 1)

            // At the top end the plus button gives way to the minus, and the keys go on working.
            sheet.target = 499
            keyClick(Qt.Key_Up)
            compare(sheet.target, 500)
            verify(!plus.enabled)
            tryVerify(() => minus.activeFocus)
            keyClick(Qt.Key_Up)
            compare(sheet.target, 500)
            keyClick(Qt.Key_Down)
            compare(sheet.target, 499)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
            compare(homeFixture.storedGoalTarget(), stored, "stepping saved nothing")
        }

        function test_e_aStoredGoalOutsideTheRangeSavesClamped() {
            looseSheet.goalTarget = 900
            looseSheet.isPresented = true
            tryVerify(() => looseSheet.opened)
            compare(child(looseSheet, "targetValue").text, "900")
            verify(!child(looseSheet, "incrementButton").enabled)
            keyClick(Qt.Key_Return)
            tryVerify(() => !looseSheet.visible)
            compare(homeFixture.storedGoalTarget(), 500)
            // Stepping down from beyond the range lands inside it.
            looseSheet.isPresented = true
            tryVerify(() => looseSheet.opened)
            mouseClick(child(looseSheet, "decrementButton"))
            compare(child(looseSheet, "targetValue").text, "500")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !looseSheet.visible)
            homeFixture.setGoalTarget(21)
        }

        function test_f_aFailedGoalSaveKeepsTheSheetOpenWithTheError() {
            homeFixture.failGoalSaves()
            dashboard.openGoalEditor()
            const sheet = goalSheet()
            tryVerify(() => sheet.opened)
            mouseClick(child(sheet, "incrementButton"))
            keyClick(Qt.Key_Return)
            wait(50)
            verify(sheet.visible)
            const error = child(sheet, "goalError")
            verify(error.visible)
            compare(error.text, "The daily goal could not be saved. Please try again.")
            compare(homeFixture.storedGoalTarget(), 21)
            homeFixture.healGoalSaves()
            keyClick(Qt.Key_Return)
            tryVerify(() => !sheet.visible)
            compare(homeFixture.storedGoalTarget(), 22)
            // The next presentation starts without the old error.
            dashboard.openGoalEditor()
            tryVerify(() => sheet.opened)
            verify(!child(sheet, "goalError").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
        }

        function test_g_searchFindsFoldersBeforeDecksAndOpensTheFirst() {
            const input = child(dashboard, "searchInput")
            const hint = child(dashboard, "shortcutHint")
            verify(hint.visible)
            dashboard.forceActiveFocus()
            keySequence("Ctrl+F")
            tryVerify(() => input.activeFocus)
            typeText("bio")
            const panel = child(dashboard, "searchResultsPanel")
            verify(panel.visible)
            verify(!hint.visible)
            verify(child(dashboard, "clearButton").visible)
            const first = child(panel, "searchResult_0")
            compare(child(first, "name").text, "Biology")
            compare(child(first, "kindLabel").text, "Folder")
            const second = child(panel, "searchResult_1")
            compare(child(second, "name").text, "Cell biology")
            compare(child(second, "kindLabel").text, "Deck")
            keyClick(Qt.Key_Return)
            compare(folderSpy.count, 1)
            compare(folderSpy.signalArguments[0][0].toLowerCase(), homeFixture.biologyId.toLowerCase())
            compare(input.text, "")
            verify(!panel.visible)
            verify(hint.visible)
        }

        function test_g2_ctrlFWaitsWhileASheetLiesOverHome() {
            const input = child(dashboard, "searchInput")
            const shortcut = findChild(dashboard, "searchShortcut")
            verify(shortcut)
            verify(shortcut.enabled)
            dashboard.isCoveredBySheet = true
            verify(!shortcut.enabled, "the shell's sheet over Home")
            dashboard.forceActiveFocus()
            keySequence("Ctrl+F")
            wait(20)
            verify(!input.activeFocus)
            dashboard.isCoveredBySheet = false
            verify(shortcut.enabled)

            dashboard.openGoalEditor()
            tryVerify(() => goalSheet().opened)
            verify(!shortcut.enabled, "the goal sheet")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !goalSheet().visible)
            verify(shortcut.enabled)
        }

        function test_h_spacesOnlyShowNoPanelAndEscapeKeepsTheQuery() {
            const input = child(dashboard, "searchInput")
            input.forceActiveFocus()
            typeText("   ")
            verify(!child(dashboard, "searchResultsPanel").visible)
            verify(child(dashboard, "shortcutHint").visible)
            typeText("xyz")
            compare(child(dashboard, "noMatches").text, "Nothing matches \u201Cxyz\u201D.")
            keyClick(Qt.Key_Return)
            compare(folderSpy.count + deckSpy.count, 0)
            keyClick(Qt.Key_Escape)
            verify(!input.activeFocus)
            verify(child(dashboard, "searchResultsPanel").visible)
            mouseClick(child(dashboard, "clearButton"))
            verify(!child(dashboard, "searchResultsPanel").visible)
        }

        function test_i_narrowWidthLeavesThePillAlone() {
            dashboard.anchors.fill = undefined
            dashboard.width = 420
            verify(child(dashboard, "homeSearch").visible)
            compare(child(dashboard, "homeSearch").width, 180)
            dashboard.width = 300
            verify(!child(dashboard, "homeSearch").visible)
            verify(child(dashboard, "streakPill").visible)
            dashboard.anchors.fill = host
        }

        function test_j_pomodoroItemAndPopover() {
            compare(pomodoroItem.statusLine, "Pomodoro")
            verify(child(pomodoroItem, "timerSymbol").visible)
            verify(!child(pomodoroItem, "miniRing").visible)
            mouseClick(pomodoroItem)
            verify(pomodoroItem.isPresented)
            const popup = pomodoroItem.popup
            tryVerify(() => popup.opened)
            let popover = child(popup, "pomodoroPopover")
            compare(child(popover, "phaseTitle").text, "Ready to focus")
            compare(child(popover, "statusText").text, "Ready when you are")
            compare(child(popover, "primaryButton").title, "Start")
            compare(child(popover, "primaryButton").systemImage, "play.fill")
            verify(!child(popover, "skipButton").visible)
            verify(!child(popover, "resetButton").visible)
            compare(child(popover, "settingsSummary").text, "25 \u00B7 5 \u00B7 15 min, long break every 4, auto")

            mouseClick(child(popover, "primaryButton"))
            homeFixture.advancePomodoroClock(1)
            pomodoroController.refresh()
            compare(pomodoroItem.statusLine, "Focus \u2014 24:59")
            compare(pomodoroItem.ToolTip.text, "Focus \u2014 24:59")
            verify(child(pomodoroItem, "miniRing").visible)
            compare(child(popover, "remainingText").text, "24:59")
            compare(child(popover, "statusText").text, "Stay on this one thing")
            compare(child(popover, "primaryButton").title, "Pause")
            compare(child(popover, "primaryButton").systemImage, "pause.fill")
            verify(child(popover, "skipButton").visible)
            verify(child(popover, "resetButton").visible)

            mouseClick(child(popover, "primaryButton"))
            compare(child(popover, "statusText").text, "Paused")
            compare(child(popover, "primaryButton").title, "Resume")
            compare(child(pomodoroItem, "miniRing").arcOpacity, 0.45)

            // The Timings editor applies each step at once; Sound leaves the timings alone.
            mouseClick(child(popover, "timingsHeader"))
            verify(child(popover, "timingsEditor").visible)
            verify(!child(popover, "settingsSummary").visible)
            mouseClick(child(child(popover, "focusRow"), "incrementButton"))
            compare(pomodoroController.focusMinutes, 26)
            const sound = child(child(popover, "soundRow"), "switch")
            const chimeBefore = pomodoroController.isChimeEnabled
            mouseClick(sound)
            compare(pomodoroController.isChimeEnabled, !chimeBefore)
            compare(pomodoroController.focusMinutes, 26)
            mouseClick(sound)

            mouseClick(child(popover, "resetButton"))
            verify(pomodoroController.isIdle)
            compare(pomodoroItem.statusLine, "Pomodoro")
            mouseClick(child(child(popover, "focusRow"), "decrementButton"))
            compare(pomodoroController.focusMinutes, 25)

            // Escape dismisses; the next presentation starts with the editor closed.
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup.visible)
            verify(!pomodoroItem.isPresented)
            mouseClick(pomodoroItem)
            tryVerify(() => popup.opened)
            popover = child(popup, "pomodoroPopover")
            verify(!child(popover, "timingsEditor").visible)
            verify(child(popover, "settingsSummary").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup.visible)
        }
    }
}
