import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The "+" circle of a page header: "New Deck", "New Folder" and, at the root, "Import…".
AbstractButton {
    id: add
    property bool showsImport: false
    property string helpText: ""
    signal newDeck()
    signal newFolder()
    signal importFile()

    implicitWidth: 34
    implicitHeight: 34
    hoverEnabled: true
    ToolTip.visible: hovered && !menu.visible
    ToolTip.delay: 600
    ToolTip.text: helpText
    onClicked: menu.popup(0, height + 4)

    background: Rectangle {
        radius: width / 2
        color: Theme.withOpacity(Theme.accent, 0.12)
        border.width: add.visualFocus ? 2 : 1
        border.color: add.visualFocus ? Theme.accentStrong : Theme.withOpacity(Theme.accent, 0.35)
    }
    contentItem: SymbolText {
        name: "plus"
        size: 13
        color: Theme.accent
    }

    Menu {
        id: menu
        objectName: "addMenu"
        MenuItem { objectName: "addNewDeck"; text: qsTr("New Deck"); onTriggered: add.newDeck() }
        MenuItem { objectName: "addNewFolder"; text: qsTr("New Folder"); onTriggered: add.newFolder() }
        MenuSeparator { visible: add.showsImport; height: visible ? implicitHeight : 0 }
        MenuItem {
            objectName: "addImport"
            visible: add.showsImport
            height: visible ? implicitHeight : 0
            text: qsTr("Import…")
            onTriggered: add.importFile()
        }
    }
}
