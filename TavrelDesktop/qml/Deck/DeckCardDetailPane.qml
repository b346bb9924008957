import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The selected card beside the deck page's list: both sides as the reader draws them (a cloze card's
// answers revealed on a highlight, where its blanks are), the type and mastery pills, and Preview,
// Edit and "Study this". It only asks; the page acts.
ScrollView {
    id: pane
    // A DeckCardRecord.
    property var card: null
    // Reader hosts for the two sides, or null for the plain stand-in.
    property QtObject frontReader: null
    property QtObject backReader: null

    // Behind a cloze card's revealed answers, where its blanks are.
    readonly property color blankHighlight: Theme.withOpacity(Theme.accent, Theme.isDark ? 0.32 : 0.2)

    signal closeRequested()
    signal previewRequested()
    signal editRequested()
    signal imageTapped(var tap)

    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 56
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    component SectionTitle: Text {
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.Black
        font.letterSpacing: 0.5
        color: Theme.textSecondary
    }
    component SideLabel: Rectangle {
        property alias text: label.text
        property color tint: Theme.accent
        implicitWidth: label.implicitWidth + 22
        implicitHeight: label.implicitHeight + 10
        radius: height / 2
        color: Theme.withOpacity(tint, 0.14)
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 0.5
            color: parent.tint
        }
    }
    component PaneButton: AbstractButton {
        id: button
        property string systemImage: ""
        property color foreground: Theme.textPrimary
        property color fill: Theme.surfaceMuted
        property color stroke: "transparent"
        property var gradient: null
        Layout.fillWidth: true
        implicitHeight: buttonLabel.implicitHeight + 20
        opacity: down ? 0.8 : 1
        Accessible.name: text
        background: Item {
            Rectangle {
                anchors.fill: parent
                visible: button.gradient === null
                radius: 12
                color: button.fill
                border.width: button.stroke.a > 0 ? 1 : 0
                border.color: button.stroke
            }
            DiagonalGradient {
                anchors.fill: parent
                visible: button.gradient !== null
                radius: 12
                gradient: button.gradient || ({ start: "transparent", end: "transparent" })
            }
            // Outside the fill, where it shows on the gradient too.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: 15
                color: "transparent"
                visible: button.visualFocus
                border.width: 2
                border.color: Theme.accentStrong
            }
        }
        contentItem: Item {
            Row {
                id: buttonLabel
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: button.systemImage !== ""
                    name: button.systemImage
                    size: 13
                    color: button.foreground
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.text
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(13.5)
                    font.weight: Font.Black
                    color: button.foreground
                }
            }
        }
    }

    ColumnLayout {
        id: column
        width: pane.availableWidth - 56
        x: 28
        y: 28
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            SectionTitle { text: qsTr("CARD") }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: closePaneButton
                objectName: "closePaneButton"
                implicitWidth: 24
                implicitHeight: 24
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close card preview")
                ToolTip.delay: 600
                Accessible.name: qsTr("Close card preview")
                onClicked: pane.closeRequested()
                background: Rectangle {
                    radius: 12
                    color: Theme.surfaceMuted
                    border.width: closePaneButton.visualFocus ? 2 : 0
                    border.color: Theme.accentStrong
                }
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 11
                        color: Theme.textSecondary
                    }
                }
            }
        }

        // Both sides on the card surface.
        Control {
            Layout.fillWidth: true
            padding: 24
            background: CardSurfaceBackground { cornerRadius: 24 }
            contentItem: ColumnLayout {
                spacing: 0
                SideLabel { text: qsTr("FRONT"); tint: Theme.accent }
                DeckSideReader {
                    objectName: "paneFront"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16
                    host: pane.frontReader
                    side: pane.card ? pane.card.readingFrontSide(pane.blankHighlight) : ({ blocks: [] })
                    texts: pane.card ? pane.card.frontTexts : []
                    onImageTapped: (tap) => pane.imageTapped(tap)
                }
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }
                SideLabel { Layout.topMargin: 16; text: qsTr("BACK"); tint: Theme.successText }
                DeckSideReader {
                    objectName: "paneBack"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    host: pane.backReader
                    side: pane.card ? pane.card.readingBackSide(pane.blankHighlight) : ({ blocks: [] })
                    texts: pane.card ? pane.card.backTexts : []
                    onImageTapped: (tap) => pane.imageTapped(tap)
                }
            }
        }

        // Type, status and the actions.
        Control {
            Layout.fillWidth: true
            padding: 18
            background: CardSurfaceBackground {}
            contentItem: ColumnLayout {
                spacing: 12
                SectionTitle { text: qsTr("DETAILS") }
                Row {
                    spacing: 7
                    DesktopPill {
                        objectName: "typePill"
                        text: pane.card ? pane.card.typeTitle : ""
                        foreground: Theme.accent
                        background: Theme.withOpacity(Theme.accentSoft, 0.6)
                    }
                    DesktopPill {
                        objectName: "statusPill"
                        readonly property color levelColor: pane.card ? (Theme.masteryLevelColor[pane.card.mastery] || Theme.textTertiary)
                                                                      : Theme.textTertiary
                        text: pane.card ? pane.card.masteryTitle : ""
                        systemImage: pane.card ? pane.card.masterySymbol : ""
                        foreground: levelColor
                        background: Theme.withOpacity(levelColor, 0.14)
                    }
                }
                PaneButton {
                    objectName: "previewButton"
                    Layout.topMargin: 4
                    text: qsTr("Preview")
                    systemImage: "eye.fill"
                    foreground: Theme.accent
                    fill: Theme.withOpacity(Theme.accent, 0.12)
                    stroke: Theme.withOpacity(Theme.accent, 0.35)
                    onClicked: pane.previewRequested()
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    PaneButton {
                        objectName: "editButton"
                        Layout.preferredWidth: 1
                        text: qsTr("Edit")
                        systemImage: "pencil"
                        onClicked: pane.editRequested()
                    }
                    // Laid out and styled, with no action of its own yet.
                    PaneButton {
                        objectName: "studyThisButton"
                        Layout.preferredWidth: 1
                        text: qsTr("Study this")
                        foreground: Theme.onAccent
                        gradient: Theme.desktopAccent
                    }
                }
            }
        }
    }
}
