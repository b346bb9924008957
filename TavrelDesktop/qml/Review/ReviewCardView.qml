import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The card on screen during a review, on the card surface: the type badge, the front, the answers of
// a multiple-choice question or the typed-answer field with its result line, and the back, which
// unfolds when the answer is revealed. The back is always built, so its reader gets the side while it
// is hidden; the reveal animates the clipping container around it, never the reader. Keeps no
// session state: `cardModel` (the sheet model) and `viewModel` (the session) give everything, the
// choice of an answer goes back to the session and a clicked image to the sheet.
Control {
    id: card
    objectName: "reviewCard"
    property QtObject cardModel: null
    property QtObject viewModel: null
    property bool reduceMotion: false
    // What Tab reaches from the typed answer field (the sheet's Check Answer).
    property Item tabAfterAnswer: null

    // An image clicked in either side: {attachmentID, data, caption}, each null when absent.
    signal imageTapped(var tap)

    // Gives the keyboard to the answers of a multiple-choice question still open, or to the field of
    // a typed or cloze one, which can only be checked once something is typed; false when there are
    // neither, and the sheet keeps it.
    function focusAnswers() {
        if (answerOptions.takesKeys) {
            answerOptions.forceActiveFocus()
            return true
        }
        if (answerField.visible && answerField.enabled) {
            answerField.forceActiveFocus()
            return true
        }
        return false
    }

    readonly property string questionType: viewModel ? viewModel.currentQuestionType : ""
    readonly property bool isRevealed: viewModel ? viewModel.isRevealed : false
    // What the answer shows, following isRevealed: a reveal unfolds it with an animation, moving on
    // folds it away at once, so the next question never shows an answer (neither the one before nor
    // its own, whose reader draws it while it folds).
    property bool answerShown: false
    property bool answerAnimates: false
    onIsRevealedChanged: {
        answerAnimates = isRevealed
        answerShown = isRevealed
    }
    Component.onCompleted: answerShown = isRevealed
    readonly property bool richMode: !!cardModel && !!cardModel.frontReader && !!cardModel.backReader
    readonly property string theme: Theme.isDark ? "dark" : "light"
    readonly property int revealDuration: reduceMotion ? 180 : 420

    // One question reader: seen while it holds the question, else transparent and out of reach,
    // but still in the window, where its page draws.
    component FrontReaderSlot: Loader {
        id: slot
        property QtObject host: null
        property var side: ({ "blocks": [] })
        property bool holdsQuestion: false
        width: parent.width
        active: !!host
        opacity: holdsQuestion ? 1 : 0
        enabled: holdsQuestion
        z: holdsQuestion ? 1 : 0
        Accessible.ignored: !holdsQuestion
        sourceComponent: Component {
            RichCardReaderView {
                objectName: slot.holdsQuestion ? "frontReaderView" : "aheadFrontReaderView"
                host: slot.host
                side: slot.side
                theme: card.theme
                showsLoadingIndicator: true
                onImageTapped: (tap) => { if (slot.holdsQuestion) card.imageTapped(tap) }
            }
        }
    }

    padding: 28
    background: CardSurfaceBackground {
        cornerRadius: 24
    }

    contentItem: Column {
        id: column
        spacing: 18

        DesktopPill {
            objectName: "typeBadge"
            text: card.cardModel ? card.cardModel.cardTypeTitle : ""
            systemImage: card.cardModel ? card.cardModel.cardTypeSymbol : ""
            foreground: Theme.accent
            background: Theme.withOpacity(Theme.accentSoft, 0.6)
        }

        // Front side: the question in one reader while the other, laid out at the same width and
        // never seen, draws the next card's question; moving on to that card swaps the two, so the
        // next question shows in the next frame. The swap is at once: the question left never shows.
        Item {
            id: frontReaders
            objectName: "frontReaderLoader"
            width: column.width
            visible: card.richMode
            height: !card.richMode ? 0 : card.cardModel.questionOnSpare ? spareFront.height : primaryFront.height

            FrontReaderSlot {
                id: primaryFront
                objectName: "primaryFrontReaderSlot"
                host: card.richMode ? card.cardModel.primaryFrontReader : null
                side: card.richMode ? card.cardModel.primaryFrontSide : ({ "blocks": [] })
                holdsQuestion: card.richMode && !card.cardModel.questionOnSpare
            }
            FrontReaderSlot {
                id: spareFront
                objectName: "spareFrontReaderSlot"
                host: card.richMode ? card.cardModel.spareFrontReader : null
                side: card.richMode ? card.cardModel.spareFrontSide : ({ "blocks": [] })
                holdsQuestion: card.richMode && card.cardModel.questionOnSpare
            }
        }
        // The pages take clicks, for their images, but never the keyboard: a page that took it would
        // keep every Space and Tab after it.
        Binding {
            target: card.richMode ? card.cardModel.primaryFrontReader.webView : null
            property: "activeFocusOnPress"
            value: false
        }
        Binding {
            target: card.richMode && card.cardModel.spareFrontReader ? card.cardModel.spareFrontReader.webView : null
            property: "activeFocusOnPress"
            value: false
        }
        Binding {
            target: card.richMode ? card.cardModel.backReader.webView : null
            property: "activeFocusOnPress"
            value: false
        }
        Column {
            objectName: "frontBlocks"
            visible: !card.richMode
            width: column.width
            spacing: 10
            Repeater {
                model: !card.richMode && card.viewModel ? card.viewModel.frontBlocks : []
                delegate: ReviewBlockView {
                    required property var modelData
                    width: column.width
                    block: modelData
                    onImageTapped: (tap) => card.imageTapped(tap)
                }
            }
        }
        // What to type when the front hides several blanks: the question asks for all of them.
        Text {
            objectName: "typedAnswerPrompt"
            readonly property string prompt: (card.cardModel && card.cardModel.typedAnswerPrompt) || ""
            visible: prompt !== ""
            width: column.width
            text: prompt
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }

        // The answers of a multiple-choice question, in the order the session shuffled them for this
        // presentation. Until the reveal the keyboard answers too: a digit picks that answer, the
        // arrows and Tab move a focus ring over them, Return or Space picks the ringed one. A card
        // with answers asked as reveal-and-rate shows them once revealed, the correct one marked:
        // they are its answer, which its back (an explanation) may not hold.
        FocusScope {
            id: answerOptions
            objectName: "answerOptions"
            readonly property bool showsAnswers: card.questionType === "multipleChoice"
                                                 || (card.questionType === "revealAndRate" && card.isRevealed)
            readonly property var options: showsAnswers && card.cardModel ? card.cardModel.options : []
            readonly property bool takesKeys: card.questionType === "multipleChoice" && !card.isRevealed && options.length > 0
            // The ringed answer; -1 until a key moves the ring, so a click-only user never sees one.
            property int ringIndex: -1
            visible: card.questionType === "multipleChoice" || options.length > 0
            width: column.width
            height: optionColumn.implicitHeight
            onOptionsChanged: ringIndex = -1

            function choose(position) {
                if (takesKeys && card.viewModel && position >= 0 && position < options.length)
                    card.viewModel.selectOption(options[position].id)
            }
            function moveRing(step, wraps) {
                const count = options.length
                if (ringIndex < 0)
                    ringIndex = step > 0 ? 0 : count - 1
                else if (wraps)
                    ringIndex = (ringIndex + step + count) % count
                else
                    ringIndex = Math.max(0, Math.min(count - 1, ringIndex + step))
            }
            Keys.onPressed: (event) => {
                if (!takesKeys || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
                    return
                const key = event.key
                if (key >= Qt.Key_1 && key <= Qt.Key_9) {
                    event.accepted = key - Qt.Key_1 < options.length
                    choose(key - Qt.Key_1)
                } else if (key === Qt.Key_Down || key === Qt.Key_Right) {
                    moveRing(1, false)
                    event.accepted = true
                } else if (key === Qt.Key_Up || key === Qt.Key_Left) {
                    moveRing(-1, false)
                    event.accepted = true
                } else if (key === Qt.Key_Tab) {
                    moveRing(1, true)
                    event.accepted = true
                } else if (key === Qt.Key_Backtab) {
                    moveRing(-1, true)
                    event.accepted = true
                } else if (key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_Space) {
                    event.accepted = ringIndex >= 0
                    choose(ringIndex)
                }
            }

            Column {
                id: optionColumn
                objectName: "answerOptionRows"
                width: parent.width
                spacing: 10
                Repeater {
                    model: answerOptions.options
                    delegate: AbstractButton {
                        id: optionButton
                        required property var modelData
                        required property int index
                        objectName: "option_" + modelData.text
                        width: optionColumn.width
                        // The answers take the keyboard as one group (above); a click leaves it where it is.
                        focusPolicy: Qt.NoFocus
                        enabled: !card.isRevealed
                        Accessible.name: modelData.text
                        onClicked: card.viewModel.selectOption(modelData.id)
                        contentItem: ReviewOptionRow {
                            option: optionButton.modelData
                            isSelected: card.viewModel !== null && card.viewModel.selectedOptionID === optionButton.modelData.id
                            isRevealed: card.isRevealed
                            showsFocusRing: answerOptions.activeFocus && answerOptions.takesKeys
                                            && answerOptions.ringIndex === optionButton.index
                        }
                        background: null
                    }
                }
            }
        }

        // The typed answer and, once revealed, whether it matches.
        Column {
            objectName: "typedAnswerBox"
            visible: card.questionType === "typedAnswer" || card.questionType === "cloze"
            width: column.width
            spacing: 8
            TextField {
                id: answerField
                objectName: "typedAnswerField"
                width: parent.width
                placeholderText: qsTr("Type your answer")
                // Clear of the border it draws itself.
                leftPadding: 10
                rightPadding: 10
                enabled: !card.isRevealed
                text: card.viewModel ? card.viewModel.typedAnswer : ""
                onTextEdited: if (card.viewModel) card.viewModel.typedAnswer = text
                // Tab goes straight on to the sheet's Check Answer, past the card's pages; Return checks.
                KeyNavigation.tab: card.tabAfterAnswer
                onAccepted: if (card.viewModel && text.trim() !== "") card.viewModel.checkTypedAnswer()
                font.family: Theme.roundedFontFamily
                font.pixelSize: 15
                // In the appearance's colours: the style's own field is white in dark too.
                color: enabled ? Theme.textPrimary : Theme.textSecondary
                placeholderTextColor: Theme.textTertiary
                background: Rectangle {
                    implicitHeight: 30
                    radius: 7
                    color: answerField.enabled ? Theme.neutral.surface : Theme.surfaceMuted
                    border.width: answerField.activeFocus ? 2 : 1
                    border.color: answerField.activeFocus ? Theme.accentStrong : Theme.separator
                }
            }
            Row {
                objectName: "typedAnswerResult"
                readonly property string result: card.cardModel ? card.cardModel.typedAnswerResult : ""
                visible: result !== ""
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: parent.result === "match" ? "checkmark.circle.fill" : "text.magnifyingglass"
                    size: 12
                    color: parent.result === "match" ? Theme.successText : Theme.textSecondary
                }
                Text {
                    objectName: "typedAnswerResultText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.result === "match" ? qsTr("Your answer matches")
                                                    : qsTr("Compare your answer with the solution below")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: parent.result === "match" ? Theme.successText : Theme.textSecondary
                }
            }
        }

        // The answer header enters with a fade and a scale from 0.92 at its leading edge.
        Column {
            objectName: "answerHeader"
            width: column.width
            spacing: 18
            visible: opacity > 0
            opacity: card.answerShown ? 1 : 0
            transform: Scale {
                origin.x: 0
                xScale: card.answerShown ? 1 : 0.92
                yScale: xScale
                Behavior on xScale {
                    enabled: card.answerAnimates
                    NumberAnimation { duration: card.revealDuration; easing.type: Easing.OutCubic }
                }
            }
            Behavior on opacity {
                enabled: card.answerAnimates
                NumberAnimation { duration: card.revealDuration; easing.type: Easing.OutCubic }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.neutral.separator
            }
            Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.seal.fill"
                    size: 13
                    color: Theme.successText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Answer")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 13
                    font.weight: Font.ExtraBold
                    color: Theme.successText
                }
            }
        }

        // The back: no height while hidden, grown to its content when revealed; only this clipping
        // container moves, the reader inside keeps its web view.
        Item {
            id: backClip
            objectName: "backClip"
            width: column.width
            clip: true
            height: card.answerShown ? backReveal.implicitHeight : 0
            Accessible.ignored: !card.isRevealed
            Behavior on height {
                enabled: card.answerAnimates
                NumberAnimation { duration: card.revealDuration; easing.type: Easing.OutCubic }
            }

            AnswerReveal {
                id: backReveal
                width: parent.width
                isRevealed: card.answerShown
                animates: card.answerAnimates
                reduceMotion: card.reduceMotion
                implicitHeight: card.richMode ? backRich.implicitHeight : backBlocks.implicitHeight

                Loader {
                    id: backRich
                    objectName: "backReaderLoader"
                    width: backReveal.width
                    active: card.richMode
                    visible: active
                    // Hidden answers take no clicks.
                    enabled: card.isRevealed
                    sourceComponent: RichCardReaderView {
                        objectName: "backReaderView"
                        host: card.cardModel.backReader
                        side: card.cardModel.backSide
                        theme: card.theme
                        showsLoadingIndicator: true
                        onImageTapped: (tap) => card.imageTapped(tap)
                    }
                }
                Column {
                    id: backBlocks
                    objectName: "backBlocks"
                    visible: !card.richMode
                    width: backReveal.width
                    spacing: 10
                    Repeater {
                        model: !card.richMode && card.viewModel ? card.viewModel.backBlocks : []
                        delegate: ReviewBlockView {
                            required property var modelData
                            width: backReveal.width
                            block: modelData
                            onImageTapped: (tap) => card.imageTapped(tap)
                        }
                    }
                }
            }
        }
    }
}
