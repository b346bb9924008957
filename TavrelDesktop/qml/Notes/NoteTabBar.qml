import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The strip of open-note tabs, 44 points high, then the new-note button. It keeps no state: it shows
// the tabs it is given and reports clicks. Scrolls sideways under the user's hand when the tabs are
// wider than the strip, never by itself.
Flickable {
    id: bar
    objectName: "noteTabBar"
    // [{id, title, fullTitle}] in display order; "" draws no tab active.
    property var tabs: []
    property string activeId: ""
    property real leadingInset: 0
    signal selectRequested(string id)
    signal closeRequested(string id)
    signal createRequested()

    height: 44
    contentWidth: row.width
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    Accessible.name: "note_tab_bar"

    Row {
        id: row
        height: bar.height
        spacing: 2
        leftPadding: bar.leadingInset + 14
        rightPadding: 14
        Behavior on leftPadding { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        Repeater {
            model: bar.tabs
            delegate: NoteTabItem {
                required property var modelData
                objectName: "noteTab_" + modelData.id
                height: row.height
                tabData: modelData
                isActive: bar.activeId !== "" && modelData.id === bar.activeId
                onSelectRequested: bar.selectRequested(modelData.id)
                onCloseRequested: bar.closeRequested(modelData.id)
            }
        }
        Item {
            width: 4 + newTabButton.width
            height: row.height
            NoteNavigatorIconButton {
                id: newTabButton
                objectName: "newNoteTabButton"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                symbol: "plus"
                helpText: qsTr("New note")
                onClicked: bar.createRequested()
            }
        }
    }
}
