import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// A label row of the import preview: a tinted symbol before a wrapping text.
RowLayout {
    property string symbolName: ""
    property color symbolColor: Theme.warning
    property string text: ""

    Layout.fillWidth: true
    spacing: 8
    SymbolText {
        objectName: "labelRowSymbol"
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 18
        name: parent.symbolName
        size: 14
        color: parent.symbolColor
    }
    Text {
        objectName: "labelRowText"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: parent.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: Theme.textPrimary
    }
}
