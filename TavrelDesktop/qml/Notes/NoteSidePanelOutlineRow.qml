import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One heading of the inspector's outline: its title, moved in by its level, and the number of cards
// made from its section; a click anywhere on the title part reveals the heading in the editor, and
// the play button (only with cards) studies the section. Plain items with tap handlers: a long
// outline makes many rows at once.
Item {
    id: row
    property string title: ""
    property int indent: 0
    property int cardCount: 0
    readonly property bool isHovering: quietHover.isHovering
    signal revealRequested()
    signal studyRequested()

    implicitHeight: titleText.implicitHeight + 8

    NoteQuietHover {
        id: quietHover
        cornerRadius: 6
    }

    // The title part: the whole rectangle left of the play button takes clicks.
    Item {
        id: revealArea
        objectName: "outlineRevealButton"
        width: studyArea.visible ? studyArea.x - 6 : row.width - 6
        height: row.height
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        ToolTip.visible: revealHover.hovered
        ToolTip.text: qsTr("Go to this section")
        ToolTip.delay: 600
        HoverHandler { id: revealHover }
        TapHandler { onTapped: row.revealRequested() }

        Text {
            id: titleText
            objectName: "outlineTitle"
            x: 6 + row.indent
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, (countText.visible ? countText.x - 4 : parent.width) - x)
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
        Text {
            id: countText
            objectName: "outlineCardCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.cardCount > 0
            text: String(row.cardCount)
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
    }
    Item {
        id: studyArea
        objectName: "outlineStudyButton"
        visible: row.cardCount > 0
        x: row.width - 6 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Study this section")
        ToolTip.visible: studyHover.hovered
        ToolTip.text: qsTr("Study this section")
        ToolTip.delay: 600
        HoverHandler { id: studyHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: row.studyRequested() }
        SymbolIcon {
            anchors.centerIn: parent
            name: "play.circle"
            size: 12
            color: Theme.accent
        }
    }
}
