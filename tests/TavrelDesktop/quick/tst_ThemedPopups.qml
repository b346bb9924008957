import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// Menus, submenus built at run time and the shared tooltip inside the application's window take
// the appearance's colours, not the light defaults of the controls' style; the Theme's text helpers.
Item {
    id: top
    width: 200
    height: 100

    // The library's folder tree as the move menu reads it: Anatomy holds Heart.
    readonly property var folderTree: ({
        rootFolderItems: [{ id: "anatomy", name: "Anatomy", symbolName: "folder" },
                          { id: "biology", name: "Biology", symbolName: "folder" }],
        childFolderItems: id => id === "anatomy" ? [{ id: "heart", name: "Heart", symbolName: "heart" }] : [],
        selection: { contains: id => false }
    })

    Component {
        id: windowComponent
        ThemedWindow {
            width: 640
            height: 480
            visible: true
            property alias tileMenu: tileMenu
            property alias hint: hint
            Menu {
                id: tileMenu
                delegate: LibraryMoveMenuEntry {}
                MenuItem { text: "Rename…" }
                LibraryMoveMenu { id: moveMenu; folders: top.folderTree }
            }
            Rectangle {
                id: hint
                width: 40
                height: 40
                ToolTip.text: "Add a deck"
                ToolTip.visible: false
            }
        }
    }

    TestCase {
        name: "ThemedPopups"
        when: windowShown

        function cleanup() {
            Theme.appearance = "light"
        }

        // The text items a menu entry draws (the move menu's entries draw theirs in a row).
        function entryTexts(item) {
            const texts = []
            const walk = node => {
                if (node instanceof Text && node.text !== "" && node.visible && node.objectName !== "moveEntrySymbol")
                    texts.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item.contentItem)
            return texts
        }

        function checkMenu(menu, label) {
            tryVerify(() => menu.opened, 2000, label + " opens")
            compare(menu.background.color, Theme.surface, label + " background")
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (!(entry instanceof MenuItem))
                    continue
                for (const text of entryTexts(entry))
                    compare(text.color, Theme.textPrimary, label + ": " + text.text)
            }
        }

        // The texts QML builds take counts and names through the same helpers as C++.
        function test_counts_and_names_in_qml_texts() {
            compare(Theme.counted(1, "Card"), "1 Card")
            compare(Theme.counted(0, "card"), "0 cards")
            compare(Theme.counted(21, "class", "classes"), "21 classes")
            compare(Theme.countedText(1, "%1 note was updated.", "%1 notes were updated."), "1 note was updated.")
            compare(Theme.isolated("\u05D8\u05D5\u05D1"), "\u2068\u05D8\u05D5\u05D1\u2069")
        }

        function test_menus_submenus_and_tooltips_follow_the_dark_appearance_data() {
            return [{ tag: "dark", appearance: "dark" }, { tag: "light", appearance: "light" }]
        }

        function test_menus_submenus_and_tooltips_follow_the_dark_appearance(data) {
            Theme.appearance = data.appearance
            compare(Theme.isDark, data.appearance === "dark")
            const window = createTemporaryObject(windowComponent, top)
            verify(window)
            tryVerify(() => window.active || window.visible)

            window.tileMenu.popup(10, 10)
            checkMenu(window.tileMenu, "context menu")

            // "Move to…" and, inside it, the submenu the move menu builds for Anatomy when it opens.
            const moveMenu = window.tileMenu.menuAt(1)
            verify(moveMenu)
            compare(moveMenu.title, "Move to…")
            moveMenu.open()
            checkMenu(moveMenu, "move menu")
            let folderMenu = null
            for (let i = 0; i < moveMenu.count; ++i)
                if (moveMenu.menuAt(i) && moveMenu.menuAt(i).title === "Anatomy")
                    folderMenu = moveMenu.menuAt(i)
            verify(folderMenu, "Anatomy's submenu")
            folderMenu.open()
            checkMenu(folderMenu, "folder submenu")
            if (Theme.isDark)
                verify(Theme.surface.hslLightness < 0.3, "the dark surface is dark")

            window.hint.ToolTip.visible = true
            const tip = window.hint.ToolTip.toolTip
            tryVerify(() => tip.opened, 2000, "the tooltip opens")
            compare(tip.background.color, Theme.surface, "tooltip background")
            compare(tip.contentItem.color, Theme.textPrimary, "tooltip text")
            window.hint.ToolTip.visible = false
        }
    }
}
