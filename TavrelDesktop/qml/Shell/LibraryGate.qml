import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// Fills the window until the library is open: a spinner while the bootstrap opens, a status screen
// while it waits for another copy or has failed, then the content built for the opened library.
// Every button calls one action of the bootstrap; the gate decides nothing itself.
Item {
    id: gate

    // The library bootstrap: phase, screen, status texts, canSwitchToOtherCopy and the actions.
    property QtObject bootstrap: null
    // Built once the library is open.
    property Component content: null

    readonly property string phase: bootstrap ? bootstrap.phase : "opening"
    readonly property string screen: bootstrap && (phase === "waitingForOtherCopy" || phase === "failed") ? bootstrap.screen : ""

    ActivitySpinner {
        objectName: "openingSpinner"
        anchors.centerIn: parent
        size: 32
        visible: gate.phase === "opening"
    }

    Loader {
        objectName: "contentLoader"
        anchors.fill: parent
        active: gate.phase === "ready"
        sourceComponent: gate.content
    }

    StatusView {
        id: statusView
        objectName: "statusView"
        anchors.fill: parent
        visible: gate.screen !== ""
    }

    // Return presses the screen's default button.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: statusView.visible && statusView.defaultButton !== null
        onActivated: statusView.defaultButton.clicked()
    }

    component StatusView: Item {
        readonly property var defaultButton: gate.screen === "waitingForOtherCopy" ? (switchButton.visible ? switchButton : null)
                                             : gate.screen === "newerLibrary" ? quitButton
                                             : gate.screen === "" ? null : tryAgainButton

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(480, parent.width - 64)
            spacing: 16

            SymbolIcon {
                objectName: "statusSymbol"
                Layout.alignment: Qt.AlignHCenter
                name: gate.bootstrap ? gate.bootstrap.statusSymbol : ""
                size: 48
                color: Theme.textSecondary
            }
            Text {
                objectName: "statusTitle"
                Layout.fillWidth: true
                text: gate.bootstrap ? gate.bootstrap.statusTitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            TextEdit {
                objectName: "statusMessage"
                Layout.fillWidth: true
                text: gate.bootstrap ? gate.bootstrap.statusMessage : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                color: Theme.textSecondary
                selectionColor: Theme.accent
                selectedTextColor: Theme.onAccent
            }
            ActivitySpinner {
                objectName: "waitingSpinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                size: 18
                visible: gate.screen === "waitingForOtherCopy"
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 10

                GateButton {
                    id: continueButton
                    objectName: "continueWithoutItButton"
                    text: qsTr("Continue Without It")
                    visible: gate.screen === "legacyStoreUnreadable"
                    onClicked: gate.bootstrap.continueWithoutLegacyStore()
                }
                GateButton {
                    id: showFolderButton
                    objectName: "showLibraryFolderButton"
                    text: qsTr("Show Library Folder")
                    visible: gate.screen === "legacyStoreUnreadable" || gate.screen === "storeUnavailable"
                    onClicked: gate.bootstrap.showLibraryFolder()
                }
                GateButton {
                    id: quitButton
                    objectName: "quitButton"
                    text: qsTr("Quit")
                    isDefault: gate.screen === "newerLibrary"
                    visible: gate.screen === "waitingForOtherCopy" || gate.screen === "newerLibrary"
                    onClicked: gate.bootstrap.quit()
                }
                GateButton {
                    id: switchButton
                    objectName: "switchToItButton"
                    text: qsTr("Switch to It")
                    isDefault: true
                    visible: gate.screen === "waitingForOtherCopy" && gate.bootstrap.canSwitchToOtherCopy
                    onClicked: gate.bootstrap.switchToOtherCopy()
                }
                GateButton {
                    id: tryAgainButton
                    objectName: "tryAgainButton"
                    text: qsTr("Try Again")
                    isDefault: true
                    visible: gate.screen === "legacyStoreUnreadable" || gate.screen === "storeUnavailable"
                    onClicked: gate.bootstrap.retry()
                }
            }
        }
    }
}
