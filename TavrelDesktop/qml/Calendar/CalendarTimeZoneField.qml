import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The class sheet's time-zone field over several hundred zones: typing filters the list below it
// (the keys stay in the field), Up and Down move through the list, Return or a click takes the
// highlighted zone and Escape closes the list. The field shows `value` whenever no list is open, so
// only a choice (`picked`) changes the zone. Return with the list closed asks the sheet to confirm.
RowLayout {
    id: row
    property string title: ""
    property var choices: []
    property string value: ""
    readonly property alias field: input
    readonly property alias list: zoneList
    readonly property bool isListOpen: zonePopup.opened
    // The zones the typed text finds, in the choices' order (device zone first).
    property var matches: []

    signal picked(string value)
    signal returnPressed()

    function openList(query) {
        row.matches = CalendarTimeZones.matching(row.choices, query)
        const current = query === "" ? row.matches.indexOf(row.value) : 0
        zoneList.currentIndex = row.matches.length > 0 ? Math.max(0, current) : -1
        zoneList.positionViewAtIndex(Math.max(0, zoneList.currentIndex), ListView.Center)
        if (!zonePopup.opened)
            zonePopup.open()
    }
    function closeList() {
        zonePopup.close()
        input.text = row.value
    }
    function take(index) {
        const chosen = index >= 0 && index < row.matches.length ? row.matches[index] : ""
        zonePopup.close()
        if (chosen !== "" && chosen !== row.value)
            row.picked(chosen)
        input.text = row.value
        input.selectAll()
    }
    function step(by) {
        if (!zonePopup.opened) {
            row.openList("")
            return
        }
        if (row.matches.length === 0)
            return
        zoneList.currentIndex = Math.max(0, Math.min(row.matches.length - 1, zoneList.currentIndex + by))
        zoneList.positionViewAtIndex(zoneList.currentIndex, ListView.Contain)
    }

    onValueChanged: if (!zonePopup.opened) input.text = row.value

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.preferredWidth: 84
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    TextField {
        id: input
        objectName: "zoneFieldInput"
        Layout.fillWidth: true
        implicitHeight: 28
        text: row.value
        placeholderText: qsTr("Search time zones")
        leftPadding: 8
        rightPadding: 26
        placeholderTextColor: Theme.textTertiary
        selectByMouse: true
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        color: Theme.textPrimary
        Accessible.name: row.title
        Accessible.role: Accessible.ComboBox
        onTextEdited: row.openList(text)
        onActiveFocusChanged: {
            if (activeFocus)
                selectAll()
            else if (zonePopup.opened)
                row.closeList()
        }
        Keys.onUpPressed: row.step(-1)
        Keys.onDownPressed: row.step(1)
        Keys.onPressed: (event) => {
            if (!zonePopup.opened)
                return
            if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                row.step(event.key === Qt.Key_PageDown ? 8 : -8)
                event.accepted = true
            }
        }
        Keys.onReturnPressed: zonePopup.opened ? row.take(zoneList.currentIndex) : row.returnPressed()
        Keys.onEnterPressed: zonePopup.opened ? row.take(zoneList.currentIndex) : row.returnPressed()
        Keys.onEscapePressed: (event) => {
            if (zonePopup.opened)
                row.closeList()
            else
                event.accepted = false
        }
        background: Rectangle {
            radius: 7
            color: Theme.backgroundElevated
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.accentStrong : Theme.separator
        }
        SymbolIcon {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 10
            color: Theme.textSecondary
        }
        // A press on the field opens the whole list; the text stays editable.
        TapHandler {
            onTapped: if (!zonePopup.opened) row.openList("")
        }

        // The list is drawn by the sheet itself, over its form: a pop-up of its own would lie
        // outside the modal sheet, which keeps the wheel from it.
        Item {
            id: zonePopup
            objectName: "zoneFieldPopup"
            property bool opened: false
            property Item host: null
            function open() {
                let top = row
                while (top.parent && top.parent !== Overlay.overlay)
                    top = top.parent
                host = top
                zoneCatcher.parent = top
                zoneDropdown.parent = top
                const at = input.mapToItem(top, 0, input.height + 4)
                zoneDropdown.x = at.x
                zoneDropdown.y = at.y
                zoneDropdown.width = input.width
                opened = true
            }
            function close() {
                if (!opened)
                    return
                opened = false
                if (!input.activeFocus)
                    input.text = row.value
            }
        }
        // A press beside the open list closes it and goes no further.
        MouseArea {
            id: zoneCatcher
            visible: zonePopup.opened
            parent: input
            anchors.fill: parent
            z: 999
            onPressed: row.closeList()
        }
        Rectangle {
            id: zoneDropdown
            objectName: "zoneFieldDropdown"
            visible: zonePopup.opened
            parent: input
            z: 1000
            height: Math.max(38, Math.min(240, zoneList.contentHeight + 12))
            radius: 8
            color: Theme.backgroundElevated
            border.width: 1
            border.color: Theme.separator
            ListView {
                id: zoneList
                objectName: "zoneFieldList"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: row.matches
                boundsBehavior: Flickable.StopAtBounds
                highlightMoveDuration: 0
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: ItemDelegate {
                    id: zoneRow
                    objectName: "zoneFieldRow_" + index
                    required property int index
                    required property string modelData
                    width: ListView.view.width
                    height: 26
                    focusPolicy: Qt.NoFocus
                    highlighted: ListView.isCurrentItem
                    contentItem: Text {
                        text: zoneRow.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        font.weight: zoneRow.modelData === row.value ? Font.Bold : Font.Normal
                        color: Theme.textPrimary
                    }
                    background: Rectangle {
                        radius: 5
                        color: zoneRow.highlighted ? Theme.withOpacity(Theme.accent, 0.25)
                                                   : zoneRow.hovered ? Theme.surfaceMuted : "transparent"
                    }
                    onClicked: row.take(index)
                }
                Text {
                    objectName: "zoneFieldNoMatch"
                    visible: row.matches.length === 0
                    anchors.centerIn: parent
                    text: qsTr("No time zone matches.")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }
        }
    }
}
