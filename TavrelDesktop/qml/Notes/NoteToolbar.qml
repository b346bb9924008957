import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The note page's first row, at its trailing end: the word count and edit time, the "Note actions"
// menu, the inspector toggle and the focus stage button. Keeps no state: it reads the page and
// reports what was chosen.
RowLayout {
    id: toolbar
    // The page's NotePageModel.
    property QtObject model: null
    property bool showsInspector: false
    // "standard", "document" or "immersive".
    property string focusStage: "standard"
    readonly property alias actionsMenu: actionsMenu

    signal inspectorToggled()
    signal focusStepped()
    signal renameRequested()
    signal deleteRequested()

    readonly property var focusLooks: ({
        standard: { symbol: "rectangle.righthalf.inset.filled", help: qsTr("Hide the notes list (Ctrl+Shift+F)") },
        document: { symbol: "rectangle.inset.filled", help: qsTr("Hide everything but the note (Ctrl+Shift+F)") },
        immersive: { symbol: "rectangle.split.3x1", help: qsTr("Show the notes list (Ctrl+Shift+F)") }
    })
    readonly property var focusLook: focusLooks[focusStage] || focusLooks.standard

    spacing: 6

    Item { Layout.fillWidth: true }
    Text {
        objectName: "noteStatusText"
        // Gives way before the buttons do when the side panel leaves the page narrow.
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.rightMargin: 4
        elide: Text.ElideRight
        text: toolbar.model ? toolbar.model.statusText : ""
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(11.5)
        font.weight: Font.Medium
        color: Theme.textTertiary
    }
    NoteIconButton {
        id: actionsButton
        objectName: "note_actions_menu"
        symbol: "ellipsis"
        help: qsTr("Note actions")
        onClicked: actionsMenu.popup(actionsButton, 0, actionsButton.height)

        Menu {
            id: actionsMenu
            objectName: "noteActionsMenu"
            MenuItem {
                objectName: "noteCreatedLine"
                text: toolbar.model ? toolbar.model.createdText : ""
                enabled: false
            }
            MenuSeparator {}
            MenuItem {
                objectName: "noDecksLine"
                text: qsTr("No decks yet")
                enabled: false
                visible: toolbar.model !== null && toolbar.model.deckEntries.length === 0
                height: visible ? implicitHeight : 0
            }
            Menu {
                id: deckMenu
                objectName: "linkToDeckMenu"
                title: qsTr("Link to deck")
                enabled: toolbar.model !== null && toolbar.model.deckEntries.length > 0
                Repeater {
                    model: toolbar.model ? toolbar.model.deckEntries : []
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "deckEntry_" + modelData.name
                        text: modelData.name
                        checkable: true
                        checked: modelData.isLinked
                        onTriggered: toolbar.model.toggleDeck(modelData.id)
                    }
                }
            }
            Menu {
                objectName: "moveToFolderMenu"
                title: qsTr("Move to folder")
                MenuItem {
                    objectName: "folderEntryNone"
                    text: qsTr("None")
                    onTriggered: toolbar.model.moveToFolder("")
                }
                Repeater {
                    model: toolbar.model ? toolbar.model.folderEntries : []
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "folderEntry_" + modelData.name
                        text: modelData.name
                        onTriggered: toolbar.model.moveToFolder(modelData.id)
                    }
                }
            }
            MenuSeparator {}
            Menu {
                objectName: "createFlashcardMenu"
                title: qsTr("Create flashcard")
                MenuItem {
                    objectName: "createBasicCard"
                    text: qsTr("Basic card")
                    onTriggered: toolbar.model.createCard("basic")
                }
                MenuItem {
                    objectName: "createMultipleChoiceCard"
                    text: qsTr("Multiple choice")
                    onTriggered: toolbar.model.createCard("multipleChoice")
                }
                MenuItem {
                    objectName: "createClozeCard"
                    text: qsTr("Cloze")
                    onTriggered: toolbar.model.createCard("cloze")
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "createClozeCardsFromNote"
                    text: qsTr("From every {{c1::…}} in this note")
                    onTriggered: toolbar.model.createClozeCards()
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "renameNote"
                text: qsTr("Rename and update links…")
                onTriggered: toolbar.renameRequested()
            }
            MenuItem {
                objectName: "deleteNote"
                text: qsTr("Delete note")
                palette.windowText: Theme.dangerText
                onTriggered: toolbar.deleteRequested()
            }
        }
    }
    NoteIconButton {
        objectName: "note_inspector_button"
        symbol: toolbar.showsInspector ? "sidebar.right" : "sidebar.trailing"
        help: toolbar.showsInspector ? qsTr("Hide note details") : qsTr("Show note details")
        onClicked: toolbar.inspectorToggled()
    }
    NoteIconButton {
        objectName: "note_focus_button"
        symbol: toolbar.focusLook.symbol
        help: toolbar.focusLook.help
        onClicked: toolbar.focusStepped()
    }
}
