import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// One answer of a multiple-choice question: the option's text in a rounded, bordered row. Revealed,
// a correct option takes the success look with a check mark and the chosen wrong one the danger look
// with a cross; chosen before the reveal it takes the accent look; anything else stays neutral. The
// keyboard's focus ring lies just outside the row. It takes no clicks: the button around it carries
// the action.
Rectangle {
    id: row
    // {id, text, isCorrect}.
    property var option: ({ id: "", text: "", isCorrect: false })
    property bool isSelected: false
    property bool isRevealed: false
    // The keyboard's ring around the row, apart from its own look, so it never reads as a choice.
    property bool showsFocusRing: false

    readonly property bool isCorrect: option ? option.isCorrect === true : false
    // "correct", "wrong", "selected" or "neutral": the first line of the table that holds.
    readonly property string look: isRevealed && isCorrect ? "correct"
                                 : isRevealed && isSelected ? "wrong"
                                 : !isRevealed && isSelected ? "selected" : "neutral"
    readonly property string symbolName: look === "correct" ? "checkmark.circle.fill"
                                       : look === "wrong" ? "xmark.circle.fill" : ""
    readonly property color strokeColor: look === "correct" ? Theme.success
                                       : look === "wrong" ? Theme.danger
                                       : look === "selected" ? Theme.accent : Theme.neutral.separator
    readonly property color fillColor: look === "correct" ? Theme.withOpacity(Theme.success, 0.12)
                                     : look === "wrong" ? Theme.withOpacity(Theme.danger, 0.12)
                                     : look === "selected" ? Theme.accentSoft : Theme.neutral.surface

    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 28
    radius: 10
    color: fillColor
    border.width: 1.5
    border.color: strokeColor
    Accessible.role: Accessible.ListItem
    Accessible.name: option ? option.text : ""

    Rectangle {
        objectName: "focusRing"
        visible: row.showsFocusRing
        anchors.fill: parent
        anchors.margins: -4
        radius: row.radius + 4
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        Text {
            objectName: "optionText"
            Layout.fillWidth: true
            text: row.option ? row.option.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 15
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
        SymbolIcon {
            objectName: "optionSymbol"
            visible: row.symbolName !== ""
            name: row.symbolName
            size: 17
            color: row.isCorrect ? Theme.success : Theme.danger
        }
    }
}
