import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The context menu of a chip, built from the entry's current kind and state each time it opens;
// every item acts at once.
Menu {
    id: menu
    objectName: "chipMenu"
    property QtObject actions: null
    property string entryID: ""
    // The items as last built: {label, action, isDestructive, isDivider}.
    property var items: []

    // At the pointer, or below `anchorItem` when the keyboard asked.
    function popupFor(id, anchorItem) {
        entryID = id
        rebuild()
        if (items.length === 0)
            return
        if (anchorItem)
            popup(anchorItem, 0, anchorItem.height)
        else
            popup()
    }
    function rebuild() {
        while (count > 0)
            takeItem(0).destroy()
        items = actions ? actions.menuItems(entryID) : []
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            addItem(item.isDivider ? separatorComponent.createObject(menu)
                                   : itemComponent.createObject(menu, { entry: item }))
        }
    }
    function trigger(action) {
        if (actions)
            actions.perform(entryID, action)
    }

    Component {
        id: itemComponent
        MenuItem {
            id: entryItem
            property var entry: ({})
            objectName: "chipMenuItem_" + entry.action
            text: entry.label
            palette.windowText: entry.isDestructive ? Theme.danger : Theme.textPrimary
            onTriggered: menu.trigger(entry.action)
        }
    }
    Component {
        id: separatorComponent
        MenuSeparator { objectName: "chipMenuDivider" }
    }
}
