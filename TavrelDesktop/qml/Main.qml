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

    // The library bootstrap; the gate shows its progress and, once it is ready, the sections.
    property QtObject bootstrap: null
    // The appearance setting: "system", "light" or "dark".
    property string appearance: "system"

    Binding {
        target: Theme
        property: "appearance"
        value: window.appearance
    }
    SystemPalette {
        id: systemPalette
    }
    Binding {
        target: Theme
        property: "systemDark"
        value: systemPalette.window.hslLightness < 0.5
    }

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
