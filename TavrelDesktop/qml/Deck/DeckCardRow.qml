import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One card of the deck page's list: the front over the back as a learner reads them, the selection
// circle while selecting, and the mastery symbol, on the panel surface. Highlighted with a 2-point
// accent border. A click asks the page (`clicked`); the context menu asks to delete the card.
AbstractButton {
    id: row
    // A DeckCardRecord.
    property var card: null
    property bool isSelecting: false
    property bool isHighlighted: false

    signal deleteRequested()

    implicitHeight: content.implicitHeight + 30
    padding: 15
    hoverEnabled: true
    Accessible.name: card ? card.front : ""

    contentItem: RowLayout {
        id: content
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 5
            Text {
                objectName: "rowFront"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                // As a learner reads the card: formulas as text, a cloze card's answers underlined.
                text: row.card ? row.card.styledFront(Theme.accent) : ""
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(14.5)
                font.weight: Font.Black
                color: Theme.textPrimary
            }
            Text {
                objectName: "rowBack"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.card ? row.card.styledBack(Theme.accent) : ""
                textFormat: Text.StyledText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.Medium
                color: Theme.textSecondary
            }
        }
        // The filled check while selected, an empty ring otherwise.
        Item {
            objectName: "selectionMark"
            Layout.alignment: Qt.AlignTop
            visible: row.isSelecting
            implicitWidth: 20
            implicitHeight: 20
            SymbolIcon {
                anchors.centerIn: parent
                visible: row.isHighlighted
                name: "checkmark.circle.fill"
                size: 18
                color: Theme.accent
            }
            Rectangle {
                anchors.centerIn: parent
                visible: !row.isHighlighted
                width: 16
                height: 16
                radius: 8
                color: "transparent"
                border.width: 1.5
                border.color: Theme.textTertiary
            }
        }
        DeckCardStatusTag {
            Layout.alignment: Qt.AlignTop
            mastery: row.card ? row.card.mastery : "new"
            title: row.card ? row.card.masteryTitle : ""
            systemImage: row.card ? row.card.masterySymbol : ""
        }
    }
    background: Rectangle {
        radius: 16
        color: Theme.neutral.surface
        border.width: row.isHighlighted ? 2 : 1
        border.color: row.isHighlighted ? Theme.accent : Theme.withOpacity(Theme.neutral.separator, 0.6)
        // Outside the row's border, so the focus never reads as the highlight.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: 20
            color: "transparent"
            visible: row.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    // The menu key and Shift+F10 open the menu below the row, as a secondary click does at the pointer.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
            event.accepted = true
            contextMenu.popup(row, 16, row.height - 8)
        }
    }
    Menu {
        id: contextMenu
        objectName: "cardContextMenu"
        MenuItem {
            objectName: "deleteCardItem"
            text: qsTr("Delete Card…")
            onTriggered: row.deleteRequested()
        }
    }
}
