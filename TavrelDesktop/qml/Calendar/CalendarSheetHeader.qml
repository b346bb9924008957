import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The title bar of a calendar editor sheet: the title at the leading edge over a hairline.
Item {
    id: header
    property string title: ""

    Layout.fillWidth: true
    implicitHeight: titleText.implicitHeight + 32

    Text {
        id: titleText
        objectName: "sheetHeaderTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        text: header.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        font.family: Theme.roundedFontFamily
        font.pixelSize: 16
        font.weight: Font.Bold
        color: Theme.textPrimary
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.separator
        opacity: 0.6
    }
}
