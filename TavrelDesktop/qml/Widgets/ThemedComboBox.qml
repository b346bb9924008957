import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A menu field in the Theme's colours in both appearances: the field, its chevron, the open menu and
// its rows. The Basic style's menu lies in the window's overlay, out of reach of a palette set on a
// sheet, and stays light in dark.
ComboBox {
    id: combo

    implicitHeight: 28
    font.family: Theme.roundedFontFamily
    font.pixelSize: 13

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
        objectName: "comboBackground"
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
            text: combo.textRole !== "" && choice.modelData !== null && typeof choice.modelData === "object"
                  ? choice.modelData[combo.textRole] : choice.modelData
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.family: combo.font.family
            font.pixelSize: combo.font.pixelSize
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
            objectName: "comboMenuBackground"
            radius: 8
            color: Theme.backgroundElevated
            border.width: 1
            border.color: Theme.separator
        }
    }
}
