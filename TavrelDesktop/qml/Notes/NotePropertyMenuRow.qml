import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A choice row of the properties editor: its label, then the current choice's title with a small
// chevron that opens the menu of `choices` ({value, title, isDivider}); choosing reports the value.
RowLayout {
    id: row
    property string label: ""
    property string title: ""
    property var choices: []
    property string menuObjectName: ""
    readonly property alias menu: choiceMenu
    signal chosen(string value)

    Layout.fillWidth: true
    spacing: 8

    Text {
        Layout.preferredWidth: 92
        // The text rows' labels sit inside their plates' inset.
        Layout.leftMargin: 8
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Theme.textTertiary
    }
    AbstractButton {
        id: opener
        objectName: row.menuObjectName
        Accessible.name: row.label
        Accessible.description: row.title
        onClicked: choiceMenu.opened ? choiceMenu.close() : choiceMenu.popup(opener, 0, opener.height)
        contentItem: Row {
            spacing: 4
            Text {
                objectName: "menuTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 8
                font.weight: Font.Bold
                color: Theme.textTertiary
            }
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 6
            color: "transparent"
            visible: opener.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
    Item { Layout.fillWidth: true }

    Menu {
        id: choiceMenu
        objectName: row.menuObjectName + "_popup"
        Component.onCompleted: {
            for (let i = 0; i < row.choices.length; ++i) {
                const choice = row.choices[i]
                if (choice.isDivider)
                    addItem(dividerComponent.createObject(null))
                else
                    addItem(entryComponent.createObject(null, { text: choice.title, value: choice.value }))
            }
        }
    }
    Component {
        id: entryComponent
        MenuItem {
            property string value: ""
            objectName: "propertyChoice_" + (value === "" ? "none" : value)
            onTriggered: row.chosen(value)
        }
    }
    Component {
        id: dividerComponent
        MenuSeparator {}
    }
}
