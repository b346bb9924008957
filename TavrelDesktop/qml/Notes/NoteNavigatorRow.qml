import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One note of the list column: title (with a dot when open in a tab but not active), a two-line
// preview, and the kind symbol, date and first two tags. The active note gets a faint fill, a border
// and an accent bar at the leading edge; another row under the pointer a fainter fill. "Open" and
// "Delete" from the right button.
AbstractButton {
    id: row
    // A note row of NoteWorkspaceController.rows.
    property var note: ({})
    property bool isActive: false
    property bool isOpen: false
    signal openRequested()
    signal deleteRequested()

    hoverEnabled: true
    padding: 0
    leftPadding: 12
    rightPadding: 12
    topPadding: 11
    bottomPadding: 11
    onClicked: openRequested()
    Accessible.name: note.title || ""

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    // The menu key and Shift+F10 open the menu below the row, as a secondary click does at the pointer.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
            event.accepted = true
            contextMenu.popup(row, 12, row.height - 4)
        }
    }

    background: Rectangle {
        radius: 8
        color: row.isActive ? Theme.withOpacity(Theme.textPrimary, 0.035)
            : row.hovered ? Theme.withOpacity(Theme.textPrimary, 0.025) : "transparent"
        border.width: row.visualFocus ? 2 : 1
        border.color: row.visualFocus ? Theme.accentStrong
                    : row.isActive ? Theme.withOpacity(Theme.textPrimary, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
        Rectangle {
            objectName: "activeBar"
            visible: row.isActive
            x: 2
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: 18
            radius: 1
            color: Theme.accent
        }
    }

    contentItem: Column {
        spacing: 4
        Row {
            width: parent.width
            spacing: 6
            Text {
                objectName: "rowTitle"
                width: Math.min(implicitWidth, parent.width - (openDot.visible ? 10 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: row.note.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Rectangle {
                id: openDot
                objectName: "openDot"
                visible: row.isOpen && !row.isActive
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: 4
                radius: 2
                color: Theme.withOpacity(Theme.accent, 0.55)
            }
        }
        Text {
            objectName: "rowPreview"
            width: parent.width
            visible: (row.note.preview || "") !== ""
            text: row.note.preview || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            color: Theme.textSecondary
        }
        Row {
            width: parent.width
            spacing: 5
            SymbolIcon {
                objectName: "rowKindSymbol"
                visible: (row.note.kindSymbol || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: row.note.kindSymbol || ""
                size: 9
                font.weight: Font.DemiBold
                color: Theme.textTertiary
                HoverHandler { id: kindHover }
                ToolTip.visible: kindHover.hovered
                ToolTip.text: row.note.kindTitle || ""
            }
            Text {
                objectName: "rowDate"
                anchors.verticalCenter: parent.verticalCenter
                text: row.note.dateText || ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.family: Theme.roundedFontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.textTertiary
            }
            Repeater {
                model: row.note.tags || []
                delegate: Text {
                    required property string modelData
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.withOpacity(Theme.accent, 0.85)
                }
            }
        }
    }

    Menu {
        id: contextMenu
        objectName: "rowMenu"
        MenuItem { objectName: "rowOpen"; text: qsTr("Open"); onTriggered: row.openRequested() }
        MenuSeparator {}
        MenuItem {
            id: deleteItem
            objectName: "rowDelete"
            text: qsTr("Delete")
            onTriggered: row.deleteRequested()
            contentItem: Text {
                text: deleteItem.text
                font: deleteItem.font
                color: Theme.danger
                leftPadding: deleteItem.indicator ? deleteItem.indicator.width : 0
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
