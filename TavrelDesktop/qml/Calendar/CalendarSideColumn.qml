import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// Beside the board, 316 points wide: the selected day's panel with its entries, the streak card and
// the week's two figures.
ColumnLayout {
    id: side
    objectName: "sideColumn"
    property Item screen: null
    readonly property var calendar: screen ? screen.calendar : null
    readonly property var progress: screen ? screen.progress : null
    readonly property var snapshot: progress ? progress.snapshot : null
    readonly property int streak: snapshot ? snapshot.dayStreak : 0
    // Dark text on this fill stays readable in both appearances, as white text on it does.
    readonly property color streakFill: Theme.colorPair("textPrimary").light
    readonly property var selectedDay: calendar ? calendar.selectedSnapshot : null
    // Read again with the selected day and once the screen's actions reach the calendar.
    readonly property var panelChips: {
        if (!screen || !screen.actions.calendar || !selectedDay)
            return []
        return screen.actions.chipsOn(selectedDay.date)
    }

    width: 316
    spacing: 18

    Control {
        objectName: "dayPanel"
        Layout.fillWidth: true
        padding: 18
        background: CardSurfaceBackground {}
        contentItem: ColumnLayout {
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "dayPanelTitle"
                    Layout.fillWidth: true
                    text: side.calendar && side.selectedDay ? side.calendar.selectedDayTitle(side.selectedDay.date, "EEEEdMMMM") : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(14.5)
                    font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "dayPanelReviews"
                    visible: !!side.selectedDay && side.selectedDay.reviewCount > 0
                    text: side.selectedDay ? qsTr("%1 reviewed").arg(side.selectedDay.reviewCount) : ""
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: Theme.accent
                }
            }
            Repeater {
                model: side.panelChips
                delegate: CalendarEntryButton {
                    required property var modelData
                    Layout.fillWidth: true
                    chip: modelData
                    source: "panel"
                    screen: side.screen
                }
            }
            Text {
                objectName: "dayPanelEmpty"
                visible: side.panelChips.length === 0
                text: qsTr("Nothing on this day.")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
    }

    Rectangle {
        objectName: "streakCard"
        Layout.fillWidth: true
        implicitHeight: streakContent.implicitHeight + 40
        radius: 22
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: side.streakFill }
            GradientStop { position: 1; color: Theme.withOpacity(side.streakFill, 0.82) }
        }
        ColumnLayout {
            id: streakContent
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 8
            RowLayout {
                spacing: 9
                SymbolIcon {
                    name: "flame.fill"
                    size: 22
                    color: Theme.streak
                }
                Row {
                    spacing: 6
                    Text {
                        id: streakValue
                        objectName: "streakValue"
                        text: side.streak
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 26
                        font.weight: Font.ExtraBold
                        color: "white"
                    }
                    Text {
                        objectName: "streakUnit"
                        anchors.baseline: streakValue.baseline
                        // Beside the figure drawn on its own: the noun alone, in the count's number.
                        text: Theme.countedText(side.streak, qsTr("day"), qsTr("days"))
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Keep the streak going — study today to extend it.")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
    }

    Control {
        objectName: "weekFigures"
        Layout.fillWidth: true
        padding: 18
        background: CardSurfaceBackground {}
        contentItem: RowLayout {
            spacing: 10
            Repeater {
                model: [
                    { name: "weekReviews", value: side.snapshot ? side.snapshot.weeklyReviewTotal : 0, label: qsTr("this week") },
                    { name: "mastered", value: side.snapshot ? side.snapshot.mastered : 0, label: qsTr("mastered") }
                ]
                delegate: ColumnLayout {
                    required property var modelData
                    objectName: "figure_" + modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Text {
                        objectName: "figureValue"
                        text: String(modelData.value)
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 20
                        font.weight: Font.ExtraBold
                        color: Theme.textPrimary
                    }
                    Text {
                        text: modelData.label
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }
}
