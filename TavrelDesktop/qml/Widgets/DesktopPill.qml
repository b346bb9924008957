import QtQuick
import Tavrel.Desktop

// A capsule label with an optional symbol before its text, both in the rounded face at 12.5 points,
// heavy. Takes no clicks.
Rectangle {
    id: pill
    property string text: ""
    property string systemImage: ""
    property color foreground: Theme.textPrimary
    property color background: Theme.surfaceMuted

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    radius: height / 2
    color: background

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.systemImage !== ""
            name: pill.systemImage
            size: 12.5
            color: pill.foreground
        }
        Text {
            objectName: "text"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.ExtraBold
            color: pill.foreground
        }
    }
}
