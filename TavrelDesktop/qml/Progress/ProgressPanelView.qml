import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The Progress section: under a fixed header, one scrolling page of read-only figures from the
// shell's progress view model: four tiles, today's plan, the next exam's readiness, mastery and
// retention, the weak decks and the week's forecast. It loads nothing and keeps no state; the streak
// tile opens the calendar and a weak deck its deck.
Item {
    id: panel
    objectName: "progressPanel"
    // The shell's ProgressViewModel.
    property var progress: null
    // Whether a weak deck's row opens it; without, the rows are disabled.
    property bool opensDecks: true

    signal openDeck(string deckId)
    signal openCalendar()

    readonly property alias figures: figures
    ProgressPanelModel {
        id: figures
        objectName: "progressFigures"
        progress: panel.progress
    }

    function colorFor(key) {
        switch (key) {
        case "warning": return Theme.warning
        case "accent": return Theme.accent
        case "danger": return Theme.danger
        case "success": return Theme.success
        }
        return Theme.textSecondary
    }

    Item {
        id: header
        objectName: "progressHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 74
        Text {
            objectName: "progressTitle"
            anchors.left: parent.left
            anchors.leftMargin: 28
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Progress")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            color: Theme.textPrimary
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.withOpacity(Theme.separator, 0.6)
        }
    }

    FocusFollower { flickable: scroller }
    Flickable {
        id: scroller
        objectName: "progressScroller"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: scroller.contentHeight > scroller.height }

        ColumnLayout {
            id: column
            objectName: "progressColumn"
            x: 28
            y: 28
            width: Math.max(0, scroller.width - 56)
            spacing: 22

            // The tiles.
            RowLayout {
                objectName: "progressTiles"
                Layout.fillWidth: true
                spacing: 14
                AbstractButton {
                    id: streakButton
                    objectName: "streakTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    padding: 0
                    background: Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: 25
                        color: "transparent"
                        visible: streakButton.visualFocus
                        border.width: 2
                        border.color: Theme.accentStrong
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Show the streak on the calendar")
                    onClicked: panel.openCalendar()
                    contentItem: StatTile {
                        value: figures.streakValue
                        caption: qsTr("Day streak")
                        systemImage: "flame.fill"
                        tint: Theme.streak
                    }
                }
                StatTile {
                    objectName: "masteredTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    value: figures.masteredValue
                    caption: qsTr("Cards mastered")
                    systemImage: "star.fill"
                    tint: Theme.success
                }
                StatTile {
                    objectName: "recallTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    value: figures.recallValue
                    caption: qsTr("Recalled, 30 days")
                    systemImage: "brain.head.profile"
                    tint: Theme.accent
                }
                StatTile {
                    objectName: "weakTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    value: figures.weakValue
                    caption: qsTr("Need practice")
                    systemImage: "exclamationmark.triangle.fill"
                    tint: Theme.danger
                }
            }

            // Today.
            ProgressCard {
                objectName: "todayCard"
                Layout.fillWidth: true
                rowSpacing: 14
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "todayHeadline"
                        Layout.alignment: Qt.AlignBaseline
                        text: figures.todayHeadline
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 17
                        font.weight: Font.ExtraBold
                        color: Theme.textPrimary
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "todayLine"
                        Layout.alignment: Qt.AlignBaseline
                        text: figures.todayLine
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(12.5)
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                ProgressMeter {
                    objectName: "todayMeter"
                    Layout.fillWidth: true
                    progress: figures.todayFraction
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 22
                    Repeater {
                        model: figures.todayCounts
                        delegate: Column {
                            required property var modelData
                            objectName: "todayCount" + modelData.label
                            spacing: 2
                            ProgressDigits {
                                objectName: "countValue"
                                text: modelData.value
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 19
                                font.weight: Font.ExtraBold
                                color: panel.colorFor(modelData.colorKey)
                            }
                            Text {
                                text: modelData.label
                                textFormat: Text.PlainText
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.textSecondary
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            // The next exam: built afresh whenever one appears, as a layout laid out while hidden keeps
            // the sizes of its empty texts.
            Loader {
                objectName: "examCardLoader"
                Layout.fillWidth: true
                active: figures.hasExam
                visible: active
                sourceComponent: ProgressCard {
                    objectName: "examCard"
                    rowSpacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            objectName: "examTitle"
                            Layout.alignment: Qt.AlignBaseline
                            Layout.maximumWidth: Math.max(0, column.width - 40 - examDays.implicitWidth - examPacing.implicitWidth - 30)
                            text: figures.examTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 17
                            font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Text {
                            id: examDays
                            objectName: "examDays"
                            Layout.alignment: Qt.AlignBaseline
                            text: figures.examDaysText
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: Math.round(12.5)
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            id: examPacing
                            objectName: "examPacing"
                            visible: figures.examPacingWord !== ""
                            Layout.alignment: Qt.AlignBaseline
                            text: figures.examPacingWord
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 12
                            font.weight: Font.ExtraBold
                            color: panel.colorFor(figures.examPacingColorKey)
                        }
                    }
                    ProgressMeter {
                        objectName: "examMeter"
                        visible: figures.hasExamCoverage
                        Layout.fillWidth: true
                        progress: figures.examCoverage
                    }
                    Text {
                        objectName: "examCoverage"
                        visible: figures.hasExamCoverage
                        Layout.fillWidth: true
                        text: figures.examCoverageText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(12.5)
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
            }

            // Mastery and retention.
            RowLayout {
                Layout.fillWidth: true
                spacing: 22
                ProgressCard {
                    objectName: "masteryCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: qsTr("What you know")
                    ProgressEmptyText {
                        objectName: "masteryEmpty"
                        visible: figures.masteryTotal === 0
                        text: qsTr("Add some cards and this fills in.")
                    }
                    RowLayout {
                        visible: figures.masteryTotal > 0
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            objectName: "masteryPercent"
                            Layout.alignment: Qt.AlignBaseline
                            text: figures.masteredValue
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 28
                            font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "masteryCaption"
                            Layout.alignment: Qt.AlignBaseline
                            Layout.fillWidth: true
                            text: figures.masteryCaption
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: Math.round(12.5)
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                    DesktopStatusBar {
                        objectName: "statusBar"
                        visible: figures.masteryTotal > 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: 12
                        newCount: figures.newCount
                        inProcessCount: figures.inProcessCount
                        failedCount: figures.failedCount
                        masteredCount: figures.masteredCount
                        trackColor: Theme.surfaceMuted
                        statusColors: ({ mastered: Theme.reviewFilterTint["mastered"],
                                         inProcess: Theme.reviewFilterTint["inProcess"],
                                         failed: Theme.reviewFilterTint["failed"],
                                         "new": Theme.reviewFilterTint["new"] })
                    }
                    Flow {
                        objectName: "masteryLegend"
                        visible: figures.masteryTotal > 0
                        Layout.fillWidth: true
                        spacing: 18
                        Repeater {
                            model: figures.masteryLegend
                            delegate: Row {
                                required property var modelData
                                spacing: 6
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    radius: 4
                                    color: Theme.reviewFilterTint[modelData.status]
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Theme.textSecondary
                                }
                            }
                        }
                    }
                }
                ProgressCard {
                    objectName: "retentionCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: qsTr("Retention")
                    ProgressEmptyText {
                        objectName: "retentionEmpty"
                        visible: !figures.hasRetention
                        text: qsTr("Shown after about %1 rated reviews — fewer and one bad session would swing it wildly.").arg(20)
                    }
                    RowLayout {
                        visible: figures.hasRetention
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            objectName: "retentionPercent"
                            Layout.alignment: Qt.AlignBaseline
                            text: figures.recallValue
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 28
                            font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "retentionTarget"
                            Layout.alignment: Qt.AlignBaseline
                            Layout.fillWidth: true
                            text: figures.retentionTargetText
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: Math.round(12.5)
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                    ProgressMeter {
                        objectName: "retentionMeter"
                        visible: figures.hasRetention
                        Layout.fillWidth: true
                        progress: figures.retentionRecent
                        tinted: figures.retentionIsLow
                        tint: Theme.warning
                    }
                    Text {
                        objectName: "retentionSample"
                        visible: figures.hasRetention
                        Layout.fillWidth: true
                        text: figures.retentionSampleText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
            }

            // Weak decks and the forecast.
            RowLayout {
                Layout.fillWidth: true
                spacing: 22
                ProgressCard {
                    objectName: "weakCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    rowSpacing: 12
                    title: qsTr("Needs practice")
                    ProgressEmptyText {
                        objectName: "weakEmpty"
                        visible: figures.weakCardCount === 0
                        text: qsTr("Nothing is being forgotten right now.")
                    }
                    ProgressEmptyText {
                        objectName: "weakLine"
                        visible: figures.weakCardCount > 0
                        text: figures.weakLine
                    }
                    Repeater {
                        model: figures.weakDecks
                        delegate: AbstractButton {
                            id: weakDeckRow
                            required property var modelData
                            objectName: "weakDeck_" + modelData.deckID
                            Layout.fillWidth: true
                            enabled: panel.opensDecks
                            opacity: enabled ? 1 : 0.45
                            padding: 0
                            background: Rectangle {
                                anchors.fill: parent
                                anchors.margins: -4
                                radius: 8
                                color: "transparent"
                                visible: weakDeckRow.visualFocus
                                border.width: 2
                                border.color: Theme.accentStrong
                            }
                            onClicked: panel.openDeck(modelData.deckID)
                            contentItem: RowLayout {
                                spacing: 10
                                Text {
                                    objectName: "deckTitle"
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                Text {
                                    objectName: "deckCount"
                                    Layout.leftMargin: 8
                                    text: modelData.countText
                                    textFormat: Text.PlainText
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Theme.danger
                                }
                            }
                        }
                    }
                }
                ProgressCard {
                    objectName: "forecastCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: qsTr("Coming up")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 15
                            font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "forecastTotal"
                            text: figures.forecastTotalText
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: Math.round(12.5)
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                    WeekBars {
                        objectName: "forecastBars"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 150
                        values: figures.forecastValues
                        labels: figures.forecastLabels
                        highlightedIndex: 0
                        showsValues: true
                    }
                }
            }
        }
    }
}
