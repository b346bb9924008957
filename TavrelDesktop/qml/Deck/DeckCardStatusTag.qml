import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A card row's trailing status symbol: the mastery level's symbol in its colour, 22 points wide,
// with the level's title as tooltip and accessible name.
Item {
    id: tag
    // "new", "learning" or "mastered", with the level's title and symbol.
    property string mastery: "new"
    property string title: ""
    property string systemImage: ""

    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    SymbolIcon {
        objectName: "statusSymbol"
        anchors.centerIn: parent
        name: tag.systemImage
        size: 18
        color: Theme.masteryLevelColor[tag.mastery] || Theme.textTertiary
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && title !== ""
    ToolTip.text: title
    ToolTip.delay: 600
}
