import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A text row of the properties editor: its label, then a plain single-line field on a faint plate.
// Typing only reports the text; Return submits.
Rectangle {
    id: row
    property string label: ""
    property string text: ""
    property string fieldObjectName: ""
    readonly property alias field: input
    signal edited(string text)
    signal submitted()

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 10
    radius: 6
    color: Theme.withOpacity(Theme.textPrimary, 0.04)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 8
        Text {
            Layout.preferredWidth: 92
            Layout.alignment: Qt.AlignBaseline
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.textTertiary
        }
        TextField {
            id: input
            objectName: row.fieldObjectName
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            padding: 0
            background: null
            text: row.text
            Accessible.name: row.label
            onTextEdited: row.edited(text)
            onAccepted: row.submitted()
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textPrimary
            selectionColor: Theme.withOpacity(Theme.accent, 0.35)
            selectedTextColor: Theme.textPrimary
        }
    }
}
