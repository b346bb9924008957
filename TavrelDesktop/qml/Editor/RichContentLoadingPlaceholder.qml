import QtQuick
import QtQuick.Controls

// Stands in for a card side that is still being drawn. It fades in only after 0.14 s, so a side
// that renders sooner never shows the spinner.
Item {
    id: root

    property bool isVisible: false

    implicitWidth: parent ? parent.width : 160
    implicitHeight: Math.max(72, capsule.implicitHeight)
    opacity: isVisible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Preparing rich content")
    Accessible.focusable: false

    Rectangle {
        id: capsule
        anchors.centerIn: parent
        implicitWidth: spinner.implicitWidth + 24
        implicitHeight: spinner.implicitHeight + 24
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: Qt.rgba(root.palette.window.r, root.palette.window.g, root.palette.window.b, 0.72)
        Accessible.ignored: true

        BusyIndicator {
            id: spinner
            anchors.centerIn: parent
            implicitWidth: 20
            implicitHeight: 20
            running: root.visible
            Accessible.ignored: true
        }
    }

    // Counted again each time the placeholder comes on screen.
    onVisibleChanged: if (!visible) isVisible = false

    Timer {
        interval: 140
        running: root.visible && !root.isVisible
        onTriggered: root.isVisible = true
    }
}
