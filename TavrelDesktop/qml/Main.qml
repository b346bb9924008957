import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

ThemedWindow {
    id: window
    objectName: "mainWindow"
    width: 1180
    height: 760
    minimumWidth: 1040
    minimumHeight: 680
    visible: true
    title: qsTr("Tavrel")

    // The library bootstrap; the gate shows its progress and, once it is ready, the root view.
    property QtObject bootstrap: null
    // Given by the application once the library is open.
    property RootController rootController: null

    // Closing the window and the quit shortcut share one path: with note editors open, quitting
    // waits for them to save first.
    function requestQuit() {
        if (!window.rootController || window.rootController.quit.requestQuit())
            Qt.quit()
    }

    onClosing: close => {
        close.accepted = !window.rootController || window.rootController.quit.requestQuit()
    }

    Connections {
        target: window.rootController ? window.rootController.quit : null
        function onQuitReady() { Qt.quit() }
    }

    // A note that could not be saved before quitting: the learner decides, never a silent refusal.
    StateAlert {
        objectName: "quitAfterFailedSaveAlert"
        isPresented: !!window.rootController && window.rootController.quit.isAskingAfterFailedSave
        title: qsTr("Quit without your latest note changes?")
        message: qsTr("The latest changes to an open note could not be saved. Keep editing to try again, or quit and lose them.")
        buttons: [{ title: qsTr("Keep Editing"), role: "cancel" }, { title: qsTr("Quit Anyway"), role: "destructive" }]
        // Return stays with the note: losing text takes a deliberate choice.
        defaultIndex: 0
        onButtonClicked: index => index === 1 ? window.rootController.quit.quitAnyway()
                                              : window.rootController.quit.keepEditing()
        onDismissed: if (window.rootController) window.rootController.quit.keepEditing()
    }

    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: window.requestQuit()
    }

    Item {
        id: root
        objectName: "root"
        anchors.fill: parent

        LibraryGate {
            objectName: "libraryGate"
            anchors.fill: parent
            bootstrap: window.bootstrap
            content: Component {
                Loader {
                    objectName: "rootLoader"
                    active: window.rootController !== null
                    sourceComponent: RootView {
                        controller: window.rootController
                    }
                }
            }
        }
    }
}
