import QtQuick
import Tavrel.Desktop

// One line of the empty-note hints: a leading word, a key drawn as a key cap and the rest of the
// sentence, in the tertiary text colour.
Row {
    id: hint
    property string leading: ""
    property string key: ""
    property string rest: ""

    spacing: 5

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: hint.leading
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(11.5)
        font.weight: Font.Medium
        color: Theme.textTertiary
    }
    Rectangle {
        objectName: "keyCap"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: keyText.implicitWidth + 10
        implicitHeight: keyText.implicitHeight + 2
        radius: 4
        color: Theme.withOpacity(Theme.textPrimary, 0.06)
        Text {
            id: keyText
            anchors.centerIn: parent
            text: hint.key
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: hint.rest
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(11.5)
        font.weight: Font.Medium
        color: Theme.textTertiary
    }
}
