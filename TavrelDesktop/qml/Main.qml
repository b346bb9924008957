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
    color: Theme.background

    // The library bootstrap; the gate shows its progress and, once it is ready, the sections.
    property QtObject bootstrap: null

    // The library gate and the sections are placed in this root as they arrive.
    Item {
        id: root
        objectName: "root"
        anchors.fill: parent

        LibraryGate {
            objectName: "libraryGate"
            anchors.fill: parent
            bootstrap: window.bootstrap
            content: Component {
                Item {
                    objectName: "sections"
                }
            }
        }
    }
}
