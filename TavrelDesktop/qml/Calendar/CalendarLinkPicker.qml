import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The "Deck" and "Folder" pickers with which a calendar item is linked: each lists "None", then the
// calendar's decks (folders) in its order. The two are independent, so an item may be linked to a
// deck and a folder at once, or to neither; an id not among the rows is kept until the user picks.
ColumnLayout {
    id: pickers
    property var deckChoices: []
    property var folderChoices: []
    property string deckID: ""
    property string folderID: ""

    signal deckPicked(string deckID)
    signal folderPicked(string folderID)
    signal returnPressed()

    Layout.fillWidth: true
    spacing: 8

    CalendarSheetPickerRow {
        objectName: "deckLinkPicker"
        title: qsTr("Deck")
        choices: pickers.deckChoices
        value: pickers.deckID
        onPicked: (value) => pickers.deckPicked(value)
        onReturnPressed: pickers.returnPressed()
    }
    CalendarSheetPickerRow {
        objectName: "folderLinkPicker"
        title: qsTr("Folder")
        choices: pickers.folderChoices
        value: pickers.folderID
        onPicked: (value) => pickers.folderPicked(value)
        onReturnPressed: pickers.returnPressed()
    }
}
