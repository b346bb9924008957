import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A titled pop-up picker of a calendar sheet's form over rows {value, title} (or plain texts, each
// its own value). `value` shows the row it names; one not among the rows shows none, and only a
// choice by the user (`picked`) changes it.
RowLayout {
    id: row
    property string title: ""
    property var choices: []
    property string value: ""
    readonly property alias picker: combo
    readonly property bool isPlainList: choices.length > 0 && typeof choices[0] === "string"

    signal picked(string value)
    // Return on the closed picker: the pop-up button would take it, so the sheet is told to confirm.
    signal returnPressed()

    function indexOfValue(value) {
        for (let i = 0; i < choices.length; ++i) {
            const rowValue = isPlainList ? choices[i] : choices[i].value
            if (rowValue === value)
                return i
        }
        return -1
    }

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.preferredWidth: 84
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    ThemedComboBox {
        id: combo
        objectName: "sheetPicker"
        Layout.fillWidth: true
        focusPolicy: Qt.TabFocus
        model: row.choices
        textRole: row.isPlainList ? "" : "title"
        valueRole: row.isPlainList ? "" : "value"
        currentIndex: row.indexOfValue(row.value)
        displayText: currentIndex < 0 ? "" : currentText
        Accessible.name: row.title
        Keys.onReturnPressed: row.returnPressed()
        Keys.onEnterPressed: row.returnPressed()
        onActivated: (index) => {
            const chosen = row.isPlainList ? row.choices[index] : row.choices[index].value
            // The value decides the row: a refused choice shows the stored value again.
            currentIndex = Qt.binding(() => row.indexOfValue(row.value))
            if (chosen !== row.value)
                row.picked(chosen)
        }
    }
}
