import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One entry of the move menu: its symbol, then its text. An entry that opens a submenu takes the
// submenu's title and symbol.
MenuItem {
    id: entry
    property string folderId: subMenu && subMenu.folderId !== undefined ? subMenu.folderId : ""
    property string symbolName: subMenu && subMenu.symbolName !== undefined ? subMenu.symbolName : ""

    contentItem: RowLayout {
        spacing: 8
        opacity: entry.enabled ? 1 : 0.45
        SymbolText {
            objectName: "moveEntrySymbol"
            Layout.preferredWidth: 16
            name: entry.symbolName
            size: 13
            color: Theme.textSecondary
        }
        Text {
            Layout.fillWidth: true
            Layout.rightMargin: entry.subMenu ? entry.arrow.width : 0
            horizontalAlignment: Text.AlignLeft
            text: entry.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Theme.textPrimary
        }
    }
}
