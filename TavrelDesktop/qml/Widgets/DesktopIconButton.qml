import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A round, icon-only button with a tooltip. The prominent look is a circle tinted with `tint` at 12%
// with a 1-point border of `tint` at 35%; otherwise a muted circle. Only the circle takes clicks.
// `iconXOffset` moves the drawing of the icon, not the button.
AbstractButton {
    id: control
    property string systemImage: ""
    property color tint: Theme.accent
    property bool isProminent: false
    property real size: 32
    property real iconXOffset: 0
    property string helpText: ""

    implicitWidth: size
    implicitHeight: size
    padding: 0
    hoverEnabled: true
    opacity: down ? 0.7 : 1
    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = control.size / 2
            const dx = point.x - control.width / 2
            const dy = point.y - control.height / 2
            return dx * dx + dy * dy <= r * r
        }
    }

    ToolTip.visible: hovered && helpText !== ""
    ToolTip.text: helpText
    ToolTip.delay: 600
    Accessible.name: helpText

    contentItem: Item {
        SymbolIcon {
            objectName: "icon"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: control.iconXOffset
            name: control.systemImage
            size: control.size * 0.4
            color: control.tint
        }
    }
    background: Rectangle {
        objectName: "circle"
        width: control.size
        height: control.size
        radius: width / 2
        color: control.isProminent ? Theme.withOpacity(control.tint, 0.12) : Theme.neutral.surfaceMuted
        border.width: control.visualFocus ? 2 : control.isProminent ? 1 : 0
        border.color: control.visualFocus ? Theme.accentStrong : Theme.withOpacity(control.tint, 0.35)
    }
}
