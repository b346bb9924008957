import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// "Move to…": "Unfiled / Top level", then the library's folder tree, each entry with its symbol. A
// folder without sub-folders is one entry; a folder with some is a submenu opening with "Move here",
// then its sub-folders, to any depth. A selected folder's own entry is disabled; its sub-folders stay
// offered. The menu only reports the choice (an empty id for the top level); the page's action
// validates it. Shown as a submenu, its own entry carries `symbolName` when the holding menu draws
// its entries with `LibraryMoveMenuEntry`.
Menu {
    id: moveMenu
    property var folders: null
    readonly property string symbolName: "folder"
    signal chosen(string folderId)

    title: qsTr("Move to…")
    delegate: LibraryMoveMenuEntry {}

    // The submenus made for the folders at the top: each owns the entries and submenus inside it.
    property var madeSubmenus: []

    function rebuild() {
        while (count > 1)
            takeItem(1).destroy()
        for (let i = 0; i < madeSubmenus.length; ++i)
            madeSubmenus[i].destroy()
        madeSubmenus = []
        if (!folders)
            return
        const roots = folders.rootFolderItems
        for (let i = 0; i < roots.length; ++i)
            addEntry(moveMenu, roots[i])
    }
    function addEntry(menu, folder) {
        const selected = folders.selection.contains(folder.id)
        const children = folders.childFolderItems(folder.id)
        if (children.length === 0) {
            menu.addItem(entryComponent.createObject(menu, { text: folder.name, symbolName: folder.symbolName,
                                                             folderId: folder.id, enabled: !selected }))
            return
        }
        // Owned by the menu holding it (a made object without an owner is the script engine's to collect,
        // which took shown submenus away); the top's are destroyed by the next rebuild.
        const submenu = submenuComponent.createObject(menu, { title: folder.name, symbolName: folder.symbolName,
                                                              folderId: folder.id })
        if (menu === moveMenu)
            madeSubmenus = madeSubmenus.concat([submenu])
        submenu.addItem(entryComponent.createObject(submenu, { text: qsTr("Move here"), symbolName: folder.symbolName,
                                                               folderId: folder.id, enabled: !selected }))
        for (let i = 0; i < children.length; ++i)
            addEntry(submenu, children[i])
        menu.addMenu(submenu)
    }

    onAboutToShow: rebuild()

    LibraryMoveMenuEntry {
        objectName: "moveTopLevel"
        text: qsTr("Unfiled / Top level")
        symbolName: "tray.full"
        onTriggered: moveMenu.chosen("")
    }

    Component {
        id: entryComponent
        LibraryMoveMenuEntry {
            objectName: "moveEntry"
            onTriggered: moveMenu.chosen(folderId)
        }
    }
    Component {
        id: submenuComponent
        Menu {
            property string symbolName: ""
            property string folderId: ""
            delegate: LibraryMoveMenuEntry {}
        }
    }
}
