import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The selected conflict beside the list: its title and kind, this device's and the cloud's version
// side by side, one button per resolution it offers, a spinner while one runs and the failure text.
// A choice that deletes something on one side asks the sheet's confirmation first.
ScrollView {
    id: pane
    objectName: "sync_conflict_detail"
    Accessible.name: "sync_conflict_detail"
    // The SyncConflictDetailViewModel of the selected conflict.
    property var detail: null
    // The sheet's model, holding the resolution that waits for its confirmation.
    property var sheetModel: null

    contentWidth: availableWidth
    contentHeight: content.implicitHeight + 40
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    readonly property var emptySide: ({ isDeleted: false, fields: [], rawJSON: "", hasRawJSON: false, mediaCount: 0 })
    readonly property var buttonIds: ({
        keepLocal: "sync_conflict_keep_local_button",
        takeServer: "sync_conflict_take_server_button",
        saveCopy: "sync_conflict_save_copy_button"
    })

    function press(resolution) {
        if (!detail || detail.isResolving)
            return
        if (detail.requiresConfirmation(resolution))
            sheetModel.pendingConfirmation = resolution
        else
            detail.startResolving(resolution)
    }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: pane.availableWidth - 40
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "detailTitle"
                Layout.fillWidth: true
                text: pane.detail ? pane.detail.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 15
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "detailSubtitle"
                Layout.fillWidth: true
                text: pane.detail ? pane.detail.subtitle
                                    + (pane.detail.isSettingsConflict ? qsTr(" · only the settings that differ are shown") : "")
                                  : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(11.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            SyncConflictVersionColumn {
                objectName: "sync_conflict_local_side"
                Accessible.name: "sync_conflict_local_side"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                title: qsTr("On this device")
                side: pane.detail ? pane.detail.localSide : pane.emptySide
            }
            SyncConflictVersionColumn {
                objectName: "sync_conflict_remote_side"
                Accessible.name: "sync_conflict_remote_side"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                title: qsTr("In the cloud")
                side: pane.detail ? pane.detail.remoteSide : pane.emptySide
            }
        }

        RowLayout {
            objectName: "resolutionButtons"
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: pane.detail ? pane.detail.offeredResolutions : []
                delegate: SheetButton {
                    required property string modelData
                    objectName: pane.buttonIds[modelData]
                    Accessible.name: pane.buttonIds[modelData]
                    role: modelData === "keepLocal" ? "prominent" : "bordered"
                    text: pane.detail.actionTitle(modelData)
                    enabled: !pane.detail.isResolving
                    ToolTip.visible: hovered
                    ToolTip.text: pane.detail.helpText(modelData)
                    onClicked: pane.press(modelData)
                }
            }
            ActivitySpinner {
                objectName: "resolvingSpinner"
                visible: !!pane.detail && pane.detail.isResolving
                size: 16
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            objectName: "sync_conflict_error_message"
            Accessible.name: "sync_conflict_error_message"
            visible: !!pane.detail && pane.detail.errorMessage !== ""
            Layout.fillWidth: true
            text: pane.detail ? pane.detail.errorMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(11.5)
            font.weight: Font.DemiBold
            color: Theme.dangerText
        }
    }
}
