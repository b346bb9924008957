import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The notes screens' small symbol button: the symbol centred in a 26-point square, secondary text
// colour at rest and primary while hovered or when `isProminent`; while hovered a rounded plate of
// the primary text colour at 3.5%. Both fade over NoteMotion.hover. `help` is the tooltip, as given.
AbstractButton {
    id: control
    property string symbol: ""
    property string help: ""
    property bool isProminent: false
    readonly property bool isHovering: hovered

    implicitWidth: 26
    implicitHeight: 26
    padding: 0
    hoverEnabled: true
    // Tab reaches it; a click does not take the focus, so keys typed after it go where they were going.
    focusPolicy: Qt.TabFocus
    opacity: down ? 0.7 : 1

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 600
    Accessible.name: help

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        SymbolIcon {
            objectName: "icon"
            anchors.centerIn: parent
            name: control.symbol
            size: 13
            font.weight: Font.DemiBold
            color: control.hovered || control.isProminent ? Theme.textPrimary : Theme.textSecondary
            Behavior on color {
                ColorAnimation { duration: NoteMotion.hover.duration; easing.type: NoteMotion.hover.easing }
            }
        }
    }
    background: Rectangle {
        objectName: "plate"
        implicitWidth: 26
        implicitHeight: 26
        radius: 6
        color: Theme.withOpacity(Theme.textPrimary, control.hovered ? 0.035 : 0)
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accentStrong
        Behavior on color {
            ColorAnimation { duration: NoteMotion.hover.duration; easing.type: NoteMotion.hover.easing }
        }
    }
}
