import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The list column's search field, two-way bound to the list model's search text; the clear button
// shows while the text is not empty, spaces included.
Rectangle {
    id: field
    property var list: null
    readonly property alias input: input

    implicitHeight: row.implicitHeight + 14
    radius: 8
    color: Theme.withOpacity(Theme.textPrimary, input.activeFocus ? 0.05 : 0.035)
    border.width: 1
    border.color: input.activeFocus ? Theme.withOpacity(Theme.accent, 0.4) : "transparent"
    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
    Behavior on border.color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }

    Row {
        id: row
        x: 9
        width: parent.width - 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            size: 11
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
        TextField {
            id: input
            objectName: "notesSearchField"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 17 - (clearButton.visible ? clearButton.width + 6 : 0)
            padding: 0
            background: Item {}
            placeholderText: qsTr("Search notes")
            placeholderTextColor: Theme.textTertiary
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            color: Theme.textPrimary
            selectByMouse: true
            text: field.list ? field.list.searchTerm : ""
            onTextEdited: if (field.list) field.list.searchTerm = text
            Accessible.name: "notes_search_field"
        }
        AbstractButton {
            id: clearButton
            objectName: "clearSearchButton"
            visible: input.text !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            padding: 0
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Clear search")
            onClicked: if (field.list) field.list.searchTerm = ""
            background: Rectangle {
                anchors.fill: parent
                anchors.margins: -2
                radius: width / 2
                color: "transparent"
                visible: clearButton.visualFocus
                border.width: 2
                border.color: Theme.accentStrong
            }
            contentItem: SymbolIcon {
                name: "xmark.circle.fill"
                size: 11
                color: Theme.textTertiary
            }
        }
    }
}
