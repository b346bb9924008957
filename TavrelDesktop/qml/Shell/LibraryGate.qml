import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// Fills the window until the library is open: a spinner while the bootstrap opens, the upgrade's
// progress while a library of an earlier version is brought up to date, a status screen while it
// waits for another copy or has failed, then the content built for the opened library.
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

    UpgradeView {
        objectName: "upgradeView"
        anchors.fill: parent
        visible: gate.phase === "upgrading"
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

    // What the upgrade is doing and how far it has come: a bar with its percentage once the rows are
    // counted, a spinner before. Nothing to press: the upgrade cannot be taken back half-way, and a
    // quit meanwhile leaves the library as it was.
    component UpgradeView: Item {
        id: upgrade
        readonly property real fraction: gate.bootstrap ? gate.bootstrap.upgradeFraction : -1

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(480, parent.width - 64)
            spacing: 14

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "arrow.up.circle"
                size: 48
                color: Theme.accent
            }
            Text {
                objectName: "upgradeTitle"
                Layout.fillWidth: true
                text: qsTr("Upgrading your library")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Text {
                objectName: "upgradeMessage"
                Layout.fillWidth: true
                text: qsTr("Your library was made by an earlier version of Tavrel and is brought up to date once. Nothing in it is changed until the upgrade is complete.")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            StudyProgressBar {
                objectName: "upgradeProgressBar"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: upgrade.fraction >= 0
                fraction: Math.max(0, upgrade.fraction)
                glides: false
            }
            ActivitySpinner {
                objectName: "upgradeSpinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                size: 18
                visible: upgrade.fraction < 0
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Text {
                    objectName: "upgradeStep"
                    Layout.fillWidth: true
                    text: gate.bootstrap ? gate.bootstrap.upgradeStepTitle : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "upgradePercent"
                    visible: upgrade.fraction >= 0
                    text: qsTr("%1%").arg(Math.floor(Math.max(0, upgrade.fraction) * 100))
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
            }
            Text {
                objectName: "upgradeDetail"
                Layout.fillWidth: true
                text: gate.bootstrap ? gate.bootstrap.upgradeDetail : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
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
