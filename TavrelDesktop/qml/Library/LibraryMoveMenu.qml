import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// "Move to…": "Unfiled / Top level", then the library's folder tree. A folder without sub-folders
// is one entry; a folder with some is a submenu opening with "Move here", then its sub-folders, to
// any depth. A selected folder's own entry is disabled; its sub-folders stay offered. The menu only
// reports the choice (an empty id for the top level); the page's action validates it.
Menu {
    id: moveMenu
    property var folders: null
    signal chosen(string folderId)

    title: qsTr("Move to…")

    function rebuild() {
        while (count > 1)
            takeItem(1).destroy()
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
            menu.addItem(entryComponent.createObject(null, { text: folder.name, symbolName: folder.symbolName,
                                                             folderId: folder.id, enabled: !selected }))
            return
        }
        const submenu = submenuComponent.createObject(null, { title: folder.name })
        submenu.addItem(entryComponent.createObject(null, { text: qsTr("Move here"), symbolName: folder.symbolName,
                                                            folderId: folder.id, enabled: !selected }))
        for (let i = 0; i < children.length; ++i)
            addEntry(submenu, children[i])
        menu.addMenu(submenu)
    }

    onAboutToShow: rebuild()

    MenuItem {
        objectName: "moveTopLevel"
        text: qsTr("Unfiled / Top level")
        onTriggered: moveMenu.chosen("")
    }

    Component {
        id: entryComponent
        MenuItem {
            property string folderId: ""
            property string symbolName: ""
            onTriggered: moveMenu.chosen(folderId)
        }
    }
    Component {
        id: submenuComponent
        Menu {}
    }
}
