import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The centred block a page or list shows when it has nothing to show.
ColumnLayout {
    id: empty
    property string systemImage: ""
    property string title: ""
    property string message: ""

    spacing: 8
    Layout.fillWidth: true
    Layout.topMargin: 46
    Layout.bottomMargin: 46

    SymbolText {
        Layout.alignment: Qt.AlignHCenter
        name: empty.systemImage
        size: 26
        color: Theme.textTertiary
    }
    Text {
        objectName: "emptyStateTitle"
        Layout.alignment: Qt.AlignHCenter
        text: empty.title
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 15
        font.weight: Font.Black
        color: Theme.textPrimary
    }
    Text {
        objectName: "emptyStateMessage"
        Layout.fillWidth: true
        text: empty.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }
}
