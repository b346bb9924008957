import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// Edits the daily goal's target in cards per day; the profile clamps and stores what Save hands on.
StateSheet {
    id: sheet
    property int initialTarget: 20

    signal saved(int target)

    title: qsTr("Daily goal")
    confirmTitle: qsTr("Save")
    width: 420
    height: 230

    onOpened: spin.value = initialTarget
    onConfirmed: {
        saved(spin.value)
        close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 10
        Text {
            text: qsTr("Cards per day")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 15
            font.weight: Font.Black
            color: Theme.textPrimary
        }
        SpinBox {
            id: spin
            objectName: "dailyGoalSpin"
            from: 1
            to: 500
            editable: true
        }
        Item { Layout.fillHeight: true }
    }
}
