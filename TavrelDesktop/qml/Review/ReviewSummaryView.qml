import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The end of a finished session inside the review sheet: the completion mark with its celebration,
// the figures of the session and the next steps. Shows values and calls back only; a new summary (with
// a new celebration and feedback, given by its sheet) is made for every finished session.
Item {
    id: summaryView
    objectName: "reviewSummary"

    // A StudySummary value.
    property var summary: null
    property bool canRepeat: false
    property bool canStudyMistakes: false
    property bool reduceMotion: false
    // "Some cards return …." or empty.
    property string nextReviewText: ""
    // New for this summary: a SessionCelebrationChoreography and a SessionCelebrationFeedback.
    property QtObject celebration: null
    property QtObject feedback: null

    signal studyNextDue()
    signal repeatSession()
    signal studyMistakes()
    signal done()

    readonly property bool isFirstSessionOfDay: summary ? summary.isFirstSessionOfDay : false
    readonly property int dayStreak: summary ? summary.dayStreak : 0
    readonly property string streakText: dayStreak < 2 ? qsTr("Streak started") : qsTr("%1 day streak").arg(dayStreak)
    readonly property string markAccessibilityLabel: isFirstSessionOfDay
        ? qsTr("First session today. ") + streakText + "." : qsTr("Session complete")
    readonly property bool isContentRevealed: celebration ? celebration.isContentRevealed : true
    readonly property real topOffset: height * 0.26
    // Seconds since the celebration started, for the painted items.
    property real elapsed: 0

    Component.onCompleted: {
        if (celebration) {
            celebration.saluteRequested.connect(script => { if (summaryView.feedback) summaryView.feedback.playSaluteValue(script) })
            celebration.streakFlameRequested.connect(() => { if (summaryView.feedback) summaryView.feedback.playStreakFlame() })
            celebration.start(isFirstSessionOfDay, reduceMotion)
        }
    }
    Component.onDestruction: {
        if (celebration)
            celebration.cancel()
        if (feedback)
            feedback.cancel()
    }

    // Drives the painted items' time, only while the fireworks or the flame's flicker move: the mark
    // itself settles through its own animations, and nothing repaints once all is still.
    Timer {
        id: clock
        objectName: "celebrationClock"
        property real startedAt: 0
        interval: 16
        repeat: true
        running: summaryView.celebration !== null && !summaryView.reduceMotion
                 && (summaryView.celebration.isSaluteRunning || summaryView.celebration.isFlameFlickering)
        onTriggered: summaryView.elapsed = (Date.now() - startedAt) / 1000
        Component.onCompleted: startedAt = Date.now()
    }

    Flickable {
        id: scroller
        objectName: "summaryScroller"
        anchors.fill: parent
        interactive: summaryView.isContentRevealed
        contentWidth: width
        contentHeight: content.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: content
            width: Math.min(460, scroller.width - 56)
            x: (scroller.width - width) / 2
            y: 28
            spacing: 22

            // Header: the mark in its 56-point place, drawn large below it until it settles.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    z: 2
                    Accessible.role: Accessible.Graphic
                    Accessible.name: summaryView.markAccessibilityLabel
                    SessionCompletionMark {
                        id: mark
                        objectName: "completionMark"
                        width: 190
                        height: 190
                        anchors.centerIn: parent
                        kind: summaryView.isFirstSessionOfDay ? SessionCompletionMark.Flame : SessionCompletionMark.Check
                        isLit: summaryView.celebration ? summaryView.celebration.isMarkLit : true
                        isFlickering: summaryView.celebration ? summaryView.celebration.isFlameFlickering : false
                        elapsed: summaryView.elapsed
                        fillTop: summaryView.isFirstSessionOfDay ? Theme.streakGradient.start : Theme.successGradient.start
                        fillBottom: summaryView.isFirstSessionOfDay ? Theme.streakGradient.end : Theme.successGradient.end
                        glow: summaryView.isFirstSessionOfDay ? Theme.streak : Theme.success
                        scale: summaryView.celebration ? summaryView.celebration.markScale : 56 / 190
                        opacity: summaryView.celebration ? summaryView.celebration.markOpacity : 1
                        transform: Translate {
                            y: summaryView.celebration && !summaryView.celebration.isSettled ? summaryView.topOffset : 0
                            Behavior on y { NumberAnimation { duration: summaryView.reduceMotion ? 300 : 380; easing.type: Easing.OutCubic } }
                        }
                        Behavior on scale { NumberAnimation { duration: summaryView.reduceMotion ? 300 : 380; easing.type: summaryView.reduceMotion ? Easing.OutCubic : Easing.OutBack } }
                        Behavior on opacity { NumberAnimation { duration: summaryView.reduceMotion ? 300 : 200 } }
                    }
                }
                RevealRow {
                    index: 0
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 4
                        Text {
                            objectName: "summaryTitle"
                            Layout.alignment: Qt.AlignHCenter
                            text: qsTr("Session complete!")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 24
                            font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: summaryView.summary ? summaryView.summary.deckTitle : ""
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                        Rectangle {
                            objectName: "streakBadge"
                            visible: summaryView.isFirstSessionOfDay
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 2
                            implicitWidth: streakRow.implicitWidth + 24
                            implicitHeight: streakRow.implicitHeight + 8
                            radius: height / 2
                            color: Theme.withOpacity(Theme.streak, 0.12)
                            Row {
                                id: streakRow
                                anchors.centerIn: parent
                                spacing: 5
                                SymbolIcon { name: "flame.fill"; size: 11; color: Theme.streakText; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    objectName: "streakText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: summaryView.streakText
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Theme.streakText
                                }
                            }
                        }
                    }
                }
            }

            RevealRow {
                index: 1
                Layout.fillWidth: true
                RowLayout {
                    spacing: 12
                    StatTile {
                        objectName: "reviewedTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        value: summaryView.summary ? String(summaryView.summary.reviewedCount) : "0"
                        caption: qsTr("Reviewed")
                        systemImage: "rectangle.stack.fill"
                        tint: Theme.accent
                    }
                    StatTile {
                        objectName: "dueNextTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        value: summaryView.summary ? String(summaryView.summary.dueNextCount) : "0"
                        caption: qsTr("Due next")
                        systemImage: "clock.fill"
                        tint: Theme.warning
                    }
                }
            }

            RevealRow {
                index: 2
                Layout.fillWidth: true
                visible: summaryView.summary !== null && summaryView.summary.answeredCount > 0
                SurfaceCard {
                    RowLayout {
                        ColumnLayout {
                            spacing: 3
                            Text {
                                text: summaryView.summary && summaryView.summary.presetText === "test" ? qsTr("Test result") : qsTr("Practice accuracy")
                                font.family: Theme.roundedFontFamily; font.pixelSize: 15; font.weight: Font.ExtraBold
                                color: Theme.textPrimary
                            }
                            Text {
                                text: summaryView.summary ? qsTr("%1 of %2 correct").arg(summaryView.summary.correctCount).arg(summaryView.summary.answeredCount) : ""
                                font.family: Theme.roundedFontFamily; font.pixelSize: 13
                                color: Theme.textSecondary
                            }
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "accuracyPercent"
                            text: summaryView.summary && summaryView.summary.answeredCount > 0
                                  ? Math.trunc(summaryView.summary.correctCount * 100 / summaryView.summary.answeredCount) + "%" : ""
                            font.family: Theme.roundedFontFamily; font.pixelSize: 24; font.weight: Font.ExtraBold
                            color: Theme.accent
                        }
                    }
                }
            }

            RevealRow {
                index: 3
                Layout.fillWidth: true
                visible: summaryView.summary !== null && summaryView.summary.multipleChoiceTotal > 0
                SurfaceCard {
                    RowLayout {
                        spacing: 16
                        MasteryRing {
                            Layout.preferredWidth: 60
                            Layout.preferredHeight: 60
                            fraction: summaryView.summary && summaryView.summary.multipleChoiceTotal > 0
                                      ? summaryView.summary.multipleChoiceCorrect / summaryView.summary.multipleChoiceTotal : 0
                            lineWidth: 11
                            tint: Theme.success
                            caption: qsTr("correct")
                        }
                        ColumnLayout {
                            spacing: 2
                            Text {
                                text: qsTr("Multiple choice")
                                font.family: Theme.roundedFontFamily; font.pixelSize: 15; font.weight: Font.ExtraBold
                                color: Theme.textPrimary
                            }
                            Text {
                                text: summaryView.summary ? qsTr("%1 of %2 correct").arg(summaryView.summary.multipleChoiceCorrect).arg(summaryView.summary.multipleChoiceTotal) : ""
                                font.family: Theme.roundedFontFamily; font.pixelSize: 13; font.weight: Font.DemiBold
                                color: Theme.textSecondary
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }

            RevealRow {
                index: 4
                Layout.fillWidth: true
                SurfaceCard {
                    ColumnLayout {
                        spacing: 12
                        Text {
                            text: qsTr("Ratings")
                            font.family: Theme.roundedFontFamily; font.pixelSize: 15; font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Repeater {
                            model: summaryView.summary ? summaryView.summary.ratingCountValues : []
                            delegate: RowLayout {
                                required property var modelData
                                objectName: "ratingCount_" + modelData.rating
                                Layout.fillWidth: true
                                spacing: 12
                                Rectangle {
                                    implicitWidth: 10; implicitHeight: 10; radius: 5
                                    color: Theme.reviewRatingTint[modelData.rating] || Theme.accent
                                }
                                Text {
                                    text: ({ again: qsTr("Again"), hard: qsTr("Hard"), good: qsTr("Good"), easy: qsTr("Easy") })[modelData.rating]
                                    font.family: Theme.roundedFontFamily; font.pixelSize: 14; font.weight: Font.Medium
                                    color: Theme.textPrimary
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    text: String(modelData.count)
                                    font.family: Theme.roundedFontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                                    color: Theme.textSecondary
                                }
                            }
                        }
                    }
                }
            }

            RevealRow {
                index: 5
                Layout.fillWidth: true
                visible: summaryView.nextReviewText !== ""
                SurfaceCard {
                    RowLayout {
                        spacing: 12
                        SymbolIcon { name: "calendar.badge.clock"; size: 20; color: Theme.accent }
                        ColumnLayout {
                            spacing: 2
                            Text {
                                text: qsTr("Next review")
                                font.family: Theme.roundedFontFamily; font.pixelSize: 15; font.weight: Font.ExtraBold
                                color: Theme.textPrimary
                            }
                            Text {
                                objectName: "nextReviewText"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: summaryView.nextReviewText
                                font.family: Theme.roundedFontFamily; font.pixelSize: 13; font.weight: Font.DemiBold
                                color: Theme.textSecondary
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }

            RevealRow {
                index: 6
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 10
                    GradientButton {
                        objectName: "studyNextDueButton"
                        Layout.fillWidth: true
                        focusPolicy: Qt.TabFocus
                        title: qsTr("Study next due cards")
                        systemImage: "arrow.right.circle.fill"
                        onClicked: summaryView.studyNextDue()
                    }
                    MutedAction {
                        objectName: "repeatSessionButton"
                        visible: summaryView.canRepeat
                        title: qsTr("Repeat this session")
                        systemImage: "arrow.clockwise"
                        onClicked: summaryView.repeatSession()
                    }
                    MutedAction {
                        objectName: "studyMistakesButton"
                        visible: summaryView.canStudyMistakes
                        title: qsTr("Study mistakes")
                        systemImage: "arrow.uturn.backward.circle"
                        onClicked: summaryView.studyMistakes()
                    }
                    AbstractButton {
                        id: backToDeckButton
                        objectName: "backToDeckButton"
                        Layout.fillWidth: true
                        focusPolicy: Qt.TabFocus
                        topPadding: 12
                        bottomPadding: 12
                        onClicked: summaryView.done()
                        contentItem: Text {
                            text: qsTr("Back to deck")
                            horizontalAlignment: Text.AlignHCenter
                            font.family: Theme.roundedFontFamily; font.pixelSize: 14; font.weight: Font.ExtraBold
                            color: Theme.textSecondary
                        }
                        background: Rectangle {
                            radius: 14
                            color: "transparent"
                            visible: backToDeckButton.visualFocus
                            border.width: 2
                            border.color: Theme.accentStrong
                        }
                    }
                }
            }
        }
    }

    FocusFollower { flickable: scroller }

    // The fireworks over the whole area while the salute runs; they take no clicks.
    FireworksView {
        objectName: "fireworks"
        anchors.fill: parent
        visible: summaryView.celebration !== null && summaryView.celebration.isSaluteRunning
                 && summaryView.celebration.script !== undefined
        script: summaryView.celebration ? summaryView.celebration.script : undefined
        sparkColors: [Theme.accent, Theme.warning, Theme.success, Theme.highlight, Theme.accentStrong]
        elapsed: summaryView.elapsed
        Accessible.ignored: true
    }

    // A row that appears after the ones above it: transparent and 12 points lower until revealed.
    component RevealRow: Item {
        id: revealRow
        property int index: 0
        default property alias rowContent: holder.data
        implicitWidth: holder.childrenRect.width
        implicitHeight: holder.childrenRect.height
        opacity: summaryView.isContentRevealed ? 1 : 0
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: summaryView.reduceMotion ? 0 : revealRow.index * 25 }
                NumberAnimation { duration: summaryView.reduceMotion ? 160 : 280; easing.type: Easing.OutCubic }
            }
        }
        Item {
            id: holder
            width: parent.width
            height: parent.height
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => holder.width)
            }
            transform: Translate {
                y: summaryView.isContentRevealed || summaryView.reduceMotion ? 0 : 12
                Behavior on y {
                    SequentialAnimation {
                        PauseAnimation { duration: revealRow.index * 25 }
                        NumberAnimation { duration: 280; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
                    }
                }
            }
        }
    }

    // The summary's cards: the card surface with 18 points of padding.
    component SurfaceCard: Control {
        id: surfaceCard
        default property alias cardContent: cardInner.data
        padding: 18
        background: CardSurfaceBackground {}
        contentItem: Item {
            id: cardInner
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => cardInner.width)
            }
        }
    }

    component MutedAction: AbstractButton {
        id: muted
        property string title: ""
        property string systemImage: ""
        Layout.fillWidth: true
        focusPolicy: Qt.TabFocus
        topPadding: 13
        bottomPadding: 13
        opacity: down ? 0.85 : 1
        Accessible.name: title
        contentItem: Item {
            implicitHeight: mutedRow.implicitHeight
            Row {
                id: mutedRow
                anchors.centerIn: parent
                spacing: 8
                SymbolIcon { name: muted.systemImage; size: 15; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: muted.title
                    font.family: Theme.roundedFontFamily; font.pixelSize: 15; font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
            }
        }
        background: Rectangle {
            radius: 14
            color: Theme.surfaceMuted
            border.width: muted.visualFocus ? 2 : 0
            border.color: Theme.accentStrong
        }
    }
}
