import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The Home section: a top bar with the library search and the streak pill over a scrolling, centred
// column with the hero (greeting, "Ready to study?", the paused-session line and the button that
// starts or continues a review), the streak, daily-goal and mastered-cards cards, and the recent
// decks. Every figure comes from the shell's home, progress and folders view models; the page keeps
// only the search query, focus and the goal sheet's flag. Navigation and reviews leave as signals.
FocusScope {
    id: dashboard
    objectName: "homeDashboard"
    // The shell's HomeViewModel, ProgressViewModel and FoldersViewModel.
    property var home: null
    property var progress: null
    property var folders: null
    property real columnWidth: 700
    readonly property alias goalEditor: goalSheet
    // A modal sheet the shell shows over Home (the review session, the search palette).
    property bool isCoveredBySheet: false

    // A ReviewLaunch for the presenter, which shows the session and calls reviewSessionClosed after.
    signal reviewRequested(var launch)
    signal openDeck(string deckId)
    signal openFolder(string folderId)
    signal openCalendar()
    // The mastered card's list of cards at a level, with the total the list pages through.
    signal masteryListRequested(string level, int count)

    // However the review sheet closed: the figures are read again.
    function reviewSessionClosed() {
        homeFigures.reviewClosed()
    }
    function openGoalEditor() {
        goalSheet.goalTarget = homeFigures.goalTarget
        goalSheet.goalCompleted = homeFigures.goalCompleted
        goalSheet.isPresented = true
    }
    function startReview() {
        const launch = homeFigures.makeReviewLaunch()
        if (launch !== undefined && launch !== null)
            reviewRequested(launch)
    }

    HomeDashboard {
        id: homeFigures
        objectName: "homeFigures"
        home: dashboard.home
        progress: dashboard.progress
    }
    HomeLibrarySearch {
        id: librarySearch
        objectName: "librarySearch"
        folders: dashboard.folders
        onFolderOpened: id => dashboard.openFolder(id)
        onDeckOpened: id => dashboard.openDeck(id)
    }

    FocusFollower { flickable: scroller }
    // The column scrolls under the top bar; declared first, so Tab reaches the study button first.
    Flickable {
        id: scroller
        objectName: "homeScroller"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 22 + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            objectName: "homeColumn"
            y: 22
            width: Math.max(0, Math.min(dashboard.columnWidth, scroller.width - 56))
            x: (scroller.width - width) / 2
            spacing: 26

            // The hero.
            Column {
                id: hero
                objectName: "hero"
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "greeting"
                    width: hero.width
                    horizontalAlignment: Text.AlignHCenter
                    text: homeFigures.greeting
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(13.5)
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "heroTitle"
                    width: hero.width
                    topPadding: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Ready to study?")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 50
                    font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "heroSubtitle"
                    width: hero.width
                    topPadding: 4
                    horizontalAlignment: Text.AlignHCenter
                    text: homeFigures.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(14.5)
                    font.weight: Font.Medium
                    color: Theme.textSecondary
                }
                // The primary action: the study button, or the caught-up label when nothing waits.
                Item {
                    objectName: "primaryAction"
                    readonly property Item shown: homeFigures.showsStudyButton ? studyButton : caughtUp
                    width: hero.width
                    height: shown.implicitHeight + 20
                    AbstractButton {
                        id: studyButton
                        objectName: "studyButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        visible: homeFigures.showsStudyButton
                        leftPadding: 30
                        rightPadding: 30
                        topPadding: 15
                        bottomPadding: 15
                        hoverEnabled: true
                        focusPolicy: Qt.TabFocus
                        Accessible.name: studyTitle.text
                        Accessible.description: homeFigures.studyButtonTooltip
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: homeFigures.studyButtonTooltip
                        opacity: down ? 0.88 : 1
                        // The shadow lies beside the gradient, not in it: the gradient's multisampled
                        // layer would clip it to the button's own bounds.
                        background: Item {
                            BoxShadow {
                                cornerRadius: 14
                                blur: 14
                                offsetY: 8
                                color: Theme.withOpacity(Theme.accent, 0.35)
                            }
                            DiagonalGradient {
                                anchors.fill: parent
                                radius: 14
                                gradient: Theme.desktopAccent
                            }
                            HoverHighlight {
                                style: "control"
                                cornerRadius: 14
                                target: studyButton
                            }
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: -3
                                radius: 17
                                color: "transparent"
                                visible: studyButton.visualFocus
                                border.width: 2
                                border.color: Theme.accentStrong
                            }
                        }
                        contentItem: Row {
                            spacing: 10
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "figure.run"
                                size: 16
                                font.weight: Font.Bold
                                color: Theme.onAccent
                            }
                            Text {
                                id: studyTitle
                                objectName: "studyButtonTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                text: homeFigures.studyButtonTitle
                                textFormat: Text.PlainText
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 16
                                font.weight: Font.ExtraBold
                                color: Theme.onAccent
                            }
                        }
                        onClicked: dashboard.startReview()
                    }
                    Rectangle {
                        id: caughtUp
                        objectName: "caughtUp"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        visible: !homeFigures.showsStudyButton
                        implicitWidth: caughtUpRow.implicitWidth + 40
                        implicitHeight: caughtUpRow.implicitHeight + 26
                        radius: height / 2
                        color: Theme.withOpacity(Theme.success, 0.12)
                        Row {
                            id: caughtUpRow
                            anchors.centerIn: parent
                            spacing: 8
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "checkmark.circle.fill"
                                size: 15
                                color: Theme.successText
                            }
                            Text {
                                objectName: "caughtUpText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("You're all caught up")
                                textFormat: Text.PlainText
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: Math.round(14.5)
                                font.weight: Font.ExtraBold
                                color: Theme.successText
                            }
                        }
                    }
                }
            }

            // The highlight cards.
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                HomeHighlightCard {
                    objectName: "streakCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    systemImage: "flame.fill"
                    tint: Theme.streak
                    title: homeFigures.streakText
                    caption: qsTr("Keep it going!")
                    help: qsTr("Show the streak on the calendar")
                    onClicked: dashboard.openCalendar()
                }
                HomeHighlightCard {
                    objectName: "goalCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    systemImage: "target"
                    tint: Theme.accent
                    title: qsTr("Daily goal")
                    caption: homeFigures.goalCaption
                    showsProgress: true
                    progress: homeFigures.goalFraction
                    help: homeFigures.goalTooltip
                    onClicked: dashboard.openGoalEditor()
                }
                HomeHighlightCard {
                    objectName: "masteredCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    systemImage: "star.fill"
                    tint: Theme.success
                    title: qsTr("Cards mastered")
                    value: String(homeFigures.masteredCount)
                    caption: qsTr("Keep it up!")
                    help: qsTr("List the cards you have mastered")
                    onClicked: dashboard.masteryListRequested("mastered", homeFigures.masteredCount)
                }
            }

            // The recent decks.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    Text {
                        text: qsTr("Continue learning")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(14.5)
                        font.weight: Font.ExtraBold
                        color: Theme.textPrimary
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Theme.withOpacity(Theme.neutral.separator, 0.7)
                    }
                }
                Control {
                    objectName: "noDecks"
                    Layout.fillWidth: true
                    visible: homeFigures.recentDecks.length === 0
                    padding: 18
                    background: CardSurfaceBackground {}
                    contentItem: Text {
                        objectName: "noDecksText"
                        text: qsTr("Your decks will appear here for one-click access.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(12.5)
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                Repeater {
                    objectName: "deckRows"
                    model: homeFigures.recentDecks
                    delegate: HomeDeckRow {
                        required property var modelData
                        required property int index
                        objectName: "deckRow_" + index
                        Layout.fillWidth: true
                        Layout.bottomMargin: -2
                        title: modelData.title
                        symbolName: modelData.symbolName
                        accent: modelData.accent
                        summary: modelData.summary
                        help: modelData.help
                        onClicked: dashboard.openDeck(modelData.id)
                    }
                }
            }
        }
    }

    // The top bar: the search field (260 or 180 points, as the width allows) and the streak pill at
    // the trailing edge; without room for the narrow field, the pill alone.
    Item {
        id: topBar
        objectName: "homeTopBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 74
        z: 1
        readonly property real available: width - 56
        readonly property real searchWidth: available >= 260 + 14 + streakPill.implicitWidth ? 260
                                           : available >= 180 + 14 + streakPill.implicitWidth ? 180 : 0

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            HomeSearchField {
                id: searchField
                objectName: "homeSearch"
                anchors.verticalCenter: parent.verticalCenter
                visible: topBar.searchWidth > 0
                fieldWidth: topBar.searchWidth > 0 ? topBar.searchWidth : 180
                search: librarySearch
            }
            AbstractButton {
                id: streakPill
                objectName: "streakPill"
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                padding: 0
                Accessible.name: homeFigures.streakText
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Show the streak on the calendar")
                contentItem: DesktopPill {
                    objectName: "streakPillLabel"
                    text: homeFigures.streakText
                    systemImage: "flame.fill"
                    foreground: Theme.motivation.pillForeground
                    background: Theme.motivation.pillBackground
                }
                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: height / 2
                    color: "transparent"
                    visible: streakPill.visualFocus
                    border.width: 2
                    border.color: Theme.accentStrong
                }
                onClicked: dashboard.openCalendar()
            }
        }
    }

    // Focuses the search; only while the field is on screen and no sheet lies over Home.
    Shortcut {
        objectName: "searchShortcut"
        sequence: "Ctrl+F"
        enabled: searchField.visible && dashboard.visible && !goalSheet.visible && !dashboard.isCoveredBySheet
        onActivated: searchField.focusField()
    }

    Component.onCompleted: homeFigures.loadFiguresIfNeeded()

    HomeDailyGoalSheet {
        id: goalSheet
        home: dashboard.home
        figures: homeFigures
        onDismissed: isPresented = false
    }
}
