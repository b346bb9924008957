import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1180
    height: 760
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    title: qsTr("Tavrel")
    color: Theme.windowBackground

    // The library gate and the sections are placed in this root as they arrive.
    Item {
        id: root
        objectName: "root"
        anchors.fill: parent
    }
}
