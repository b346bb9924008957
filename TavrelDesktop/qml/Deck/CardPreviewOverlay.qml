import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One card as a learner meets it, question first and answer below, in a large read-only card over
// a dimmed backdrop that fills the host's area. The close button, Escape and a click on the backdrop
// each ask the host once to remove it (`closeRequested`); a click inside the card does nothing.
Item {
    id: overlay
    // A DeckCardRecord.
    property var card: null
    // Reader hosts for the question, the revealed cloze front and the back, or null for the plain
    // stand-in.
    property QtObject questionReader: null
    property QtObject revealedReader: null
    property QtObject answerReader: null

    signal closeRequested()
    signal imageTapped(var tap)

    // The preview box: 92% of the width up to 1040 points, 94% of the height up to 900.
    readonly property real boxWidth: Math.min(0.92 * width, 1040)
    readonly property real boxHeight: Math.min(0.94 * height, 900)
    readonly property bool hasAnswer: card ? card.hasAnswer : false

    objectName: "cardPreviewOverlay"

    Shortcut {
        objectName: "previewEscape"
        sequence: "Escape"
        enabled: overlay.visible
        onActivated: overlay.closeRequested()
    }

    Rectangle {
        objectName: "previewBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        TapHandler { onTapped: overlay.closeRequested() }
    }

    Item {
        id: box
        objectName: "previewBox"
        anchors.centerIn: parent
        width: overlay.boxWidth
        height: overlay.boxHeight

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: qsTr("Card preview")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 13
                    font.weight: Font.Black
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    id: previewCloseButton
                    objectName: "previewCloseButton"
                    implicitWidth: 28
                    implicitHeight: 28
                    Accessible.name: qsTr("Close (Esc)")
                    onClicked: overlay.closeRequested()
                    background: Rectangle {
                        radius: 14
                        color: Qt.rgba(1, 1, 1, 0.18)
                        border.width: previewCloseButton.visualFocus ? 2 : 0
                        border.color: Theme.accentStrong
                    }
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: 12
                            color: "white"
                        }
                    }
                }
            }

            Control {
                id: cardBox
                objectName: "previewCard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                padding: 28
                background: CardSurfaceBackground {
                    cornerRadius: 24
                    // Clicks inside the card stay here, away from the backdrop.
                    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
                }
                contentItem: Item {
                    id: cardContent
                    // What the question and answer areas share: the card less the pill, and with an
                    // answer the divider and label with their spacing.
                    readonly property real shared: height - pill.height - 16
                                                   - (overlay.hasAnswer ? 16 + 1 + 16 + answerLabel.height + 16 : 0)
                    readonly property real questionHeight: {
                        if (!overlay.hasAnswer)
                            return Math.max(0, shared)
                        // Never taller than its content; the answer takes what is left, and when
                        // both overflow each keeps at least half.
                        const wanted = questionColumn.implicitHeight
                        const rest = Math.max(shared - answerColumn.implicitHeight, shared / 2)
                        return Math.max(0, Math.min(wanted, rest))
                    }

                    DesktopPill {
                        id: pill
                        objectName: "previewTypePill"
                        text: overlay.card ? overlay.card.typeTitle : ""
                        systemImage: overlay.card ? overlay.card.typeSymbol : ""
                        foreground: Theme.accent
                        background: Theme.withOpacity(Theme.accentSoft, 0.6)
                    }

                    ScrollView {
                        id: questionArea
                        objectName: "questionArea"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        y: pill.height + 16
                        height: cardContent.questionHeight
                        contentWidth: availableWidth
                        clip: true
                        ScrollBar.vertical.policy: ScrollBar.AsNeeded

                        ColumnLayout {
                            id: questionColumn
                            width: questionArea.availableWidth
                            spacing: 18
                            DeckSideReader {
                                objectName: "previewQuestion"
                                Layout.fillWidth: true
                                host: overlay.questionReader
                                side: overlay.card ? overlay.card.questionSide : ({ blocks: [] })
                                texts: overlay.card ? overlay.card.questionTexts : []
                                onImageTapped: (tap) => overlay.imageTapped(tap)
                            }
                            ColumnLayout {
                                objectName: "previewOptions"
                                visible: overlay.card ? overlay.card.isMultipleChoice : false
                                Layout.fillWidth: true
                                spacing: 10
                                Repeater {
                                    model: overlay.card && overlay.card.isMultipleChoice ? overlay.card.options : []
                                    delegate: ReviewOptionRow {
                                        required property var modelData
                                        Layout.fillWidth: true
                                        option: modelData
                                        isSelected: false
                                        isRevealed: true
                                    }
                                }
                            }
                        }
                    }

                    Rectangle {
                        id: divider
                        visible: overlay.hasAnswer
                        anchors.left: parent.left
                        anchors.right: parent.right
                        y: questionArea.y + questionArea.height + 16
                        height: 1
                        color: Theme.separator
                    }
                    Row {
                        id: answerLabel
                        objectName: "answerLabel"
                        visible: overlay.hasAnswer
                        y: divider.y + 1 + 16
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "checkmark.seal.fill"
                            size: 13
                            color: Theme.success
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Answer")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.Black
                            color: Theme.success
                        }
                    }
                    ScrollView {
                        id: answerArea
                        objectName: "answerArea"
                        visible: overlay.hasAnswer
                        anchors.left: parent.left
                        anchors.right: parent.right
                        y: answerLabel.y + answerLabel.height + 16
                        height: Math.max(0, cardContent.height - y)
                        contentWidth: availableWidth
                        clip: true

                        ColumnLayout {
                            id: answerColumn
                            width: answerArea.availableWidth
                            spacing: 16
                            DeckSideReader {
                                objectName: "previewRevealedFront"
                                visible: overlay.card ? overlay.card.isCloze : false
                                Layout.fillWidth: true
                                host: visible ? overlay.revealedReader : null
                                side: overlay.card ? overlay.card.revealedFrontSide : ({ blocks: [] })
                                texts: overlay.card ? overlay.card.revealedFrontTexts : []
                                onImageTapped: (tap) => overlay.imageTapped(tap)
                            }
                            DeckSideReader {
                                objectName: "previewAnswer"
                                Layout.fillWidth: true
                                host: overlay.hasAnswer ? overlay.answerReader : null
                                side: overlay.card ? overlay.card.backSide : ({ blocks: [] })
                                texts: overlay.card ? overlay.card.backTexts : []
                                onImageTapped: (tap) => overlay.imageTapped(tap)
                            }
                        }
                    }
                }
            }
        }
    }
}
