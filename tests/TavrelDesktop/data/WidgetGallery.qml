import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// Every shared widget once, for screenshots in both appearances.
Window {
    id: gallery
    width: 980
    height: 640
    visible: true
    color: Theme.background
    title: "Widget gallery"

    function setAppearance(appearance) {
        Theme.appearance = appearance
    }

    AppBackground {
        anchors.fill: parent
    }

    Rectangle {
        id: sidebar
        objectName: "sidebarSwatch"
        width: 180
        height: parent.height
        color: Theme.neutral.sidebar
        Column {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 14
            Wordmark {
                objectName: "wordmark"
            }
            Repeater {
                model: [["house.fill", "Home"], ["folder", "Folders"], ["note", "Notes"], ["archivebox", "Archive"],
                        ["calendar", "Calendar"], ["chart.bar", "Progress"], ["gearshape", "Settings"]]
                delegate: Row {
                    required property var modelData
                    spacing: 10
                    SymbolIcon { name: modelData[0]; size: 18; color: Theme.textSecondary }
                    Text {
                        text: modelData[1]
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                }
            }
            Rectangle {
                width: 140
                height: 44
                radius: 12
                color: Theme.neutral.night
                Wordmark {
                    anchors.centerIn: parent
                    surface: "dark"
                    font: Qt.font({ family: Theme.roundedFontFamily, pixelSize: 18, weight: Font.Black })
                }
            }
        }
    }

    GridLayout {
        x: 204
        y: 20
        width: parent.width - 224
        columns: 3
        columnSpacing: 18
        rowSpacing: 18

        Row {
            spacing: 10
            DesktopIconButton { objectName: "plainIconButton"; systemImage: "plus"; tint: Theme.textSecondary; helpText: "Add" }
            DesktopIconButton { systemImage: "play.fill"; tint: Theme.accent; isProminent: true; size: 36; iconXOffset: 1; helpText: "Study" }
            DesktopIconButton { systemImage: "trash"; tint: Theme.danger; isProminent: true; helpText: "Delete" }
            DesktopPill {
                objectName: "streakPill"
                text: "12-day streak"
                systemImage: "flame.fill"
                foreground: Theme.motivation.pillForeground
                background: Theme.motivation.pillBackground
            }
        }
        Row {
            spacing: 8
            DesktopPill { text: "Due"; systemImage: "clock.fill"; foreground: Theme.warningText; background: Theme.withOpacity(Theme.warning, 0.18) }
            DesktopPill { text: "No icon"; foreground: Theme.textSecondary; background: Theme.surfaceMuted }
        }
        CalendarModeSwitcher {
            Layout.preferredWidth: 240
            selection: "week"
        }

        StatTile {
            objectName: "streakTile"
            Layout.fillWidth: true
            value: "12"
            caption: "Day streak"
            systemImage: "flame.fill"
            tint: Theme.streak
            valueColor: Theme.textPrimary
        }
        StatTile {
            Layout.fillWidth: true
            value: "1284"
            caption: "Cards studied, with a caption long enough to need a second line and then some"
            systemImage: "rectangle.stack.fill"
            tint: Theme.accent
            valueColor: Theme.textPrimary
        }
        StatTile {
            Layout.fillWidth: true
            value: "87%"
            caption: "No icon"
            valueColor: Theme.successText
        }

        MasteryRing {
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            fraction: 0.72
            lineWidth: 10
            tint: Theme.success
            caption: "correct"
        }
        WeekBars {
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            values: [3, 6, 0, 9, 4, 7, 2]
            labels: ["M", "T", "W", "T", "F", "S", "S"]
            highlightedIndex: 3
            showsValues: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            GradientButton {
                Layout.fillWidth: true
                title: "Start focus"
                systemImage: "play.fill"
                count: 3
            }
            StudyProgressBar {
                Layout.fillWidth: true
                fraction: 0.45
            }
        }

        ReviewFocusBadge {
            Layout.fillWidth: true
            value: "24"
            caption: "Due today"
            systemImage: "clock.fill"
            tint: Theme.reviewFilterTint["due"]
            isSelected: true
        }
        ReviewFocusBadge {
            Layout.fillWidth: true
            value: "7"
            caption: "Failed cards to look at again"
            systemImage: "xmark.circle.fill"
            tint: Theme.reviewFilterTint["failed"]
        }
        ReviewFocusBadge {
            Layout.fillWidth: true
            value: "130"
            caption: "Mastered"
            systemImage: "checkmark.seal.fill"
            tint: Theme.reviewFilterTint["mastered"]
        }

        Item {
            Layout.columnSpan: 3
            Layout.fillWidth: true
            Layout.preferredHeight: 96
            SurfaceBackground {
                anchors.fill: parent
                cornerRadius: Theme.radius.large
            }
            Row {
                anchors.centerIn: parent
                spacing: 14
                Repeater {
                    model: [["blue", "folder.fill"], ["teal", "books.vertical.fill"], ["green", "leaf.fill"],
                            ["yellow", "star.fill"], ["warm", "flame.fill"], ["red", "heart.fill"],
                            ["purple", "brain.head.profile"], ["pink", "paintpalette.fill"]]
                    delegate: DiagonalGradient {
                        required property var modelData
                        width: 52
                        height: 52
                        radius: 14
                        gradient: Theme.deckAccentGradient[modelData[0]]
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: modelData[1]
                            size: 24
                            color: Theme.deckAccentForeground[modelData[0]]
                        }
                    }
                }
            }
        }
    }
}
