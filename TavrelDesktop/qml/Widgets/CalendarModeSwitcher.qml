import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The calendar's Month, Week and Day switch: three equal segments on a capsule, the selected one on
// a raised pill that glides between them. Choosing a segment writes `selection` ("month", "week" or
// "day"); choosing the selected one changes nothing.
Rectangle {
    id: switcher
    property string selection: "month"
    readonly property var modes: [
        { mode: "month", title: qsTr("Month") },
        { mode: "week", title: qsTr("Week") },
        { mode: "day", title: qsTr("Day") }
    ]
    readonly property int selectedIndex: Math.max(0, ["month", "week", "day"].indexOf(selection))

    function select(mode) {
        if (selection !== mode)
            selection = mode
    }

    implicitWidth: 300
    implicitHeight: 34 + 6
    radius: height / 2
    color: Theme.backgroundElevated
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Calendar view")

    Rectangle {
        objectName: "selectionPill"
        x: 3 + switcher.selectedIndex * segments.segmentWidth
        y: 3
        width: segments.segmentWidth
        height: 34
        radius: height / 2
        color: Theme.surface
        border.width: 1
        border.color: Theme.separator
        Behavior on x {
            NumberAnimation { duration: 280; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
        }
    }
    Row {
        id: segments
        readonly property real segmentWidth: (switcher.width - 6) / 3
        x: 3
        y: 3
        Repeater {
            model: switcher.modes
            delegate: AbstractButton {
                id: segment
                required property var modelData
                readonly property bool isSelected: switcher.selection === modelData.mode
                objectName: "segment_" + modelData.mode
                width: segments.segmentWidth
                height: 34
                Accessible.name: modelData.title
                Accessible.role: Accessible.PageTab
                Accessible.selected: isSelected
                onClicked: switcher.select(modelData.mode)
                contentItem: Text {
                    text: segment.modelData.title
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: segment.isSelected ? Font.DemiBold : Font.Medium
                    color: segment.isSelected ? Theme.textPrimary : Theme.textSecondary
                }
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    visible: segment.visualFocus
                    border.width: 2
                    border.color: Theme.accentStrong
                }
            }
        }
    }
}
