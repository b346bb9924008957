import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The coloured title block at the top of every entry popover: a dot of the entry's colour, then the
// title (at most two lines, cut at the end of the second) over the subtitle, kept to the leading edge.
RowLayout {
    id: header
    property string title: ""
    property string subtitle: ""
    property color tint: Theme.accent

    Layout.fillWidth: true
    spacing: 8

    Rectangle {
        objectName: "popoverHeaderDot"
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 9
        implicitHeight: 9
        radius: 4.5
        color: header.tint
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text {
            objectName: "popoverHeaderTitle"
            Layout.fillWidth: true
            text: header.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            font.weight: Font.ExtraBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "popoverHeaderSubtitle"
            Layout.fillWidth: true
            text: header.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
    }
}
