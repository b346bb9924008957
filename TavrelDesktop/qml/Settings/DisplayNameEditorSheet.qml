import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// Edits the local display name. Save hands the text on exactly as typed (the profile trims and
// stores it); Cancel drops it. Each opening starts from `initialName`.
StateSheet {
    id: sheet
    property string initialName: ""
    readonly property alias name: field.text

    signal saved(string name)

    title: qsTr("Edit name")
    confirmTitle: qsTr("Save")
    width: 420
    height: 250

    onOpened: {
        field.text = initialName
        field.forceActiveFocus()
    }
    onConfirmed: {
        saved(field.text)
        close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 10
        Text {
            text: qsTr("Display name")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 15
            font.weight: Font.Black
            color: Theme.textPrimary
        }
        TextField {
            id: field
            objectName: "displayNameField"
            Layout.fillWidth: true
            placeholderText: qsTr("Your name")
            padding: 12
            font.family: Theme.roundedFontFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.textPrimary
            placeholderTextColor: Theme.textTertiary
            background: Rectangle {
                radius: 12
                color: Theme.withOpacity(Theme.accentSoft, 0.6)
            }
            onAccepted: sheet.confirm()
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Stored locally on this device. Leave empty to use the default name.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
        Item { Layout.fillHeight: true }
    }
}
