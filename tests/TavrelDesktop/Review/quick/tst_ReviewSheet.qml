import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The review session sheet over stand-in view models (no session logic): every published value is a
// plain property the test sets, every action is recorded.
Item {
    id: root
    width: 900
    height: 800

    component FakeSession: QtObject {
        property int index: 0
        property bool isFinished: false
        property bool isRevealed: false
        property string selectedOptionID: ""
        property string typedAnswer: ""
        property var frontBlocks: [{ kind: 0, text: "What is ATP?", hasData: false, failed: false }]
        property var backBlocks: [{ kind: 0, text: "Energy currency", hasData: false, failed: false }]
        property int cardCount: 3
        property real progressFraction: 0
        property string deckTitle: "Bio"
        property string activePreset: "study"
        property bool isDeckMissing: false
        property bool isEmpty: false
        property bool isEmptyBecauseOfFilters: false
        property string emptyFilterMessage: ""
        property string currentQuestionType: "revealAndRate"
        property bool isMultipleChoiceQuestion: currentQuestionType === "multipleChoice"
        property bool isTypedAnswerQuestion: currentQuestionType === "typedAnswer" || currentQuestionType === "cloze"
        property string failureMessage: ""
        property bool canRepeatSession: true
        property bool hasIncorrectCards: false
        property var summary: undefined
        property var calls: []
        function record(name) { calls = calls.concat([name]) }
        function reveal() { record("reveal"); isRevealed = true }
        function checkTypedAnswer() { record("check"); isRevealed = true }
        function continueAfterAnswer() { record("continue") }
        function selectOption(id) { record("select:" + id); selectedOptionID = id; isRevealed = true }
        function rate(rating) { record("rate:" + rating) }
        function restart() { record("restart"); isFinished = false }
        function repeatSession() { record("repeat"); isFinished = false }
        function studyIncorrectCards() { record("mistakes"); isFinished = false }
    }

    component FakeSheetModel: QtObject {
        property QtObject viewModel: null
        property QtObject player: null
        property QtObject frontReader: null
        property QtObject backReader: null
        readonly property QtObject primaryFrontReader: frontReader
        property QtObject spareFrontReader: null
        readonly property var primaryFrontSide: frontSide
        property var spareFrontSide: ({ blocks: [] })
        property bool questionOnSpare: false
        property bool hasCard: true
        property string cardTypeTitle: "Basic"
        property string cardTypeSymbol: "rectangle.on.rectangle"
        property var options: []
        property var frontSide: ({ blocks: [] })
        property var backSide: ({ blocks: [] })
        property string typedAnswerResult: ""
        property string positionText: "1 / 3"
        property bool hasSourceNote: false
        property string sourceNoteTitle: ""
        property int notesOpened: 0
        property int sessionEndsAsked: 0
        function nextReviewText(date) { return "Some cards return in 1 day." }
        function sessionEndShowsSummary() { sessionEndsAsked += 1; return true }
        function openSourceNote() { notesOpened += 1 }
    }

    // A card reader that has drawn every side at once; the test plays its image taps.
    component FakeReader: QtObject {
        property real height: 120
        property bool isRendered: true
        property QtObject webView: null
        signal imageTapped(var tap)
        function renderSide(side, theme) { return true }
        function isShowingSide(side, theme) { return true }
        function previewTextsOfSide(side) { return [] }
    }

    Component { id: sessionComponent; FakeSession {} }
    Component { id: readerComponent; FakeReader {} }
    Component { id: sheetModelComponent; FakeSheetModel {} }
    Component {
        id: sheetComponent
        ReviewSessionSheet {}
    }

    function summaryValue(firstOfDay) {
        return {
            deckTitle: "Bio", presetText: "study", reviewedCount: 3, multipleChoiceTotal: 0,
            multipleChoiceCorrect: 0, dueNextCount: 0, answeredCount: 0, correctCount: 0, incorrectCount: 0,
            ratingCountValues: [{ rating: "again", count: 0 }, { rating: "hard", count: 0 },
                                { rating: "good", count: 3 }, { rating: "easy", count: 0 }],
            nextDueDate: new Date(), isFirstSessionOfDay: firstOfDay, dayStreak: 1
        }
    }

    TestCase {
        id: testCase
        name: "ReviewSheet"
        when: windowShown

        property QtObject session: null
        property QtObject model: null
        property var sheet: null
        property int closeRequests: 0

        // `withSettings`: the sheet gets the harness's settings forms, so it offers its settings.
        function open(configure, withSettings) {
            session = sessionComponent.createObject(root)
            model = sheetModelComponent.createObject(root, { viewModel: session, player: reviewHarness.makePlayer() })
            if (configure)
                configure(session, model)
            closeRequests = 0
            const properties = { model: model, celebrations: reviewHarness }
            if (withSettings)
                properties.settingsForms = reviewHarness
            sheet = createTemporaryObject(sheetComponent, root, properties)
            sheet.closeRequested.connect(() => { testCase.closeRequests += 1 })
            tryCompare(sheet, "opened", true)
            return sheet
        }

        function init() {
            reviewHarness.resetCelebrationClock()
            reviewHarness.setWindowFullScreen(false)
        }
        function cleanup() {
            if (sheet)
                sheet.destroy()
            sheet = null
            wait(0)
        }

        function visibleChild(name) {
            const item = findChild(sheet.contentItem, name)
            verify(item, name + " exists")
            return item
        }
        function textOf(name) { return visibleChild(name).text }

        function test_emptyStates_data() {
            return [
                { tag: "deck missing", missing: true, empty: false, filtered: false, state: "deckMissingState",
                  title: "Deck not found", message: "This deck may have been removed." },
                { tag: "no matches", missing: false, empty: true, filtered: true, state: "noMatchesState",
                  title: "No matching cards", message: "No due cards match these filters." },
                { tag: "caught up", missing: false, empty: true, filtered: false, state: "caughtUpState",
                  title: "All caught up", message: "No cards are due in this deck right now." }
            ]
        }
        function test_emptyStates(data) {
            open((s, m) => {
                s.isDeckMissing = data.missing
                s.isEmpty = data.empty
                s.isEmptyBecauseOfFilters = data.filtered
                s.emptyFilterMessage = "No due cards match these filters."
                m.hasCard = false
            })
            const state = visibleChild(data.state)
            verify(state.visible)
            compare(findChild(state, "emptyTitle").text, data.title)
            compare(findChild(state, "emptyMessage").text, data.message)
            verify(!visibleChild("sessionColumn").visible)
            verify(visibleChild("fullScreenButton").visible, "the header keeps its buttons")
            keyClick(Qt.Key_Space)
            compare(session.calls.length, 0, "Space does nothing without a card")
        }

        function test_spaceShowsTheAnswerAndDigitsRateOnlyOnceRevealed() {
            open()
            compare(textOf("positionText"), "1 / 3")
            compare(textOf("deckTitle"), "Bio")
            compare(textOf("presetTitle"), "Study")
            verify(visibleChild("showAnswerButton").visible)
            verify(!visibleChild("ratingBar").visible)
            keyClick(Qt.Key_3)
            compare(session.calls, [], "no rating before the reveal")
            keyClick(Qt.Key_Space)
            compare(session.calls, ["reveal"])
            verify(visibleChild("ratingBar").visible)
            verify(!visibleChild("showAnswerButton").visible)
            const hints = []
            for (const rating of ["again", "hard", "good", "easy"]) {
                const button = findChild(visibleChild("ratingBar"), "rating_" + rating)
                hints.push(findChild(button, "ratingTitle").text + " " + findChild(button, "ratingHint").text)
            }
            compare(hints, ["Again <1m", "Hard 6m", "Good 1d", "Easy 4d"])
            keyClick(Qt.Key_Space)
            compare(session.calls, ["reveal"], "Space does nothing once the answer shows")
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_4)
            compare(session.calls, ["reveal", "rate:again", "rate:easy"])
        }

        // While the answer is hidden Space shows it, unless Tab put the keyboard on a header button:
        // Space presses that one, as it would anywhere else.
        function test_spaceOnATabbedHeaderButtonPressesItInsteadOfShowingTheAnswer() {
            open(null, true)
            verify(visibleChild("showAnswerButton").visible)
            visibleChild("settingsButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            const loader = visibleChild("settingsSheetLoader")
            tryVerify(() => loader.item !== null && loader.item.opened)
            compare(session.calls, [], "no answer shown")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.isShowingSettings)
            tryVerify(() => loader.item === null)
        }

        function test_aFailedRatingShowsTheWarningAndKeepsTheBar() {
            open((s) => { s.isRevealed = true })
            const message = "This rating couldn't be saved. The card stays here so your review history stays complete."
            session.failureMessage = message
            compare(textOf("warningText"), message)
            verify(visibleChild("warningBanner").visible)
            verify(visibleChild("ratingBar").visible)
            keyClick(Qt.Key_3)
            compare(session.calls, ["rate:good"], "the same digit tries again")
        }

        function test_practiceShowsContinue() {
            open((s) => { s.activePreset = "practice"; s.isRevealed = true })
            compare(textOf("presetTitle"), "Practice")
            verify(visibleChild("continueButton").visible)
            verify(!visibleChild("ratingBar").visible)
            keyClick(Qt.Key_2)
            compare(session.calls, [])
            mouseClick(visibleChild("continueButton"))
            compare(session.calls, ["continue"])
        }

        function test_choicesAreClickedOnceAndLockAfterTheReveal() {
            open((s, m) => {
                s.currentQuestionType = "multipleChoice"
                m.cardTypeTitle = "Multiple choice"
                m.options = [{ id: "a", text: "Mitochondria", isCorrect: true },
                             { id: "b", text: "Ribosome", isCorrect: false }]
            })
            verify(visibleChild("selectAnswerHint").visible)
            compare(findChild(visibleChild("reviewCard"), "typeBadge").text, "Multiple choice")
            const wrong = findChild(visibleChild("answerOptions"), "option_Ribosome")
            verify(wrong)
            mouseClick(wrong)
            compare(session.calls, ["select:b"])
            verify(visibleChild("ratingBar").visible)
            mouseClick(findChild(visibleChild("answerOptions"), "option_Mitochondria"))
            compare(session.calls, ["select:b"], "revealed answers take no clicks")
            compare(wrong.contentItem.look, "wrong")
            compare(findChild(visibleChild("answerOptions"), "option_Mitochondria").contentItem.look, "correct")
        }

        function test_typedAnswers() {
            open((s) => { s.currentQuestionType = "typedAnswer" })
            const field = visibleChild("typedAnswerField")
            const check = visibleChild("checkAnswerButton")
            verify(field.visible)
            verify(check.visible)
            verify(!check.enabled, "nothing typed")
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(session.typedAnswer, " ", "typing writes through; Space types, it shows no answer")
            verify(!check.enabled, "only white space")
            keyClick(Qt.Key_C)
            compare(session.typedAnswer, " c")
            verify(check.enabled)
            mouseClick(check)
            compare(session.calls, ["check"])
            verify(!field.enabled, "the typed text stays, read only")
            verify(!visibleChild("typedAnswerResult").visible)
            model.typedAnswerResult = "match"
            compare(textOf("typedAnswerResultText"), "Your answer matches")
            model.typedAnswerResult = "differ"
            compare(textOf("typedAnswerResultText"), "Compare your answer with the solution below")
        }

        function test_theBackUnfoldsInsideItsClippingContainer() {
            open()
            const clip = visibleChild("backClip")
            verify(clip.clip)
            compare(clip.height, 0)
            verify(!visibleChild("answerHeader").visible)
            session.reveal()
            tryVerify(() => clip.height > 0)
            verify(visibleChild("answerHeader").visible)
        }

        function test_movingOnFoldsTheAnswerAwayAtOnce() {
            open()
            const clip = visibleChild("backClip")
            session.reveal()
            tryVerify(() => clip.height > 0)
            wait(500)
            const unfolded = clip.height
            verify(unfolded > 0)
            // The next card: the answer folds with no animation, so it never shows under the next question.
            session.isRevealed = false
            compare(clip.height, 0)
            verify(!visibleChild("answerHeader").visible)
            wait(100)
            compare(clip.height, 0)
            session.reveal()
            verify(clip.height < unfolded, "a reveal still unfolds with an animation")
            tryCompare(clip, "height", unfolded)
        }

        function test_escapeAndF11WithThePlayer() {
            open()
            const button = visibleChild("fullScreenButton")
            compare(button.ToolTip.text, "Full screen (F11)")
            keyClick(Qt.Key_F11)
            verify(sheet.isExpanded)
            verify(reviewHarness.windowIsFullScreen())
            compare(button.ToolTip.text, "Exit full screen (F11)")
            tryCompare(sheet, "width", Math.min(1000, root.width))
            keyClick(Qt.Key_Escape)
            verify(!sheet.isExpanded, "Escape leaves the player")
            verify(!reviewHarness.windowIsFullScreen())
            compare(closeRequests, 0, "and does not close the sheet")
            reviewHarness.setWindowFullScreen(true)
            verify(sheet.isExpanded, "the window's own full screen expands the player")
            reviewHarness.setWindowFullScreen(false)
            verify(!sheet.isExpanded)
            keyClick(Qt.Key_Escape)
            compare(closeRequests, 1)
        }

        function test_closeButtonTakesNoFocusSoSpaceNeverPressesIt() {
            open()
            const close = visibleChild("closeButton")
            compare(close.focusPolicy, Qt.NoFocus)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            compare(closeRequests, 0)
            compare(session.calls, ["reveal"])
        }

        function test_sourceNoteButton() {
            open((s, m) => { m.hasSourceNote = true; m.sourceNoteTitle = "Source note" })
            const button = visibleChild("sourceNoteButton")
            verify(button.visible)
            mouseClick(button)
            compare(model.notesOpened, 1)
        }

        // Whether a 2-point accent ring is drawn on the control or inside it.
        function showsRing(item) {
            if (!item || !item.visible)
                return false
            if (item.border !== undefined && item.border.width >= 2 && Qt.colorEqual(item.border.color, Theme.accentStrong))
                return true
            const list = item.background ? [item.background] : []
            for (let i = 0; item.children && i < item.children.length; ++i)
                list.push(item.children[i])
            return list.some(each => each !== item && showsRing(each))
        }

        // Keyboard only: the settings and the source note have no key of their own, so Tab reaches
        // them with a ring; close and full screen keep Escape and F11 and stay out of the chain.
        function test_theHeaderButtonsWithoutAKeyAreReachedByTabWithARing() {
            open((s, m) => {
                s.isEmpty = true
                s.isEmptyBecauseOfFilters = true
                m.hasCard = false
                m.hasSourceNote = true
                m.sourceNoteTitle = "Source note"
            }, true)
            for (const name of ["closeButton", "fullScreenButton"])
                compare(visibleChild(name).focusPolicy, Qt.NoFocus, name)
            const note = visibleChild("sourceNoteButton")
            const settings = visibleChild("settingsButton")
            const action = findChild(visibleChild("noMatchesState"), "emptyAction")
            for (const control of [note, settings, action]) {
                compare(control.focusPolicy & Qt.TabFocus, Qt.TabFocus, control.objectName)
                verify(!showsRing(control), "no ring before the keyboard comes: " + control.objectName)
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(showsRing(control), control.objectName)
            }
            note.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(model.notesOpened, 1)
            settings.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            const loader = visibleChild("settingsSheetLoader")
            tryVerify(() => loader.item !== null && loader.item.opened)
        }

        // The summary's actions show a ring when Tab reaches them.
        function test_theSummaryActionsShowTheirFocus() {
            open((s) => { s.summary = summaryValue(false); s.isFinished = true })
            tryCompare(findChild(sheet.contentItem, "summaryLoader"), "active", true, 1000)
            const summary = visibleChild("summaryLoader").item
            for (const name of ["studyNextDueButton", "backToDeckButton"]) {
                const control = findChild(summary, name)
                verify(!showsRing(control), name)
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(showsRing(control), name)
            }
        }

        function test_aClickedImageOpensTheViewerAboveTheSheet() {
            open((s, m) => {
                m.frontReader = readerComponent.createObject(root)
                m.backReader = readerComponent.createObject(root)
            })
            const card = visibleChild("reviewCard")
            const viewer = visibleChild("reviewImageViewer")
            verify(findChild(card, "frontReaderLoader").enabled, "the front's page takes clicks")
            verify(!findChild(card, "backReaderLoader").enabled, "a hidden back takes none")
            model.frontReader.imageTapped({ attachmentID: null, data: null, caption: null })
            model.frontReader.imageTapped({ attachmentID: null, data: "no image", caption: null })
            wait(50)
            verify(!viewer.opened, "a tap without image bytes opens nothing")

            model.frontReader.imageTapped({ attachmentID: null, data: reviewHarness.pngBytes(), caption: "Mitochondrion" })
            tryCompare(viewer, "opened", true)
            compare(findChild(viewer.contentItem, "viewerCaption").visible, true)
            verify(!sheet.isOnTop)
            keyClick(Qt.Key_Space)
            compare(session.calls, [], "the session's keys wait while the viewer shows")
            // A click on the backdrop over the sheet reaches the viewer, which lies above it.
            mouseClick(root, 120, 120)
            tryCompare(viewer, "visible", false)
            compare(closeRequests, 0)

            session.reveal()
            verify(findChild(card, "backReaderLoader").enabled, "the revealed back takes clicks")
            model.backReader.imageTapped({ attachmentID: null, data: reviewHarness.pngBytes(), caption: null })
            tryCompare(viewer, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(viewer, "visible", false)
            verify(sheet.opened)
            compare(closeRequests, 0, "Escape closed only the viewer")
            keyClick(Qt.Key_Escape)
            compare(closeRequests, 1, "then the sheet")
        }

        function test_theSettingsSheetOpensOverTheSessionAndEscapeClosesOnlyIt_data() {
            return [
                { tag: "header button", empty: false },
                { tag: "adjust settings", empty: true }
            ]
        }
        function test_theSettingsSheetOpensOverTheSessionAndEscapeClosesOnlyIt(data) {
            reviewHarness.resetSettingsSaves(true)
            open((s, m) => {
                if (data.empty) {
                    s.isEmpty = true
                    s.isEmptyBecauseOfFilters = true
                    s.emptyFilterMessage = "No due cards match these filters."
                    m.hasCard = false
                }
            }, true)
            const button = visibleChild("settingsButton")
            verify(button.visible)
            if (data.empty) {
                const action = findChild(visibleChild("noMatchesState"), "emptyAction")
                compare(action.text, "Adjust settings")
                verify(action.visible)
                mouseClick(action)
            } else {
                mouseClick(button)
            }
            const loader = visibleChild("settingsSheetLoader")
            tryVerify(() => loader.item !== null && loader.item.opened)
            const settings = loader.item
            compare(findChild(settings.contentItem, "sheetTitle").text, "Session settings")
            verify(!sheet.isOnTop)
            keyClick(Qt.Key_Space)
            compare(session.calls, [], "no answer shows under the settings sheet")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.isShowingSettings)
            compare(closeRequests, 0, "Escape closed only the settings sheet")
            compare(reviewHarness.settingsSaveCount(), 0, "and saved nothing")
            verify(sheet.opened)
            tryVerify(() => loader.item === null)

            // Opened again and saved with Done; then Escape is the review sheet's once more.
            mouseClick(button)
            tryVerify(() => loader.item !== null && loader.item.opened)
            mouseClick(findChild(loader.item.contentItem, "confirmButton"))
            compare(reviewHarness.settingsSaveCount(), 1)
            tryVerify(() => !sheet.isShowingSettings)
            keyClick(Qt.Key_Escape)
            compare(closeRequests, 1)
        }

        function test_aFailedSettingsSaveKeepsTheSheetAndEscapeStillLeavesIt() {
            reviewHarness.resetSettingsSaves(false)
            open(null, true)
            mouseClick(visibleChild("settingsButton"))
            const loader = visibleChild("settingsSheetLoader")
            tryVerify(() => loader.item !== null && loader.item.opened)
            mouseClick(findChild(loader.item.contentItem, "confirmButton"))
            compare(reviewHarness.settingsSaveCount(), 1)
            verify(sheet.isShowingSettings, "a failed save keeps the sheet")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.isShowingSettings)
            compare(closeRequests, 0)
            reviewHarness.resetSettingsSaves(true)
        }

        function test_theSummaryFollowsAfterTheEndOfSessionPause() {
            open()
            session.index = 2
            session.summary = summaryValue(false)
            session.isFinished = true
            verify(!visibleChild("summaryLoader").active, "a pause first")
            verify(visibleChild("sessionColumn").visible)
            verify(!visibleChild("cardScroller").visible, "the card and controls give way")
            compare(model.sessionEndsAsked, 0, "the hook is asked after the pause")
            tryCompare(findChild(sheet.contentItem, "summaryLoader"), "active", true, 1000)
            compare(model.sessionEndsAsked, 1)
            const summary = visibleChild("summaryLoader").item
            compare(findChild(summary, "summaryTitle").text, "Session complete!")
            compare(findChild(summary, "reviewedTile").value, "3")
            compare(findChild(summary, "nextReviewText").text, "Some cards return in 1 day.")
            mouseClick(findChild(summary, "studyNextDueButton"))
            compare(session.calls, ["restart"])
            verify(!visibleChild("summaryLoader").active, "a restart brings the column back")
            session.isFinished = true
            tryCompare(findChild(sheet.contentItem, "summaryLoader"), "active", true, 1000)
            compare(model.sessionEndsAsked, 2, "once per finished session")
            // Below the fold of the sheet: pressed as the button would be.
            findChild(visibleChild("summaryLoader").item, "backToDeckButton").clicked()
            compare(closeRequests, 1)
        }

        function test_theCelebrationOnTheFakeClock_data() {
            return [
                { tag: "fireworks", firstOfDay: false, reduceMotion: false },
                { tag: "streak flame", firstOfDay: true, reduceMotion: false },
                { tag: "reduced", firstOfDay: false, reduceMotion: true },
                { tag: "reduced streak flame", firstOfDay: true, reduceMotion: true }
            ]
        }
        function allGeneric(taps) { return taps.length > 0 && taps.every(tap => tap === "generic") }
        function test_theCelebrationOnTheFakeClock(data) {
            open((s) => { s.summary = summaryValue(data.firstOfDay); s.isFinished = true })
            sheet.reduceMotion = data.reduceMotion
            tryCompare(findChild(sheet.contentItem, "summaryLoader"), "active", true, 1000)
            const summary = visibleChild("summaryLoader").item
            const celebration = summary.celebration
            const fireworks = findChild(summary, "fireworks")
            const clock = findChild(summary, "celebrationClock")
            verify(celebration)
            verify(clock)
            if (data.reduceMotion) {
                verify(celebration.isSettled, "straight to the settled mark")
                verify(celebration.isContentRevealed)
                verify(!fireworks.visible)
                verify(!clock.running, "nothing moves, nothing repaints")
                compare(reviewHarness.hapticsPerformed(), [])
                reviewHarness.advanceCelebration(10)
                // The same taps as with motion.
                if (data.firstOfDay)
                    compare(reviewHarness.hapticsPerformed(), ["levelChange", "generic"])
                else
                    verify(allGeneric(reviewHarness.hapticsPerformed()), reviewHarness.hapticsPerformed())
                return
            }
            verify(clock.running, "the fireworks or the flame move")
            compare(celebration.phase, 0, "idle at first")
            verify(!celebration.isContentRevealed)
            verify(!findChild(summary, "summaryScroller").interactive, "no scrolling before the rows show")
            compare(fireworks.visible, !data.firstOfDay)
            compare(findChild(summary, "streakBadge").visible, data.firstOfDay)
            reviewHarness.advanceCelebration(data.firstOfDay ? 0.12 : 0.42)
            compare(celebration.phase, 1, "revealed")
            reviewHarness.advanceCelebration(0.36)
            verify(celebration.isSettled)
            reviewHarness.advanceCelebration(0.08)
            verify(celebration.isContentRevealed)
            verify(findChild(summary, "summaryScroller").interactive)
            reviewHarness.advanceCelebration(10)
            verify(!fireworks.visible, "the salute ends")
            verify(!celebration.isFlameFlickering)
            verify(!clock.running, "still once settled: the clock stops")
            if (data.firstOfDay)
                compare(reviewHarness.hapticsPerformed(), ["levelChange", "generic"])
            else
                verify(allGeneric(reviewHarness.hapticsPerformed()), reviewHarness.hapticsPerformed())
        }

        function test_noTapFollowsAClosedSummary_data() {
            return [
                { tag: "streak flame", firstOfDay: true },
                { tag: "fireworks", firstOfDay: false }
            ]
        }
        function test_noTapFollowsAClosedSummary(data) {
            open((s) => { s.summary = summaryValue(data.firstOfDay); s.isFinished = true })
            tryCompare(findChild(sheet.contentItem, "summaryLoader"), "active", true, 1000)
            reviewHarness.advanceCelebration(0.1)
            sheet.destroy()
            sheet = null
            wait(0)
            reviewHarness.advanceCelebration(10)
            compare(reviewHarness.hapticsPerformed(), [], "the summary's taps went with it")
        }
    }
}
