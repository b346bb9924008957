import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// What sync could not settle alone: the items the server rejected, read-only, above the conflicts
// that wait for a choice, listed beside the selected one's detail pane. Made for one presentation
// with its own sheet model (the first conflict selected), which it destroys as it closes. Up and
// Down move the selection; a choice that deletes is confirmed in an alert.
StateSheet {
    id: sheet
    objectName: "syncConflictsSheet"
    // A SyncConflictsSheetModel.
    property var model: null
    readonly property var list: model ? model.list : null
    readonly property bool hasConflicts: !!list && list.items.length > 0
    readonly property bool hasIssues: !!list && list.issues.length > 0
    readonly property alias confirmation: confirmation

    width: 900
    height: 560
    title: qsTr("Sync attention")
    subtitle: qsTr("Review conflicts and retained server rejections.")
    showsConfirm: false
    cancelTitle: qsTr("Done")

    onDismissed: {
        const state = model
        model = null
        if (state)
            state.destroy()
        destroy()
    }

    Shortcut {
        objectName: "conflictUpShortcut"
        sequence: "Up"
        enabled: sheet.opened && sheet.hasConflicts && !confirmation.visible
        onActivated: sheet.model.moveSelection(-1)
    }
    Shortcut {
        objectName: "conflictDownShortcut"
        sequence: "Down"
        enabled: sheet.opened && sheet.hasConflicts && !confirmation.visible
        onActivated: sheet.model.moveSelection(1)
    }

    Item {
        anchors.fill: parent

        Column {
            objectName: "sync_conflict_empty_state"
            Accessible.name: "sync_conflict_empty_state"
            visible: !!sheet.list && sheet.list.isEmpty
            anchors.centerIn: parent
            width: 380
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "checkmark.circle"
                size: 26
                color: Theme.accent
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Nothing to resolve")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("When the same item changes on two devices, both versions are kept here until you choose.")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.textSecondary
            }
        }

        ColumnLayout {
            visible: !!sheet.list && !sheet.list.isEmpty
            anchors.fill: parent
            spacing: 0

            // The rejected items, read-only; further rows scroll inside the section.
            ColumnLayout {
                objectName: "rejectedItemsSection"
                visible: sheet.hasIssues
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                // At most 190 points with its margins, its rows from the top.
                Layout.fillHeight: false
                Layout.preferredHeight: Math.min(190 - 24, rejectedHeading.implicitHeight + 8 + issueList.contentHeight)
                spacing: 8
                Text {
                    id: rejectedHeading
                    text: qsTr("Rejected items")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 13
                    font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
                ListView {
                    id: issueList
                    objectName: "rejectedItemsList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 8
                    boundsBehavior: Flickable.StopAtBounds
                    model: sheet.list ? sheet.list.issues : []
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: issueList.contentHeight > issueList.height }
                    delegate: Column {
                        required property var modelData
                        objectName: "sync_rejected_item_row"
                        width: ListView.view.width
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.kindLabel + " · " + modelData.code + ", " + modelData.message
                        Text {
                            width: parent.width
                            text: modelData.kindLabel + " · " + modelData.code
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: Math.round(11.5)
                            font.weight: Font.ExtraBold
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            text: modelData.message
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Theme.textSecondary
                        }
                    }
                }
            }
            Rectangle {
                visible: sheet.hasIssues
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.withOpacity(Theme.separator, 0.6)
            }

            SplitView {
                id: split
                objectName: "conflictSplit"
                visible: sheet.hasConflicts
                Layout.fillWidth: true
                Layout.fillHeight: true
                orientation: Qt.Horizontal
                // A hairline in the separator colour on a wider grip; the style's handle is a light
                // bar in both appearances.
                handle: Item {
                    id: grip
                    objectName: "conflictSplitHandle"
                    readonly property bool isActive: SplitHandle.pressed || SplitHandle.hovered
                    implicitWidth: 7
                    Rectangle {
                        objectName: "conflictSplitLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: grip.isActive ? 2 : 1
                        height: parent.height
                        color: grip.isActive ? Theme.withOpacity(Theme.accent, 0.6) : Theme.withOpacity(Theme.separator, 0.6)
                    }
                }

                ListView {
                    id: conflictList
                    objectName: "sync_conflict_list"
                    Accessible.name: "sync_conflict_list"
                    SplitView.minimumWidth: 240
                    SplitView.preferredWidth: 280
                    SplitView.maximumWidth: 360
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: sheet.list ? sheet.list.items : []
                    currentIndex: -1
                    // A stop of the Tab chain between Done and the choices; the selected row shows
                    // the focus. Up and Down are the sheet's shortcuts, so the list's own keys stay off.
                    activeFocusOnTab: true
                    keyNavigationEnabled: false
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    // The row the keys move to stays in view.
                    Connections {
                        target: sheet.model
                        function onSelectionChanged() {
                            const index = sheet.model.selectedIndex()
                            if (index >= 0)
                                conflictList.positionViewAtIndex(index, ListView.Contain)
                        }
                    }
                    delegate: ItemDelegate {
                        id: conflictRow
                        required property var modelData
                        required property int index
                        readonly property bool isSelected: !!sheet.model && sheet.model.selection === modelData.id
                        objectName: "conflictRow" + index
                        width: ListView.view.width
                        topPadding: 3 + 6
                        bottomPadding: 3 + 6
                        leftPadding: 12
                        rightPadding: 12
                        highlighted: isSelected
                        // The list takes the focus, not its rows.
                        focusPolicy: Qt.NoFocus
                        Accessible.name: modelData.kindLabel + ", " + modelData.title + ". " + modelData.subtitle
                        onClicked: sheet.model.selection = modelData.id
                        background: Rectangle {
                            color: conflictRow.isSelected ? Theme.withOpacity(Theme.accent, 0.18)
                                 : conflictRow.hovered ? Theme.withOpacity(Theme.textPrimary, 0.04) : "transparent"
                            border.width: conflictRow.isSelected && conflictList.activeFocus ? 2 : 0
                            border.color: Theme.accentStrong
                        }
                        contentItem: Column {
                            spacing: 2
                            Text {
                                objectName: "conflictTitle"
                                width: parent.width
                                text: conflictRow.modelData.title
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: Math.round(12.5)
                                font.weight: Font.ExtraBold
                                color: Theme.textPrimary
                            }
                            Text {
                                objectName: "conflictSubtitle"
                                width: parent.width
                                text: conflictRow.modelData.kindLabel + " · " + conflictRow.modelData.subtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Theme.textSecondary
                            }
                        }
                    }
                }

                Item {
                    objectName: "conflictDetailArea"
                    SplitView.minimumWidth: 460
                    SplitView.fillWidth: true
                    Text {
                        objectName: "selectAConflict"
                        visible: !sheet.model || !sheet.model.detail
                        anchors.centerIn: parent
                        text: qsTr("Select a conflict")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: Math.round(12.5)
                        font.weight: Font.DemiBold
                        color: Theme.textTertiary
                    }
                    // A new pane for each detail view model, so for each selected conflict.
                    Repeater {
                        model: sheet.model && sheet.model.detail ? [sheet.model.detail] : []
                        delegate: SyncConflictDetailPane {
                            required property var modelData
                            anchors.fill: parent
                            detail: modelData
                            sheetModel: sheet.model
                        }
                    }
                }
            }
            Item {
                visible: !sheet.hasConflicts
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    // The confirmation of a choice that deletes on one side; every way of closing it clears it.
    StateAlert {
        id: confirmation
        objectName: "syncConflictConfirmation"
        readonly property string resolution: sheet.model ? sheet.model.pendingConfirmation : ""
        readonly property var detail: sheet.model ? sheet.model.detail : null
        isPresented: resolution !== "" && !!detail
        title: qsTr("Are you sure?")
        message: detail && resolution !== "" ? detail.confirmationMessage(resolution) : ""
        buttons: [{ title: detail && resolution !== "" ? detail.actionTitle(resolution) : "", role: "destructive" },
                  { title: qsTr("Cancel"), role: "cancel" }]
        defaultIndex: 0
        onButtonClicked: index => {
            const chosen = resolution
            const target = detail
            sheet.model.pendingConfirmation = ""
            if (index === 0 && target)
                target.startResolving(chosen)
        }
        onDismissed: if (sheet.model) sheet.model.pendingConfirmation = ""
    }
}
