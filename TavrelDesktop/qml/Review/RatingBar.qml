import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The four rating buttons of a revealed card in the study preset, again to easy, sharing the row's
// width: white title and the interval the rating gives on the rating's tint. The digits 1 to 4 press
// them, only while the bar is shown and enabled. The buttons take no focus.
RowLayout {
    id: bar
    objectName: "ratingBar"
    spacing: 10

    // Called with "again", "hard", "good" or "easy".
    signal rate(string rating)
    // The interval each rating gives the card, again to easy (the session's ratingHints); a missing
    // one shows the fixed hint.
    property var hints: []

    readonly property var ratings: [
        { rating: "again", title: qsTr("Again"), hint: qsTr("<1m") },
        { rating: "hard", title: qsTr("Hard"), hint: qsTr("6m") },
        { rating: "good", title: qsTr("Good"), hint: qsTr("1d") },
        { rating: "easy", title: qsTr("Easy"), hint: qsTr("4d") }
    ]

    Repeater {
        model: bar.ratings
        delegate: AbstractButton {
            id: button
            required property var modelData
            required property int index
            objectName: "rating_" + modelData.rating
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            focusPolicy: Qt.NoFocus
            topPadding: 13
            bottomPadding: 13
            opacity: down ? 0.85 : 1
            Accessible.name: modelData.title
            onClicked: bar.rate(modelData.rating)

            Shortcut {
                objectName: "ratingShortcut_" + (button.index + 1)
                sequence: String(button.index + 1)
                enabled: bar.visible && bar.enabled
                onActivated: bar.rate(button.modelData.rating)
            }

            contentItem: Column {
                spacing: 2
                Text {
                    objectName: "ratingTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: button.modelData.title
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 15
                    font.weight: Font.ExtraBold
                    color: Theme.white
                }
                Text {
                    objectName: "ratingHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: bar.hints && bar.hints[button.index] ? bar.hints[button.index] : button.modelData.hint
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.withOpacity(Theme.white, 0.8)
                }
            }
            background: Rectangle {
                radius: 14
                color: Theme.reviewRatingTextTint[button.modelData.rating] || Theme.accent
            }
        }
    }
}
