import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop
import "../Widgets/KeyboardFocus.js" as KeyboardFocus

// The review session sheet: an in-window modal over the window, clamped to it, 680 by 760 points (the
// player's size while expanded), with the header (close, mode and deck, source note, full screen,
// settings) over the main area: a spinner while the session is prepared, the missing-deck and empty
// states, the session column (progress, the scrolling card, and below it the warning banner and
// controls, always in view) or, 0.29 s after the session finished, the summary; a clicked card image
// opens the image viewer above it. Close and full screen take no focus (Escape and F11 are theirs);
// Space, 1 to 4, Escape and F11 are shortcuts that act only while their control shows, and only while
// no other sheet or the viewer lies on top, and Space presses a header button Tab reached instead; the
// keyboard comes back to the sheet at every card. Built anew for every launch.
Popup {
    id: sheet
    objectName: "reviewSessionSheet"

    // The sheet model (ReviewSheetModel) and its session (StudySessionViewModel), or stand-ins.
    property QtObject model: null
    readonly property QtObject viewModel: model ? model.viewModel : null
    readonly property QtObject player: model ? model.player : null
    property bool reduceMotion: false
    // Makes a new celebration and haptic feedback for each summary (the review presenter); none: the
    // summary shows without a celebration.
    property QtObject celebrations: null
    // Makes the settings sheet's form for the session; none: the settings button is hidden.
    property QtObject settingsForms: null

    // Presentation state of this sheet only.
    property bool isShowingSettings: false
    property bool showsSummary: false
    property bool hasShownSessionEnd: false

    readonly property bool isExpanded: player ? player.isExpanded : false
    readonly property bool isFinished: viewModel ? viewModel.isFinished : false
    readonly property bool isStudyPreset: viewModel ? viewModel.activePreset === "study" : true
    readonly property string mainState: !viewModel ? (model && model.isPreparing ? "preparing" : "none")
        : viewModel.isDeckMissing ? "deckMissing"
        : viewModel.isEmpty && viewModel.isEmptyBecauseOfFilters ? "noMatches"
        : viewModel.isEmpty ? "caughtUp"
        : isFinished && showsSummary ? "summary" : "session"
    // Which control the session column shows under the card.
    readonly property string controlKind: !viewModel ? ""
        : viewModel.isRevealed ? (isStudyPreset ? "rating" : "continue")
        : viewModel.isMultipleChoiceQuestion ? "selectHint"
        : viewModel.isTypedAnswerQuestion ? "check" : "show"
    // Neither the settings sheet nor the image viewer lies over this sheet.
    readonly property bool isOnTop: !isShowingSettings && !imageViewer.visible

    signal closeRequested()

    function requestClose() {
        if (player)
            player.restoreWindowIfNeeded()
        closeRequested()
    }
    // Escape: leaves the player while expanded, else closes the sheet.
    function exitCommand() {
        if (player && player.handleExitCommand())
            return
        requestClose()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    readonly property real spaceWidth: parent ? parent.width : 680
    readonly property real spaceHeight: parent ? parent.height : 760
    width: Math.min(isExpanded && player ? player.expandedSize.width : 680, spaceWidth)
    height: Math.min(isExpanded && player ? player.expandedSize.height : 760, spaceHeight)
    x: Math.round((spaceWidth - width) / 2)
    y: Math.round((spaceHeight - height) / 2)
    Behavior on width { enabled: !sheet.reduceMotion; NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on height { enabled: !sheet.reduceMotion; NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    Component.onCompleted: open()

    // The keyboard comes back to the sheet at every new card and every reveal: the answer field or
    // button that held it may just have been disabled or hidden, which leaves it where no key acts.
    // The answers of an open multiple-choice question, and the field of an open typed one, take it
    // themselves. When the sheet opens or is on top again, only a keyboard left nowhere useful is
    // taken back. Later in the event loop, once the new card's controls are laid out.
    function takeKeyboardFocus(always) {
        if (!opened || !isOnTop || mainState !== "session" || isFinished)
            return
        if (!always && holdsUsefulFocus())
            return
        if (!reviewCard.focusAnswers())
            keyboardHome.forceActiveFocus()
    }
    function holdsUsefulFocus() {
        const focused = contentItem.Window.activeFocusItem
        if (!focused || focused === keyboardHome || !focused.enabled || !focused.visible)
            return false
        for (let item = focused; item; item = item.parent) {
            if (item === contentItem)
                return true
        }
        return false
    }
    // Two functions, since Qt.callLater runs a function queued twice once, with the last arguments.
    function takeKeyboardFocusAgain() { takeKeyboardFocus(true) }
    function takeLostKeyboardFocus() { takeKeyboardFocus(false) }
    Connections {
        target: sheet.viewModel
        function onIndexChanged() { Qt.callLater(sheet.takeKeyboardFocusAgain) }
        function onSessionChanged() { Qt.callLater(sheet.takeKeyboardFocusAgain) }
        function onIsRevealedChanged() { Qt.callLater(sheet.takeKeyboardFocusAgain) }
    }
    onOpenedChanged: Qt.callLater(takeLostKeyboardFocus)
    // A session prepared while the sheet opened brings its first card without any of the signals
    // above: the sheet only starts following it now.
    onViewModelChanged: Qt.callLater(takeKeyboardFocusAgain)
    onMainStateChanged: Qt.callLater(takeLostKeyboardFocus)
    onIsOnTopChanged: Qt.callLater(takeLostKeyboardFocus)
    // Holds the keyboard between the controls: the sheet's shortcuts act from here, Tab moves on.
    Item {
        id: keyboardHome
        objectName: "keyboardHome"
    }

    // The end-of-session step: 0.29 s after the session finished, the session-end hook is asked and
    // the summary replaces the session; a new session (any restart) brings the column back.
    onIsFinishedChanged: sessionEndStep()
    function sessionEndStep() {
        if (isFinished && !hasShownSessionEnd) {
            hasShownSessionEnd = true
            sessionEndPause.restart()
        } else if (!isFinished) {
            sessionEndPause.stop()
            showsSummary = false
            hasShownSessionEnd = false
        }
    }
    Timer {
        id: sessionEndPause
        objectName: "sessionEndPause"
        interval: 290
        onTriggered: sheet.showsSummary = !sheet.model || sheet.model.sessionEndShowsSummary()
    }

    Overlay.modal: Rectangle {
        color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0.06, 0.15, 0.18, 0.22)
    }
    // The gradient over a plain fill of its first colour: a gradient rectangle is drawn blended, so
    // on its own it lets the page behind show through faintly, answers and all.
    background: Rectangle {
        radius: sheet.isExpanded ? 0 : 14
        color: Theme.background
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.background }
                GradientStop { position: 1; color: Theme.backgroundElevated }
            }
            border.width: sheet.isExpanded ? 0 : 1
            border.color: Theme.separator
        }
    }

    Shortcut {
        objectName: "escapeShortcut"
        sequence: "Escape"
        enabled: sheet.opened && sheet.isOnTop
        onActivated: sheet.exitCommand()
    }
    Shortcut {
        objectName: "fullScreenShortcut"
        sequence: "F11"
        enabled: sheet.opened && sheet.isOnTop && sheet.player !== null
        onActivated: sheet.player.toggle()
    }
    Shortcut {
        objectName: "showAnswerShortcut"
        sequence: "Space"
        enabled: sheet.opened && sheet.isOnTop && showAnswerButton.visible
        // A header button Tab reached (its ring showing) takes Space as its own press.
        onActivated: {
            if (!KeyboardFocus.pressFocusedButton(sheet.contentItem.Window.activeFocusItem))
                sheet.viewModel.reveal()
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 12
                HeaderButton {
                    objectName: "closeButton"
                    symbol: "xmark"
                    symbolSize: 13
                    round: true
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    color: Theme.textSecondary
                    Accessible.name: qsTr("Close")
                    onClicked: sheet.requestClose()
                }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Text {
                        objectName: "presetTitle"
                        text: !sheet.viewModel ? "" : ({ study: qsTr("Study"), practice: qsTr("Practice"), test: qsTr("Test") })[sheet.viewModel.activePreset] || ""
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                    Text {
                        objectName: "deckTitle"
                        Layout.fillWidth: true
                        // By the layout, not by the name's own direction: a right-to-left name stays
                        // beside the close button.
                        horizontalAlignment: Text.AlignLeft
                        text: sheet.viewModel ? sheet.viewModel.deckTitle : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 17
                        font.weight: Font.ExtraBold
                        color: Theme.textPrimary
                    }
                }
                AbstractButton {
                    id: sourceNoteButton
                    objectName: "sourceNoteButton"
                    visible: sheet.model !== null && sheet.model.hasSourceNote
                    // No key opens the note otherwise.
                    focusPolicy: Qt.TabFocus
                    Layout.preferredHeight: 32
                    leftPadding: 9
                    rightPadding: 9
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Open the note this card came from")
                    onClicked: sheet.model.openSourceNote()
                    contentItem: Row {
                        spacing: 5
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "note.text"; size: 11; color: Theme.textSecondary }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheet.model ? sheet.model.sourceNoteTitle : ""
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: Math.round(11.5)
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                    background: Rectangle {
                        radius: 10
                        color: Theme.surfaceMuted
                        border.width: sourceNoteButton.visualFocus ? 2 : 0
                        border.color: Theme.accentStrong
                    }
                }
                HeaderButton {
                    objectName: "fullScreenButton"
                    symbol: sheet.player ? sheet.player.symbolName : "arrow.up.left.and.arrow.down.right"
                    symbolSize: 14
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    color: Theme.textSecondary
                    ToolTip.visible: hovered
                    ToolTip.text: sheet.player ? sheet.player.helpText : ""
                    Accessible.name: ToolTip.text
                    onClicked: if (sheet.player) sheet.player.toggle()
                }
                HeaderButton {
                    objectName: "settingsButton"
                    visible: sheet.settingsForms !== null
                    symbol: "slider.horizontal.3"
                    symbolSize: 15
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    color: Theme.accent
                    // No key opens the settings otherwise; close and full screen have Escape and F11.
                    focusPolicy: Qt.TabFocus
                    Accessible.name: qsTr("Session settings")
                    onClicked: sheet.isShowingSettings = true
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.separator
                opacity: 0.6
            }
        }

        // Main area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ActivitySpinner {
                objectName: "preparingSpinner"
                anchors.centerIn: parent
                size: 30
                visible: sheet.mainState === "preparing"
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Preparing the session")
            }
            EmptyState {
                objectName: "deckMissingState"
                visible: sheet.mainState === "deckMissing"
                symbol: "questionmark.folder"
                title: qsTr("Deck not found")
                message: qsTr("This deck may have been removed.")
            }
            EmptyState {
                objectName: "noMatchesState"
                visible: sheet.mainState === "noMatches"
                symbol: "line.3.horizontal.decrease.circle"
                title: qsTr("No matching cards")
                message: sheet.viewModel ? sheet.viewModel.emptyFilterMessage : ""
                actionTitle: sheet.settingsForms !== null ? qsTr("Adjust settings") : ""
                onAction: sheet.isShowingSettings = true
            }
            EmptyState {
                objectName: "caughtUpState"
                visible: sheet.mainState === "caughtUp"
                symbol: "checkmark.circle"
                title: qsTr("All caught up")
                message: qsTr("No cards are due in this deck right now.")
            }

            Loader {
                objectName: "summaryLoader"
                anchors.fill: parent
                // A new summary, with a new celebration, each time the session finishes.
                active: sheet.mainState === "summary"
                sourceComponent: ReviewSummaryView {
                    summary: sheet.viewModel.summary
                    canRepeat: sheet.viewModel.canRepeatSession
                    canStudyMistakes: sheet.viewModel.hasIncorrectCards
                    reduceMotion: sheet.reduceMotion
                    nextReviewText: sheet.model && sheet.model.nextReviewText && sheet.viewModel.summary
                                    ? sheet.model.nextReviewText(sheet.viewModel.summary.nextDueDate) : ""
                    celebration: sheet.celebrations ? sheet.celebrations.makeCelebration() : null
                    feedback: sheet.celebrations ? sheet.celebrations.makeCelebrationFeedback() : null
                    onStudyNextDue: sheet.viewModel.restart()
                    onRepeatSession: sheet.viewModel.repeatSession()
                    onStudyMistakes: sheet.viewModel.studyIncorrectCards()
                    onDone: sheet.requestClose()
                }
            }

            // The session column.
            ColumnLayout {
                objectName: "sessionColumn"
                visible: sheet.mainState === "session"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.topMargin: 20
                anchors.bottomMargin: 20
                width: Math.min(parent.width - 40, sheet.isExpanded ? 980 : parent.width)
                spacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    StudyProgressBar {
                        objectName: "progressBar"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 10
                        fraction: sheet.viewModel ? sheet.viewModel.progressFraction : 0
                        trackColor: Theme.surfaceMuted
                        fillStyle: Theme.desktopAccent
                        reduceMotion: sheet.reduceMotion
                    }
                    Text {
                        objectName: "positionText"
                        Layout.alignment: Qt.AlignHCenter
                        text: sheet.model ? sheet.model.positionText : ""
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }

                // While the session is finished and the summary is not yet shown: empty space.
                Item {
                    visible: sheet.isFinished
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }

                // Only the card scrolls: the banner and the controls stay in view below it, whatever
                // the card's height and however short the window.
                Flickable {
                    id: cardScroller
                    objectName: "cardScroller"
                    visible: !sheet.isFinished
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: width
                    contentHeight: cardColumn.implicitHeight + 8
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                    ColumnLayout {
                        id: cardColumn
                        y: 4
                        width: cardScroller.width
                        spacing: 16

                        ReviewCardView {
                            id: reviewCard
                            objectName: "reviewCard"
                            visible: sheet.model !== null && sheet.model.hasCard
                            Layout.fillWidth: true
                            cardModel: sheet.model
                            viewModel: sheet.viewModel
                            reduceMotion: sheet.reduceMotion
                            tabAfterAnswer: checkAnswerButton
                            // Bytes that are no image open nothing.
                            onImageTapped: (tap) => imageViewer.present(tap.data, tap.caption)
                        }
                    }
                }

                ColumnLayout {
                    objectName: "sessionControls"
                    visible: !sheet.isFinished
                    Layout.fillWidth: true
                    spacing: 16

                    // The warning banner of a rating or answer that could not be saved.
                    Rectangle {
                        objectName: "warningBanner"
                        visible: sheet.viewModel !== null && sheet.viewModel.failureMessage !== ""
                        Layout.fillWidth: true
                        implicitHeight: bannerRow.implicitHeight + 20
                        radius: 12
                        color: Theme.surfaceMuted
                        RowLayout {
                            id: bannerRow
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 8
                            SymbolIcon {
                                Layout.alignment: Qt.AlignTop
                                name: "exclamationmark.triangle.fill"
                                size: 13
                                color: Theme.warning
                            }
                            Text {
                                objectName: "warningText"
                                Layout.fillWidth: true
                                text: sheet.viewModel ? sheet.viewModel.failureMessage : ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.textSecondary
                            }
                        }
                    }

                    // Controls.
                    RatingBar {
                        objectName: "ratingBar"
                        visible: sheet.controlKind === "rating"
                        enabled: sheet.opened && sheet.isOnTop && visible
                        Layout.fillWidth: true
                        hints: sheet.viewModel && sheet.viewModel.ratingHints ? sheet.viewModel.ratingHints : []
                        onRate: rating => sheet.viewModel.rate(rating)
                    }
                    PrimaryButton {
                        objectName: "continueButton"
                        visible: sheet.controlKind === "continue"
                        title: qsTr("Continue")
                        systemImage: "arrow.right.circle.fill"
                        onClicked: sheet.viewModel.continueAfterAnswer()
                    }
                    Text {
                        objectName: "selectAnswerHint"
                        visible: sheet.controlKind === "selectHint"
                        Layout.fillWidth: true
                        topPadding: 12
                        bottomPadding: 12
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Select an answer above")
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.textTertiary
                    }
                    PrimaryButton {
                        id: checkAnswerButton
                        objectName: "checkAnswerButton"
                        visible: sheet.controlKind === "check"
                        enabled: sheet.viewModel !== null && sheet.viewModel.typedAnswer.trim() !== ""
                        opacity: enabled ? 1 : 0.5
                        title: qsTr("Check Answer")
                        systemImage: "checkmark.circle.fill"
                        onClicked: sheet.viewModel.checkTypedAnswer()
                    }
                    PrimaryButton {
                        id: showAnswerButton
                        objectName: "showAnswerButton"
                        visible: sheet.controlKind === "show" && sheet.mainState === "session" && !sheet.isFinished
                        title: qsTr("Show Answer")
                        systemImage: "eye.fill"
                        onClicked: sheet.viewModel.reveal()
                    }
                }
            }
        }
    }

    // A clicked card image, over the whole window and above this sheet; while it shows, Escape and
    // the session's keys are the viewer's.
    ImageViewerOverlay {
        id: imageViewer
        objectName: "reviewImageViewer"
        z: 1
    }

    // The session settings sheet over this one; Escape then closes it, not this sheet.
    Loader {
        objectName: "settingsSheetLoader"
        active: sheet.isShowingSettings && sheet.settingsForms !== null
        source: active ? Qt.resolvedUrl("ReviewSettingsSheet.qml") : ""
        onLoaded: {
            item.form = sheet.settingsForms.make(sheet.viewModel)
            item.dismissed.connect(() => { sheet.isShowingSettings = false })
            item.isPresented = true
        }
    }

    // Reached with Tab and pressed with Space, like the answer field before it; Space only shows the
    // answer through its shortcut while "Show Answer" is on screen.
    component PrimaryButton: GradientButton {
        Layout.fillWidth: true
        focusPolicy: Qt.TabFocus
    }

    component HeaderButton: AbstractButton {
        id: headerButton
        property string symbol: ""
        property real symbolSize: 14
        property color color: Theme.textSecondary
        property bool round: false
        focusPolicy: Qt.NoFocus
        padding: 0
        opacity: down ? 0.7 : 1
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                name: headerButton.symbol
                size: headerButton.symbolSize
                color: headerButton.color
            }
        }
        background: Rectangle {
            radius: headerButton.round ? width / 2 : 10
            color: Theme.surfaceMuted
            border.width: headerButton.visualFocus ? 2 : 0
            border.color: Theme.accentStrong
        }
    }

    component EmptyState: ColumnLayout {
        id: emptyState
        property string symbol: ""
        property string title: ""
        property string message: ""
        property string actionTitle: ""
        signal action()
        anchors.fill: parent
        anchors.margins: 40
        spacing: 12
        Item { Layout.fillHeight: true }
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: emptyState.symbol
            size: 44
            color: Theme.accent
        }
        Text {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            text: emptyState.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 18
            font.weight: Font.ExtraBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "emptyMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: emptyState.message
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.textSecondary
        }
        SheetButton {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            visible: emptyState.actionTitle !== ""
            role: "prominent"
            text: emptyState.actionTitle
            onClicked: emptyState.action()
        }
        Item { Layout.fillHeight: true }
    }
}
