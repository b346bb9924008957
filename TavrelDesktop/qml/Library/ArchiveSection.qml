import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The Archive section: deleted folders and decks as cards, each with Restore and Delete Forever,
// and Empty Archive in the header. Both destructive actions ask first. A failed change shows the
// archive's sentence in an alert while the board shows the archive as it now is.
Item {
    id: archive
    // An ArchiveBoard made for this section.
    property var board: null
    property string itemToDelete: ""
    property bool isConfirmingEmpty: false

    objectName: "archiveSection"
    Component.onCompleted: if (board) board.reload()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        LibraryHeader {
            objectName: "archiveHeader"
            title: qsTr("Archive")
            subtitle: archive.board ? archive.board.countLine : ""
            SheetButton {
                objectName: "emptyArchiveButton"
                visible: archive.board && !archive.board.isEmpty
                text: qsTr("Empty Archive")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Delete everything in the archive for good")
                onClicked: archive.isConfirmingEmpty = true
            }
        }
        FocusFollower { flickable: scroll.contentItem }
        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                x: 28
                width: scroll.availableWidth - 56
                spacing: 16
                Item { Layout.preferredHeight: 12 }
                LibraryEmptyState {
                    objectName: "archiveEmptyState"
                    visible: !archive.board || archive.board.isEmpty
                    systemImage: "archivebox"
                    title: qsTr("The archive is empty")
                    message: qsTr("Folders and decks you delete are kept here until you restore them or delete them for good.")
                }
                Text {
                    objectName: "archiveNote"
                    visible: archive.board && !archive.board.isEmpty
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: qsTr("Nothing here is studied or counted. Restore puts an item back where it came from.")
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
                GridLayout {
                    id: grid
                    Layout.fillWidth: true
                    readonly property int cols: Math.max(1, Math.floor((width + 16) / (300 + 16)))
                    columns: cols
                    columnSpacing: 16
                    rowSpacing: 16
                    Repeater {
                        model: archive.board ? archive.board.items : []
                        delegate: Control {
                            required property var modelData
                            objectName: "archiveCard-" + modelData.id
                            Layout.preferredWidth: Math.min(460, (grid.width - 16 * (grid.cols - 1)) / grid.cols)
                            padding: 16
                            background: CardSurfaceBackground {}
                            contentItem: ColumnLayout {
                                spacing: 14
                                RowLayout {
                                    spacing: 11
                                    Item {
                                        implicitWidth: 40
                                        implicitHeight: 40
                                        DiagonalGradient {
                                            anchors.fill: parent
                                            radius: 12
                                            gradient: Theme.deckAccentGradient[modelData.accent] || Theme.accentGradient
                                        }
                                        SymbolText {
                                            anchors.centerIn: parent
                                            name: modelData.symbolName
                                            size: 16
                                            color: Theme.foreground.onTint
                                        }
                                    }
                                    ColumnLayout {
                                        spacing: 2
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        Text {
                                            objectName: "archiveItemName"
                                            Layout.fillWidth: true
                                            horizontalAlignment: Text.AlignLeft
                                            text: modelData.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font.family: Theme.roundedFontFamily
                                            font.pixelSize: 14
                                            font.weight: Font.Black
                                            color: Theme.textPrimary
                                        }
                                        Text {
                                            objectName: "archiveItemDetail"
                                            Layout.fillWidth: true
                                            horizontalAlignment: Text.AlignLeft
                                            text: modelData.detail
                                            elide: Text.ElideRight
                                            font.family: Theme.roundedFontFamily
                                            font.pixelSize: 12
                                            font.weight: Font.DemiBold
                                            color: Theme.textSecondary
                                        }
                                    }
                                    Text {
                                        objectName: "archiveItemKind"
                                        text: modelData.kindTitle
                                        font.family: Theme.roundedFontFamily
                                        font.pixelSize: 11
                                        font.weight: Font.Black
                                        color: Theme.textTertiary
                                    }
                                }
                                Text {
                                    text: modelData.deletedLine
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Theme.textTertiary
                                }
                                RowLayout {
                                    spacing: 8
                                    SheetButton {
                                        objectName: "restoreButton"
                                        text: qsTr("Restore")
                                        ToolTip.visible: hovered
                                        ToolTip.text: modelData.restoreHelp
                                        onClicked: archive.board.restore(modelData.id)
                                    }
                                    Item { Layout.fillWidth: true }
                                    SheetButton {
                                        objectName: "deleteForeverButton"
                                        role: "destructive"
                                        text: qsTr("Delete Forever")
                                        ToolTip.visible: hovered
                                        ToolTip.text: modelData.purgeHelp
                                        onClicked: archive.itemToDelete = modelData.id
                                    }
                                }
                            }
                        }
                    }
                }
                Item { Layout.preferredHeight: 12 }
            }
        }
    }

    StateAlert {
        objectName: "purgeAlert"
        isPresented: archive.itemToDelete !== ""
        title: qsTr("Delete forever?")
        message: archive.board && archive.itemToDelete !== "" ? archive.board.purgeMessage(archive.itemToDelete) : ""
        buttons: [{ title: qsTr("Delete Forever"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            const id = archive.itemToDelete
            archive.itemToDelete = ""
            if (index === 0)
                archive.board.purge(id)
        }
        onDismissed: archive.itemToDelete = ""
    }
    StateAlert {
        objectName: "emptyArchiveAlert"
        isPresented: archive.isConfirmingEmpty
        title: qsTr("Empty the archive?")
        message: archive.board ? archive.board.emptyMessage : ""
        buttons: [{ title: qsTr("Delete Everything"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: (index) => {
            archive.isConfirmingEmpty = false
            if (index === 0)
                archive.board.emptyArchive()
        }
        onDismissed: archive.isConfirmingEmpty = false
    }
    StateAlert {
        objectName: "archiveErrorAlert"
        isPresented: archive.board !== null && archive.board.errorMessage !== ""
        title: qsTr("Could not complete action")
        message: archive.board ? archive.board.errorMessage : ""
        buttons: [{ title: qsTr("OK"), role: "cancel" }]
        onDismissed: archive.board.errorMessage = ""
    }
}
