import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The notes list column: "Notes" and the count line, the new-note, filter and sort menus, the search
// field, then the notes (flat, or grouped by folder with collapsible groups) or the empty text.
// Everything it lists comes from the workspace; it creates, opens and deletes nothing itself.
Item {
    id: navigator
    objectName: "noteNavigator"
    property NoteWorkspaceController workspace: null
    readonly property var list: workspace ? workspace.list : null
    signal openRequested(string id)
    signal createRequested()
    signal createFromTemplateRequested(string templateId)
    signal deleteRequested(string id)

    readonly property alias searchField: searchField
    readonly property alias newNoteButton: newNoteButton
    readonly property alias templateMenu: templateMenu
    readonly property alias noteList: noteList

    Column {
        id: headerBlock
        x: 28
        width: parent.width - 56
        Item {
            width: parent.width
            height: 74
            Column {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: menus.left
                anchors.rightMargin: 8
                spacing: 1
                Text {
                    text: qsTr("Notes")
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 19
                    font.weight: Font.Black
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "notesCount"
                    text: navigator.workspace ? navigator.workspace.countText : ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
            }
            Row {
                id: menus
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                // A click makes an empty note; the right button or a press held opens the templates.
                NoteNavigatorIconButton {
                    id: newNoteButton
                    objectName: "newNoteButton"
                    symbol: "square.and.pencil"
                    helpText: qsTr("New note")
                    onClicked: navigator.createRequested()
                    onPressAndHold: templateMenu.popup(newNoteButton, 0, newNoteButton.height + 4)
                    // The menu key and Shift+F10 open the templates, as the right button does.
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            templateMenu.popup(newNoteButton, 0, newNoteButton.height + 4)
                        }
                    }
                    // Takes the right button's presses, which the button would otherwise count as a
                    // click too and make a note besides opening the menu.
                    MouseArea {
                        objectName: "newNoteTemplatesArea"
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onClicked: templateMenu.popup(newNoteButton, 0, newNoteButton.height + 4)
                    }
                }
                NoteNavigatorIconButton {
                    id: filterButton
                    objectName: "notesFilterMenu"
                    readonly property bool isFiltered: !!navigator.list && navigator.list.hasActiveFilters
                    symbol: isFiltered ? "line.3.horizontal.decrease.circle.fill" : "line.3.horizontal.decrease.circle"
                    tint: isFiltered ? Theme.accent : (hovered ? Theme.textPrimary : Theme.textSecondary)
                    helpText: qsTr("Filter notes")
                    onClicked: filterMenu.popup(filterButton, 0, filterButton.height + 4)
                }
                NoteNavigatorIconButton {
                    id: sortButton
                    objectName: "notesSortMenu"
                    symbol: "line.3.horizontal.decrease"
                    helpText: qsTr("Sort notes")
                    onClicked: sortMenu.popup(sortButton, 0, sortButton.height + 4)
                }
            }
        }
        NoteNavigatorSearchField {
            id: searchField
            width: parent.width
            list: navigator.list
        }
        Item { width: 1; height: 11 }
    }

    FocusFollower { flickable: noteList }
    ListView {
        id: noteList
        objectName: "noteList"
        anchors.top: headerBlock.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        leftMargin: 16
        rightMargin: 16
        bottomMargin: 12
        clip: true
        spacing: 3
        visible: count > 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: navigator.workspace ? navigator.workspace.rowModel : null
        delegate: Loader {
            required property var row
            width: noteList.width - noteList.leftMargin - noteList.rightMargin
            sourceComponent: row.kind === "header" ? headerDelegate : rowDelegate
            property var rowData: row
        }
    }
    Component {
        id: rowDelegate
        NoteNavigatorRow {
            objectName: "noteRow_" + note.id
            note: parent ? parent.rowData : ({})
            isActive: !!navigator.workspace && navigator.workspace.activeId === note.id
            isOpen: !!navigator.workspace && navigator.workspace.openIds.indexOf(note.id) >= 0
            onOpenRequested: navigator.openRequested(note.id)
            onDeleteRequested: navigator.deleteRequested(note.id)
        }
    }
    Component {
        id: headerDelegate
        NoteNavigatorGroupHeader {
            objectName: "groupHeader_" + (group.key || "unfiled")
            group: parent ? parent.rowData : ({})
            onToggleRequested: navigator.workspace.toggleFolderCollapsed(group.key)
        }
    }

    Text {
        objectName: "navigatorEmptyText"
        anchors.top: headerBlock.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: noteList.count === 0
        text: navigator.workspace ? navigator.workspace.navigatorEmptyText : ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.textTertiary
    }

    Menu {
        id: templateMenu
        objectName: "templateMenu"
        MenuItem { objectName: "emptyNoteItem"; text: qsTr("Empty note"); onTriggered: navigator.createRequested() }
        MenuSeparator {}
        MenuItem { text: qsTr("Start from"); enabled: false }
        Repeater {
            model: navigator.workspace ? navigator.workspace.templates : []
            delegate: MenuItem {
                required property var modelData
                objectName: "templateItem_" + modelData.id
                text: modelData.name
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: modelData.summary
                onTriggered: navigator.createFromTemplateRequested(modelData.id)
            }
        }
    }

    // Checkable entries show a check while they are the current choice; "Any" never does. Each
    // choice is applied once its menu has closed: it rebuilds the entries the menu is made of.
    component ChoiceItem: MenuItem {
        property bool isChosen: false
        checkable: true
        checked: isChosen
        // A click toggles the mark itself; the choice decides it again.
        onToggled: checked = Qt.binding(() => isChosen)
    }
    component SectionTitle: MenuItem {
        enabled: false
        font.weight: Font.Bold
    }
    Menu {
        id: filterMenu
        objectName: "filterMenu"
        readonly property bool isFiltered: !!navigator.list && navigator.list.hasActiveFilters
        MenuItem {
            objectName: "clearFiltersItem"
            visible: filterMenu.isFiltered
            height: visible ? implicitHeight : 0
            text: qsTr("Clear filters")
            onTriggered: Qt.callLater(() => navigator.workspace.clearFilters())
        }
        MenuSeparator { visible: filterMenu.isFiltered; height: visible ? implicitHeight : 0 }
        SectionTitle {
            visible: tagRepeater.count > 0
            height: visible ? implicitHeight : 0
            text: qsTr("Tags")
        }
        Repeater {
            id: tagRepeater
            model: navigator.workspace ? navigator.workspace.tagChoices : []
            delegate: ChoiceItem {
                required property var modelData
                text: modelData.title
                isChosen: modelData.isChecked
                onTriggered: Qt.callLater(() => navigator.workspace.toggleTag(modelData.value))
            }
        }
        SectionTitle { text: qsTr("Type") }
        MenuItem { objectName: "anyKindItem"; text: qsTr("Any"); onTriggered: Qt.callLater(() => navigator.workspace.chooseKind("")) }
        Repeater {
            model: navigator.workspace ? navigator.workspace.kindChoices : []
            delegate: ChoiceItem {
                required property var modelData
                objectName: "kindItem_" + modelData.value
                text: modelData.title
                isChosen: modelData.isChecked
                onTriggered: Qt.callLater(() => navigator.workspace.chooseKind(modelData.value))
            }
        }
        SectionTitle { text: qsTr("Status") }
        MenuItem { text: qsTr("Any"); onTriggered: Qt.callLater(() => navigator.workspace.chooseStatus("")) }
        Repeater {
            model: navigator.workspace ? navigator.workspace.statusChoices : []
            delegate: ChoiceItem {
                required property var modelData
                text: modelData.title
                isChosen: modelData.isChecked
                onTriggered: Qt.callLater(() => navigator.workspace.chooseStatus(modelData.value))
            }
        }
        SectionTitle {
            visible: courseRepeater.count > 0
            height: visible ? implicitHeight : 0
            text: qsTr("Course")
        }
        MenuItem {
            visible: courseRepeater.count > 0
            height: visible ? implicitHeight : 0
            text: qsTr("Any")
            onTriggered: Qt.callLater(() => navigator.workspace.chooseCourse(""))
        }
        Repeater {
            id: courseRepeater
            model: navigator.workspace ? navigator.workspace.courseChoices : []
            delegate: ChoiceItem {
                required property var modelData
                text: modelData.title
                isChosen: modelData.isChecked
                onTriggered: Qt.callLater(() => navigator.workspace.chooseCourse(modelData.value))
            }
        }
        MenuSeparator {}
        ChoiceItem {
            objectName: "groupByFolderItem"
            text: qsTr("Group by folder")
            isChosen: !!navigator.workspace && navigator.workspace.groupsByFolder
            onTriggered: Qt.callLater(() => navigator.workspace.groupsByFolder = !navigator.workspace.groupsByFolder)
        }
    }
    Menu {
        id: sortMenu
        objectName: "sortMenu"
        SectionTitle { text: qsTr("Sort by") }
        Repeater {
            model: navigator.workspace ? navigator.workspace.sortOrders : []
            delegate: ChoiceItem {
                required property var modelData
                objectName: "sortItem_" + modelData.id
                text: modelData.title
                isChosen: !!navigator.workspace && navigator.workspace.sortOrder === modelData.id
                onTriggered: Qt.callLater(() => navigator.workspace.sortOrder = modelData.id)
            }
        }
    }
}
