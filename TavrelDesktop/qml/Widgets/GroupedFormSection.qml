import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// One section of a grouped form: an optional header, its rows on a rounded surface, an optional
// footer. A section whose card has nothing to show (`showsCard` false) keeps only its header.
ColumnLayout {
    id: section
    property string header: ""
    property string footer: ""
    property bool showsCard: true
    default property alias rows: rowsColumn.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        objectName: "formSectionHeader"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: section.header !== ""
        text: section.header
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.textSecondary
    }
    Rectangle {
        Layout.fillWidth: true
        visible: section.showsCard
        implicitHeight: rowsColumn.implicitHeight + 20
        radius: 10
        color: Theme.surface
        border.width: 1
        border.color: Theme.separator
        ColumnLayout {
            id: rowsColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
        }
    }
    Text {
        objectName: "formSectionFooter"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: section.footer !== ""
        text: section.footer
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        color: Theme.textSecondary
    }
}
