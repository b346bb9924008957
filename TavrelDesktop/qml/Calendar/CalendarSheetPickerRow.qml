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
    ComboBox {
        id: combo
        objectName: "sheetPicker"
        Layout.fillWidth: true
        implicitHeight: 28
        focusPolicy: Qt.TabFocus
        model: row.choices
        textRole: row.isPlainList ? "" : "title"
        valueRole: row.isPlainList ? "" : "value"
        currentIndex: row.indexOfValue(row.value)
        displayText: currentIndex < 0 ? "" : currentText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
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

        contentItem: Text {
            leftPadding: 10
            rightPadding: combo.indicator.width + 6
            text: combo.displayText
            textFormat: Text.PlainText
            font: combo.font
            color: Theme.textPrimary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: SymbolText {
            x: combo.width - width - 8
            y: (combo.height - height) / 2
            name: "chevron.down"
            size: 11
            color: Theme.textSecondary
        }
        background: Rectangle {
            radius: 7
            color: combo.down ? Theme.surfaceMuted : Theme.backgroundElevated
            border.width: combo.visualFocus ? 2 : 1
            border.color: combo.visualFocus ? Theme.accentStrong : Theme.separator
        }
        delegate: ItemDelegate {
            id: choice
            required property int index
            required property var modelData
            width: combo.width
            height: 28
            highlighted: combo.highlightedIndex === index
            contentItem: Text {
                text: row.isPlainList ? choice.modelData : choice.modelData.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: choice.index === combo.currentIndex ? Font.Bold : Font.Normal
                color: Theme.textPrimary
            }
            background: Rectangle {
                color: choice.highlighted ? Theme.withOpacity(Theme.accent, 0.25) : "transparent"
            }
        }
        popup: Popup {
            y: combo.height + 2
            width: combo.width
            implicitHeight: Math.min(contentItem.implicitHeight + 8, 300)
            padding: 4
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: combo.popup.visible ? combo.delegateModel : null
                currentIndex: combo.highlightedIndex
                ScrollIndicator.vertical: ScrollIndicator {}
            }
            background: Rectangle {
                radius: 8
                color: Theme.backgroundElevated
                border.width: 1
                border.color: Theme.separator
            }
        }
    }
}
