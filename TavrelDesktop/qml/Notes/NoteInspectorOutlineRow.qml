import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One heading of the inspector's outline: its title, moved in by its level, and the number of cards
// made from its section; a click anywhere on the title part reveals the heading in the editor, and
// the play button (only with cards) studies the section.
Item {
    id: row
    property string title: ""
    property int indent: 0
    property int cardCount: 0
    readonly property bool isHovering: hover.hovered
    signal revealRequested()
    signal studyRequested()

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight
    implicitWidth: content.implicitWidth

    HoverHandler { id: hover }
    // The quiet hover plate.
    Rectangle {
        objectName: "outlineHoverPlate"
        anchors.fill: parent
        radius: 6
        color: row.isHovering ? Theme.withOpacity(Theme.textPrimary, 0.025) : "transparent"
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.rightMargin: 6
        spacing: 6

        AbstractButton {
            objectName: "outlineRevealButton"
            Layout.fillWidth: true
            topPadding: 4
            bottomPadding: 4
            leftPadding: 6
            Accessible.name: row.title
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Go to this section")
            ToolTip.delay: 600
            hoverEnabled: true
            onClicked: row.revealRequested()
            contentItem: RowLayout {
                spacing: 6
                Text {
                    objectName: "outlineTitle"
                    Layout.fillWidth: true
                    Layout.leftMargin: row.indent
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
                    objectName: "outlineCardCount"
                    visible: row.cardCount > 0
                    text: String(row.cardCount)
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.textTertiary
                }
            }
        }
        AbstractButton {
            objectName: "outlineStudyButton"
            visible: row.cardCount > 0
            implicitWidth: 14
            implicitHeight: 14
            Accessible.name: qsTr("Study this section")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Study this section")
            ToolTip.delay: 600
            hoverEnabled: true
            onClicked: row.studyRequested()
            contentItem: SymbolIcon {
                name: "play.circle"
                size: 12
                color: Theme.accent
            }
        }
    }
}
